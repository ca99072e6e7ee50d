#pragma once

#include <QString>

// Whether an address from the catalogue may be handed to the engine: network streams
// (http, https, rtsp, rtsps, rtmp, rtmps, mms, mmsh, mmst) that name a host, file URLs
// that name no other machine, and absolute paths in the platform's form
// (Places::isLocalFilePath). mpv also understands pseudo-protocols (av://, lavfi://,
// edl://, fd://, memory://...) that reach far beyond playing a film; those, and anything
// else, are refused, and so is any address with a control character (a NUL, a line
// break).
bool isPlayableAddress(const QString &address);

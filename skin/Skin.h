#pragma once

#include <QByteArray>
#include <QString>

// The program's look: our own skin engine, a thin layer over Qt's Fusion style, and
// the "aero" skin file, a Qt style sheet compiled into the program.

// Writes the skin file beside the program and attaches the skin to every window:
// attach the engine, attach the skin file by its bare name, switch aero on. The
// platform decides whether the program's folder takes the file (Places::skinFolder):
// where it does not, the compiled-in skin applies. Nothing is reported: the program
// always ends up with a skin.
void deploySkin(const QString &runDirectory);

// Where deploySkin writes the skin file: exactly one separator before the name.
QString skinFilePath(const QString &runDirectory);

// The skin file as compiled into the program.
QByteArray compiledInSkin();

// The engine's three steps.
void SkinAttach();
// Applies `bareName` in `runDirectory` (where deploySkin() writes it), or the
// compiled-in skin when it cannot be read or `runDirectory` is empty; never a file of
// the current directory.
void SkinAttachFile(const QString &bareName, const QString &runDirectory);
void skinSetAero(bool on);

// Where the applied skin came from: a file's path, or the compiled-in resource.
QString attachedSkinSource();
bool isAeroOn();

#pragma once

#include "Settings.h"

#include <QByteArrayView>
#include <QString>

// Titles and addresses travel as the bytes of the connection's character set (GBK, or
// UTF-8 with utf8mb4); they are decoded only where a person reads them. Invalid bytes
// decode to replacement characters, so a decoded title is for display only: lookups
// always send the server's own bytes back.
QString decodeText(QByteArrayView bytes, Charset charset = Charset::Gbk);

// The bytes the catalogue would send for `text` (a character GBK lacks becomes '?').
QByteArray encodeText(const QString &text, Charset charset = Charset::Gbk);

// The same, for a title on screen (in the list or the caption): a title can be
// megabytes long, and laying out such a line would freeze the window, so only its
// first MaxDisplayBytes are decoded (cut between characters) and "…" marks the cut.
QString decodeForDisplay(QByteArrayView bytes, Charset charset = Charset::Gbk);
inline constexpr qsizetype MaxDisplayBytes = 512;

// Whether the byte starts a two-byte GBK character (0x81 to 0xFE); any other byte is
// a character of its own.
inline bool isGbkLeadByte(char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    return value >= 0x81 && value <= 0xFE;
}

// Where a title of these bytes may be cut, at or before `limit`, without cutting a
// character in half.
qsizetype characterBoundary(QByteArrayView bytes, qsizetype limit, Charset charset);

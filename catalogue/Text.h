#pragma once

#include <QByteArrayView>
#include <QString>

// The catalogue server speaks GBK (code page 936) on our connection. Titles and
// addresses travel as GBK bytes; they are decoded only where a person reads them.
// Invalid bytes decode to replacement characters, so a decoded title is for display
// only: lookups always send the server's own bytes back.
QString decodeGbk(QByteArrayView bytes);

// The same, for a title on screen (in the list or the caption): a title can be
// megabytes long, and laying out such a line would freeze the window, so only its
// start is decoded (cut between characters) and "…" marks the cut.
QString decodeGbkForDisplay(QByteArrayView bytes);

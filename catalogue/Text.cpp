#include "Text.h"

#include <QStringDecoder>

QString decodeGbk(QByteArrayView bytes)
{
    QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

QString decodeGbkForDisplay(QByteArrayView bytes)
{
    // Far more than a list line or a caption shows.
    constexpr qsizetype MaxBytes = 512;
    if (bytes.size() <= MaxBytes)
        return decodeGbk(bytes);
    // A byte from 0x81 up starts a two-byte character: never cut one in half.
    qsizetype end = 0;
    while (end < MaxBytes)
        end += static_cast<unsigned char>(bytes[end]) >= 0x81 ? 2 : 1;
    return decodeGbk(bytes.first(std::min(end, bytes.size()))) + QStringLiteral("…");
}

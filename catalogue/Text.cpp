#include "Text.h"

#include <QStringDecoder>

QString decodeText(QByteArrayView bytes, Charset charset)
{
    QStringDecoder decoder(charset == Charset::Utf8mb4 ? "UTF-8" : "GBK",
                           QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

qsizetype characterBoundary(QByteArrayView bytes, qsizetype limit, Charset charset)
{
    if (bytes.size() <= limit)
        return bytes.size();
    if (charset == Charset::Utf8mb4) {
        // Back from the limit over continuation bytes (10xxxxxx) to a character's start.
        qsizetype end = limit;
        while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
            --end;
        return end;
    }
    // A GBK byte from 0x81 up starts a two-byte character: forward from the start, as
    // a second byte cannot be told from a first one by itself.
    qsizetype end = 0;
    while (end < limit) {
        const qsizetype next = end + (static_cast<unsigned char>(bytes[end]) >= 0x81 ? 2 : 1);
        if (next > limit)
            break;
        end = next;
    }
    return end;
}

QString decodeForDisplay(QByteArrayView bytes, Charset charset)
{
    if (bytes.size() <= MaxDisplayBytes)
        return decodeText(bytes, charset);
    return decodeText(bytes.first(characterBoundary(bytes, MaxDisplayBytes, charset)), charset) +
           QStringLiteral("…");
}

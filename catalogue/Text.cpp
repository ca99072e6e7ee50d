#include "Text.h"

#include <QStringDecoder>
#include <QStringEncoder>

QString decodeText(QByteArrayView bytes, Charset charset)
{
    QStringDecoder decoder(charset == Charset::Utf8mb4 ? "UTF-8" : "GBK",
                           QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

QByteArray encodeText(const QString &text, Charset charset)
{
    QStringEncoder encoder(charset == Charset::Utf8mb4 ? "UTF-8" : "GBK",
                           QStringConverter::Flag::Stateless);
    return encoder.encode(text);
}

qsizetype characterBoundary(QByteArrayView bytes, qsizetype limit, Charset charset)
{
    if (bytes.size() <= limit)
        return bytes.size();
    if (charset == Charset::Utf8mb4) {
        const auto continues = [&](qsizetype at) {
            return (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80;
        };
        if (!continues(limit))
            return limit;
        // The character the limit falls in starts at most three bytes back, with a
        // lead byte whose sequence reaches past the limit. A continuation byte with no
        // such lead is a stray one: a character of its own, and the cut goes before it.
        for (qsizetype back = 1; back <= 3 && back <= limit; ++back) {
            if (continues(limit - back))
                continue;
            const auto lead = static_cast<unsigned char>(bytes[limit - back]);
            const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            return length > back ? limit - back : limit;
        }
        return limit;
    }
    // Forward from the start, as a GBK character's second byte cannot be told from a
    // first one by itself.
    qsizetype end = 0;
    while (end < limit) {
        const qsizetype next = end + (isGbkLeadByte(bytes[end]) ? 2 : 1);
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

// The search field: TitleMatcher, held to a slow reference that is obviously right.
// Input: one byte (its lowest bit: GBK or UTF-8), the query text (UTF-8), a NUL, the
// title's bytes as the server would send them.

#include "FuzzInput.h"
#include "TitleFilter.h"

#include <QStringEncoder>
#include <vector>

namespace {

using Units = std::vector<QByteArray>; // a text cut into its characters' bytes

// GBK: a byte from 0x81 to 0xFE starts a character of two bytes; any other byte is one.
Units gbkUnits(QByteArrayView bytes)
{
    Units units;
    for (qsizetype i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const qsizetype length = byte >= 0x81 && byte <= 0xFE && i + 1 < bytes.size() ? 2 : 1;
        units.emplace_back(bytes.sliced(i, length).toByteArray());
        i += length;
    }
    return units;
}

// UTF-8, strictly: a well-formed sequence is a character; each byte of anything else is
// one of its own.
Units utf8Units(QByteArrayView bytes)
{
    Units units;
    for (qsizetype i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        qsizetype length = 1;
        unsigned char low = 0x80, high = 0xBF; // the second byte's range
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            low = byte == 0xE0 ? 0xA0 : 0x80;
            high = byte == 0xED ? 0x9F : 0xBF;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            low = byte == 0xF0 ? 0x90 : 0x80;
            high = byte == 0xF4 ? 0x8F : 0xBF;
        }
        bool wellFormed = i + length <= bytes.size();
        for (qsizetype k = 1; wellFormed && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            wellFormed = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
        }
        if (!wellFormed)
            length = 1;
        units.emplace_back(bytes.sliced(i, length).toByteArray());
        i += length;
    }
    return units;
}

// Latin capitals, as characters of their own, in lower case.
void fold(Units &units)
{
    for (QByteArray &unit : units)
        if (unit.size() == 1 && unit[0] >= 'A' && unit[0] <= 'Z')
            unit[0] = static_cast<char>(unit[0] - 'A' + 'a');
}

bool reference(const QString &query, QByteArrayView title, Charset charset)
{
    const bool utf8 = charset == Charset::Utf8mb4;
    Units titleUnits = utf8 ? utf8Units(title) : gbkUnits(title);
    fold(titleUnits);
    QStringList words;
    QString word;
    for (const QChar c : query + QLatin1Char(' ')) {
        if (c.isSpace()) {
            if (!word.isEmpty())
                words.append(word);
            word.clear();
        } else {
            word += c;
        }
    }
    for (const QString &w : words) {
        QByteArray encoded;
        if (utf8) {
            encoded = w.toUtf8();
        } else {
            QStringEncoder gbk("GBK", QStringConverter::Flag::Stateless);
            encoded = gbk.encode(w);
            // A character GBK cannot hold is in no GBK title.
            if (gbk.hasError() || encoded.count('?') != w.count(QLatin1Char('?')))
                return false;
        }
        Units wordUnits = utf8 ? utf8Units(encoded) : gbkUnits(encoded);
        fold(wordUnits);
        bool found = false;
        for (size_t at = 0; !found && at + wordUnits.size() <= titleUnits.size(); ++at)
            found = std::equal(wordUnits.begin(), wordUnits.end(), titleUnits.begin() + at);
        if (!found)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const Charset charset = data[0] & 1 ? Charset::Utf8mb4 : Charset::Gbk;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1),
                          static_cast<qsizetype>(size - 1));
    const qsizetype cut = rest.indexOf('\0');
    const QString query = QString::fromUtf8(cut < 0 ? rest : rest.first(cut));
    const QByteArray title = cut < 0 ? QByteArray() : rest.sliced(cut + 1);
    const TitleMatcher matcher(query, charset);
    if (matcher.matches(title) != reference(query, title, charset))
        finding("the matcher and the reference disagree");
    return 0;
}

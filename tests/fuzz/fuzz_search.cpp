// The search field: TitleMatcher, held to a slow reference that is obviously right: it
// decodes each character of the title by itself and tries every way the query's
// letters can spell the characters' readings. The tables of characters are the same.
// Matched by the title's keys (TitleKeys), it must say the same as by its bytes.
// Input: one byte (its lowest bit: GBK or UTF-8), the query text (UTF-8), a NUL, the
// title's bytes as the server would send them.

#include "FuzzInput.h"
#include "Hanzi.h"
#include "TitleFilter.h"
#include "TitleKeys.h"

#include <QStringDecoder>
#include <set>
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

// A unit of a title or a query, as the search compares it.
struct Unit
{
    char32_t fold = Hanzi::NoCharacter; // no character: matches nothing
    quint16 readings = 0;
    bool letter = false; // a query's Latin letter, which may spell pinyin
    bool space = false;  // a title's white space, skipped when ranking
};

// What a title's unit is, decoded by itself.
Unit titleUnit(const QByteArray &bytes, Charset charset)
{
    // A title's U+FEFF is a character like any other, not a byte order mark.
    QStringDecoder decoder(charset == Charset::Utf8mb4 ? "UTF-8" : "GBK",
                           QStringConverter::Flag::Stateless |
                               QStringConverter::Flag::ConvertInitialBom);
    const QList<uint> characters = QString(decoder.decode(bytes)).toUcs4();
    // Qt's GBK decoder may say U+FFFD without an error; in UTF-8 it is a character too.
    if (decoder.hasError() || characters.size() != 1 ||
        (charset == Charset::Gbk && characters[0] == 0xFFFD))
        return {};
    const char32_t c = characters[0];
    const Hanzi::Glyph glyph = Hanzi::glyphOf(c);
    return {glyph.fold, glyph.readings, false, c == ' ' || (c >= '\t' && c <= '\r') || c == 0x3000};
}

Unit queryUnit(char32_t c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return {c | 0x20, 0, true};
    if (c == U'ü' || c == U'Ü')
        return {U'v', 0, true};
    return {Hanzi::glyphOf(c).fold};
}

using Word = std::vector<Unit>;
enum class Spelling { Any, Whole };

// Every way the title's units from `t` on can take the word's units from `q` on: a
// title unit takes one query unit of its own fold, or, for a Chinese character, the
// letters of the start of one of its readings (Whole: all of it, or all that is left
// of the word). `ends` collects where in the title the word ends.
void ways(const Word &word, size_t q, const std::vector<Unit> &title, size_t t, Spelling spelling,
          std::set<std::pair<size_t, size_t>> &seen, std::set<size_t> &ends)
{
    if (!seen.insert({q, t}).second)
        return;
    if (q == word.size()) {
        ends.insert(t);
        return;
    }
    if (t == title.size())
        return;
    if (title[t].fold == word[q].fold)
        ways(word, q + 1, title, t + 1, spelling, seen, ends);
    if (!word[q].letter)
        return;
    for (const quint16 id : Hanzi::readings(title[t].readings)) {
        const std::string_view letters = Hanzi::syllable(id);
        for (size_t k = 1; k <= letters.size() && q + k <= word.size(); ++k) {
            const Unit &typed = word[q + k - 1];
            if (!typed.letter || !(typed.fold == char32_t(letters[k - 1]) ||
                                   (typed.fold == U'u' && letters[k - 1] == 'v')))
                break;
            if (spelling == Spelling::Any || k == letters.size() || q + k == word.size())
                ways(word, q + k, title, t + 1, spelling, seen, ends);
        }
    }
}

std::set<size_t> endsFrom(const Word &word, const std::vector<Unit> &title, size_t t,
                          Spelling spelling)
{
    std::set<std::pair<size_t, size_t>> seen;
    std::set<size_t> ends;
    ways(word, 0, title, t, spelling, seen, ends);
    return ends;
}

std::vector<Word> wordsOf(const QString &query)
{
    std::vector<Word> words(1);
    for (const char32_t c : query.toUcs4()) {
        if (QChar::isSpace(c)) {
            if (!words.back().empty())
                words.emplace_back();
        } else {
            words.back().push_back(queryUnit(c));
        }
    }
    if (words.back().empty())
        words.pop_back();
    return words;
}

std::vector<Unit> titleUnits(QByteArrayView title, Charset charset)
{
    std::vector<Unit> units;
    for (const QByteArray &bytes : charset == Charset::Utf8mb4 ? utf8Units(title) : gbkUnits(title))
        units.push_back(titleUnit(bytes, charset));
    return units;
}

bool reference(const QString &query, QByteArrayView title, Charset charset)
{
    const std::vector<Unit> units = titleUnits(title, charset);
    for (const Word &word : wordsOf(query)) {
        bool found = false;
        for (size_t at = 0; !found && at < units.size(); ++at)
            found = !endsFrom(word, units, at, Spelling::Any).empty();
        if (!found)
            return false;
    }
    return true;
}

TitleMatcher::Rank referenceRank(const QString &query, QByteArrayView title, Charset charset)
{
    Word joined;
    for (const Word &word : wordsOf(query))
        joined.insert(joined.end(), word.begin(), word.end());
    std::vector<Unit> units;
    for (const Unit &unit : titleUnits(title, charset))
        if (!unit.space)
            units.push_back(unit);
    if (joined.empty())
        return TitleMatcher::Rank::Elsewhere;
    const std::set<size_t> whole = endsFrom(joined, units, 0, Spelling::Whole);
    if (whole.contains(units.size()))
        return TitleMatcher::Rank::Whole;
    if (!whole.empty())
        return TitleMatcher::Rank::Start;
    if (!endsFrom(joined, units, 0, Spelling::Any).empty())
        return TitleMatcher::Rank::AbbreviatedStart;
    return TitleMatcher::Rank::Elsewhere;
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
    const bool matches = matcher.matches(title);
    if (matches != reference(query, title, charset))
        finding("the matcher and the reference disagree");
    if (matches && matcher.rank(title) != referenceRank(query, title, charset))
        finding("the matcher and the reference rank the title differently");
    // The same by the title's keys, as the list's search reads it once keyed.
    TitleBatch batch;
    batch.append(title);
    const TitleKeys keys = TitleKeyer(charset).key(batch);
    if (keys.isKeyed(0)) {
        if (matcher.matches(keys.at(0), keys) != matches)
            finding("the matcher by keys and by bytes disagree");
        if (matches && matcher.rank(keys.at(0), keys) != matcher.rank(title))
            finding("the matcher by keys and by bytes rank the title differently");
    }
    return 0;
}

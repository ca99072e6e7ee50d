/*
 * Looks up what a character folds to and how it is read, out of the constant arrays in
 * HanziTables. Two indexes are built on first use and only read afterwards: one from code point to
 * table row, and one from GBK unit to finished glyph, which is filled through glyphOf and so
 * agrees with it. The readings id in a glyph is what readings() and initials() take, and the ids
 * readings() yields go to syllable().
 */
#include "Hanzi.h"

#include "data/HanziTables.h"

#include <QStringDecoder>
#include <vector>

namespace Hanzi {

namespace {

// Character → its place in the tables + 1, 0 for none: a look-up per character of a
// million titles must not search.
const std::vector<quint32> &places()
{
    static const std::vector<quint32> table = [] {
        std::vector<quint32> places(TableEnd, 0);
        // Unihan's last block ends at U+323AF.
        for (int i = 0; i < HanziTables::characterCount; ++i)
            if (HanziTables::characters[i] < TableEnd)
                places[HanziTables::characters[i]] = static_cast<quint32>(i + 1);
        return places;
    }();
    return table;
}

// Every GBK unit's glyph, decoded once by the same decoder the list shows titles with.
const std::vector<Glyph> &gbkGlyphs()
{
    static const std::vector<Glyph> table = [] {
        // Single bytes fill 0 to 255 and pairs start at 0x81 * 256 = 0x8100, so the two never
        // collide; the slots between stay NoCharacter.
        std::vector<Glyph> glyphs(65536, Glyph{NoCharacter, 0});
        const auto decode = [](QByteArrayView bytes) {
            QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
            const QString text = decoder.decode(bytes);
            // Counted in UCS-4, since a character beyond U+FFFF would be two QChars and fail the
            // test for exactly one.
            const QList<uint> characters = text.toUcs4();
            if (decoder.hasError() || characters.size() != 1 || characters[0] == 0xFFFD)
                return Glyph{NoCharacter, 0};
            return glyphOf(characters[0]);
        };
        for (unsigned byte = 0; byte < 256; ++byte) {
            const char one = static_cast<char>(byte);
            glyphs[byte] = decode(QByteArrayView(&one, 1));
        }
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
            for (unsigned next = 0; next < 256; ++next) {
                const char two[2] = {static_cast<char>(lead), static_cast<char>(next)};
                glyphs[lead * 256 + next] = decode(QByteArrayView(two, 2));
            }
        return glyphs;
    }();
    return table;
}

} // namespace

Glyph glyphOf(char32_t character)
{
    if (character < 0x80)
        return {character >= 'A' && character <= 'Z' ? character - 'A' + 'a' : character, 0};
    if (character < TableEnd)
        if (const quint32 place = places()[character])
            return {HanziTables::folds[place - 1], HanziTables::readingSets[place - 1]};
    return {character, 0};
}

int tabledCount()
{
    return HanziTables::characterCount;
}

// The caller keeps i within 0 to tabledCount() - 1, as it is not checked here.
char32_t tabled(int i, Glyph *glyph)
{
    *glyph = {HanziTables::folds[i], HanziTables::readingSets[i]};
    return HanziTables::characters[i];
}

std::span<const quint16> readings(quint16 set)
{
    if (set >= HanziTables::setCount)
        return {};
    // A set's syllables end where the next set's begin, so setStarts needs one entry more than
    // setCount.
    const unsigned begin = HanziTables::setStarts[set], end = HanziTables::setStarts[set + 1];
    return {HanziTables::setSyllables + begin, end - begin};
}

std::string_view syllable(quint16 id)
{
    return id < HanziTables::syllableCount ? HanziTables::syllables[id] : std::string_view();
}

quint32 initials(quint16 set)
{
    return set < HanziTables::setCount ? HanziTables::setInitials[set] : 0;
}

Glyph gbkGlyph(unsigned code)
{
    static const std::vector<Glyph> &glyphs = gbkGlyphs();
    return code < glyphs.size() ? glyphs[code] : Glyph{NoCharacter, 0};
}

} // namespace Hanzi

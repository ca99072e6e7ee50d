#pragma once

#include "Settings.h"

#include <QByteArrayView>
#include <QString>
#include <span>
#include <string_view>

// What the search knows of a character: the form it is compared in (its fold) and how
// it may be read in pinyin. Titles are read as units, as the server sent them: a whole
// character, or a byte that is none (a stray byte, a GBK lead byte at the end), which
// matches nothing.
namespace Hanzi {

// A character as compared: Latin capitals (ASCII) folded to small letters, a
// traditional character to its simplified form (发 for both 發 and 髮), anything else
// itself; and the id of its set of readings, 0 for none.
struct Glyph
{
    char32_t fold = 0;
    quint16 readings = 0;
};
// A unit of a title that is no character.
inline constexpr char32_t NoCharacter = 0xFFFFFFFF;

Glyph glyphOf(char32_t character);
// Every character from here on is its own fold and has no reading.
inline constexpr char32_t TableEnd = 0x32400;

// Every character the tables hold, with its glyph: fn(character, glyph). Any other
// character is its own fold and has no reading.
template <typename Fn> void forEachTabled(Fn &&fn);
int tabledCount();
char32_t tabled(int i, Glyph *glyph);

template <typename Fn> void forEachTabled(Fn &&fn)
{
    for (int i = 0, n = tabledCount(); i < n; ++i) {
        Glyph glyph;
        const char32_t character = tabled(i, &glyph);
        fn(character, glyph);
    }
}

// The syllables of a set of readings (toneless, ü written v), as ids; and a syllable's
// letters.
std::span<const quint16> readings(quint16 set);
std::string_view syllable(quint16 id);
// A bit for each letter a syllable of the set starts with ('a' is bit 0).
quint32 initials(quint16 set);

// Each unit of a title, in order, until fn(glyph, isSpace) returns false. A unit that
// is no character has the fold NoCharacter.
template <typename Fn> void forEachUnit(QByteArrayView title, Charset charset, Fn &&fn);

// The glyph of a GBK unit: a byte below 0x80, or two bytes from a lead byte on
// (lead * 256 + next), as Qt decodes them.
Glyph gbkGlyph(unsigned code);
// The character a UTF-8 sequence starting at `at` is, and its length; a byte that
// starts no well-formed sequence is a unit of its own, NoCharacter.
// Inline: it is called for each character of a million titles.
inline char32_t decodeUtf8(QByteArrayView bytes, qsizetype at, qsizetype *length);

inline char32_t decodeUtf8(QByteArrayView bytes, qsizetype at, qsizetype *length)
{
    const auto byte = static_cast<unsigned char>(bytes[at]);
    *length = 1;
    qsizetype size = 1;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    char32_t c = byte;
    if (byte < 0x80)
        return c;
    if (byte >= 0xC2 && byte <= 0xDF) {
        size = 2;
        c = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        size = 3;
        c = byte & 0x0F;
        low = byte == 0xE0 ? 0xA0 : 0x80;
        high = byte == 0xED ? 0x9F : 0xBF;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        size = 4;
        c = byte & 0x07;
        low = byte == 0xF0 ? 0x90 : 0x80;
        high = byte == 0xF4 ? 0x8F : 0xBF;
    } else {
        return NoCharacter;
    }
    if (at + size > bytes.size())
        return NoCharacter;
    for (qsizetype k = 1; k < size; ++k) {
        const auto next = static_cast<unsigned char>(bytes[at + k]);
        if (k == 1 ? next < low || next > high : next < 0x80 || next > 0xBF)
            return NoCharacter;
        c = c << 6 | (next & 0x3F);
    }
    *length = size;
    return c;
}

template <typename Fn> void forEachUnit(QByteArrayView title, Charset charset, Fn &&fn)
{
    const qsizetype n = title.size();
    const auto *bytes = reinterpret_cast<const unsigned char *>(title.data());
    if (charset == Charset::Gbk) {
        for (qsizetype i = 0; i < n;) {
            const unsigned char byte = bytes[i];
            if (byte < 0x80) {
                if (!fn(gbkGlyph(byte), byte == ' ' || (byte >= '\t' && byte <= '\r')))
                    return;
                ++i;
            } else if (byte >= 0x81 && byte <= 0xFE && i + 1 < n) {
                const Glyph glyph = gbkGlyph(byte * 256u + bytes[i + 1]);
                if (!fn(glyph, glyph.fold == U'\u3000'))
                    return;
                i += 2;
            } else {
                if (!fn(gbkGlyph(byte), false))
                    return;
                ++i;
            }
        }
        return;
    }
    for (qsizetype i = 0; i < n;) {
        if (bytes[i] < 0x80) {
            if (!fn(glyphOf(bytes[i]), bytes[i] == ' ' || (bytes[i] >= '\t' && bytes[i] <= '\r')))
                return;
            ++i;
            continue;
        }
        qsizetype length = 1;
        const char32_t c = decodeUtf8(title, i, &length);
        if (!fn(c == NoCharacter ? Glyph{NoCharacter, 0} : glyphOf(c), c == U'\u3000'))
            return;
        i += length;
    }
}

} // namespace Hanzi

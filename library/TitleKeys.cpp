/*
 * Turns batches of titles into 16-bit keys. key() splits each title into units, idOfCode() finds a
 * unit's id by its code, and idOf() gives codes of the same glyph one id. The tables and the glyph
 * store last as long as the keyer, so its batches share one numbering.
 */
#include "TitleKeys.h"

TitleKeyer::TitleKeyer(Charset charset)
    : m_charset(charset), m_codeIds(charset == Charset::Gbk ? 65536 : Hanzi::TableEnd, 0)
{}

quint16 TitleKeyer::idOf(Hanzi::Glyph glyph)
{
    const quint64 whole = quint64(glyph.fold) << 16 | glyph.readings;
    if (const auto known = m_ids.constFind(whole); known != m_ids.constEnd())
        return *known;
    // Ids run from 1 to 65535, so the cast below fits. Once they run out, glyphs already known
    // still get theirs, as the look-up comes first.
    if (m_count == KeyGlyphs::Capacity)
        return 0;
    const auto id = static_cast<quint16>(m_count++);
    m_glyphs->glyphs[id] = glyph;
    m_ids.insert(whole, id);
    return id;
}

quint16 TitleKeyer::idOfCode(char32_t code)
{
    const bool gbk = m_charset == Charset::Gbk;
    if (code < m_codeIds.size()) {
        quint16 &id = m_codeIds[code];
        if (id == 0)
            id = idOf(gbk ? Hanzi::gbkGlyph(code) : Hanzi::glyphOf(code));
        return id;
    }
    quint16 &id = m_otherIds[code];
    if (id == 0)
        id = idOf(code == Hanzi::NoCharacter ? Hanzi::Glyph{Hanzi::NoCharacter, 0}
                                             : Hanzi::glyphOf(code));
    return id;
}

TitleKeys TitleKeyer::key(const TitleBatch &batch)
{
    TitleKeys keyed;
    keyed.ends.reserve(static_cast<size_t>(batch.size()));
    keyed.keys.reserve(static_cast<size_t>(batch.byteSize()));
    for (qsizetype t = 0; t < batch.size(); ++t) {
        const QByteArrayView title = batch.at(t);
        const size_t begin = keyed.keys.size();
        const qsizetype n = title.size();
        const auto *bytes = reinterpret_cast<const unsigned char *>(title.data());
        bool room = true;
        // The units as Hanzi::forEachUnit reads them.
        for (qsizetype i = 0; i < n && room;) {
            char32_t code = bytes[i];
            qsizetype length = 1;
            if (code >= 0x80) {
                if (m_charset == Charset::Gbk) {
                    // The bytes B0 A1 become the one code 0xB0A1. A lead byte that ends the title
                    // stays a unit of its own.
                    if (code >= 0x81 && code <= 0xFE && i + 1 < n) {
                        code = code * 256 + bytes[i + 1];
                        length = 2;
                    }
                } else {
                    code = Hanzi::decodeUtf8(title, i, &length);
                }
            }
            i += length;
            const quint16 id = idOfCode(code);
            room = id != 0;
            keyed.keys.push_back(id);
        }
        // The keys made so far go, so this title's end equals the one before and the next title
        // still begins in the right place.
        if (!room)
            keyed.keys.resize(begin);
        keyed.ends.push_back(static_cast<quint32>(keyed.keys.size()) |
                             (room ? 0 : TitleKeys::Unkeyed));
    }
    keyed.keys.shrink_to_fit();
    keyed.glyphs = m_glyphs;
    // Later batches write only at ids from this count up, so this batch's glyphs stay as they are.
    keyed.glyphCount = m_count;
    return keyed;
}

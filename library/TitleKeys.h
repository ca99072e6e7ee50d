#pragma once

#include "CatalogueView.h"
#include "Hanzi.h"
#include "Settings.h"

#include <QHash>
#include <memory>
#include <span>
#include <vector>

// The search's index of the titles: each unit of a title (Hanzi::forEachUnit's) as one
// 16-bit key, the id of its glyph. Units of the same glyph (后 and 後, A and a) share a
// key, so the matcher compares keys and never decodes a title again. The ids are given
// as glyphs are first met, so a catalogue's few thousand glyphs make the matcher's
// tables for a word small.
struct KeyGlyphs
{
    static constexpr size_t Capacity = 65536; // id 0 is none
    // Written only at ids not yet handed out, read only at ids handed out.
    std::unique_ptr<Hanzi::Glyph[]> glyphs{new Hanzi::Glyph[Capacity]};
};

// A batch of titles keyed: title i's keys end at ends[i]. A title with a glyph beyond
// the ids' capacity has no keys and the bit Unkeyed: it is searched by its bytes.
struct TitleKeys
{
    static constexpr quint32 Unkeyed = 0x80000000;
    std::shared_ptr<const KeyGlyphs> glyphs;
    quint32 glyphCount = 1; // the ids handed out when this batch was keyed
    std::vector<quint16> keys;
    std::vector<quint32> ends;

    qsizetype size() const { return static_cast<qsizetype>(ends.size()); }
    bool isKeyed(qsizetype i) const { return !(ends[static_cast<size_t>(i)] & Unkeyed); }
    std::span<const quint16> at(qsizetype i) const
    {
        const quint32 begin = i == 0 ? 0 : ends[static_cast<size_t>(i - 1)] & ~Unkeyed;
        return std::span(keys).subspan(begin, (ends[static_cast<size_t>(i)] & ~Unkeyed) - begin);
    }
};

// Keys the batches of one listing, in order, on one thread at a time.
class TitleKeyer
{
public:
    explicit TitleKeyer(Charset charset);
    TitleKeys key(const TitleBatch &batch);

private:
    // The id of the glyph; 0 when there is no room for another.
    quint16 idOf(Hanzi::Glyph glyph);
    quint16 idOfCode(char32_t code);

    Charset m_charset;
    std::shared_ptr<KeyGlyphs> m_glyphs = std::make_shared<KeyGlyphs>();
    quint32 m_count = 1;
    QHash<quint64, quint16> m_ids; // glyph → id
    // A unit's code (a GBK code, or a character below Hanzi::TableEnd) → its id, 0
    // for not yet met: one look-up per unit of a million titles.
    std::vector<quint16> m_codeIds;
    QHash<char32_t, quint16> m_otherIds; // the other characters, and NoCharacter
};

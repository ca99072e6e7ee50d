/*
 * Matches a typed search against catalogue titles, by characters or pinyin letters, and presents
 * the matching rows as a list model over the title list. A matcher splits the text into words and
 * follows each through a title as a set of bits, one per position reached in the word, either over
 * the title's bytes or over glyph ids prepared beforehand. The model has a background thread turn
 * batches of titles into those ids, while a zero-interval timer matches rows in short slices and
 * inserts what it finds. Unfiltered, rows map straight through to the title list; filtered, they
 * stand in sections by kind of match, or in one ranked order when only titles in progress are
 * shown. A listing number ties prepared ids to the titles they were made from, so a reset or a new
 * charset discards late results.
 */
#include "TitleFilter.h"

#include "PlayerMemory.h"
#include "Text.h"
#include "TitleListModel.h"

#include <QElapsedTimer>
#include <QThreadPool>
#include <algorithm>
#include <bit>
#include <map>
#include <tuple>
#include <utility>

namespace {

// The words typed: what lies between spaces of any kind. An input method's full-width
// space (U+3000) parts words as the space bar's does.
QStringList wordsOf(const QString &text)
{
    QStringList words;
    qsizetype start = 0;
    // Runs one step past the last character, so that a word ending with the text is closed as one
    // before a space is.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text[i].isSpace())
            continue;
        // Adjacent, leading and trailing spaces give no empty word; the matcher relies on this
        // when it takes a word's front().
        if (i > start)
            words.append(text.sliced(start, i - start));
        start = i + 1;
    }
    return words;
}

// How long one slice of matching may hold the window.
constexpr qint64 SliceMs = 4;

size_t blocksOf(size_t units)
{
    // A word of n units has n + 1 positions, the last meaning matched: 63 units fit in one block,
    // 64 need two.
    return units / 64 + 1; // bits 0 to units
}

bool has(const quint64 *bits, size_t at)
{
    return bits[at / 64] >> (at % 64) & 1;
}

} // namespace

TitleMatcher::TitleMatcher(const QString &text, Charset charset) : m_charset(charset)
{
    // Letters become lower case and ü becomes v, so Lü is held as l, v. Other characters are held
    // by their fold, the form in which glyphs are compared, and are not marked as letters, so no
    // reading is tried for them.
    for (const QString &typed : wordsOf(text)) {
        Word word;
        for (const char32_t c : typed.toUcs4()) {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
                word.push_back({c | 0x20, true});
            else if (c == U'ü' || c == U'Ü')
                word.push_back({U'v', true}); // as pinyin is typed
            else
                word.push_back({Hanzi::glyphOf(c).fold, false});
        }
        // The words run together without their spaces; ranking compares this with the beginning of
        // a title, while matching takes the words one by one.
        m_joined.insert(m_joined.end(), word.begin(), word.end());
        m_words.push_back(std::move(word));
    }
    for (const Word &word : m_words)
        m_starts.push_back(startsOf(word.front(), charset));
}

std::shared_ptr<const std::vector<quint64>> TitleMatcher::startsOf(Unit first, Charset charset)
{
    // As a word is typed its first unit stays: the table is made once, not at each key.
    // Each thread keeps its own few.
    thread_local std::map<std::tuple<Charset, char32_t, bool>,
                          std::shared_ptr<const std::vector<quint64>>>
        made;
    // A reference into the map: filling it in at the end stores the table for the next caller.
    auto &kept = made[{charset, first.code, first.letter}];
    if (kept)
        return kept;
    // The new, still empty entry counts too, so the 65th key empties the map. That leaves `kept`
    // dangling, hence the fresh call instead of going on. Matchers that hold a table share its
    // ownership and keep it.
    if (made.size() > 64) {
        made.clear();
        return startsOf(first, charset);
    }
    // Whether a glyph can begin the word: it is the unit itself, or the unit is a letter that
    // begins one of its readings. Bit 0 of the initials stands for a, bit 25 for z.
    const auto starts = [first](Hanzi::Glyph glyph) {
        return glyph.fold == first.code ||
               (first.letter && (Hanzi::initials(glyph.readings) >> (first.code - 'a') & 1));
    };
    const size_t codes = charset == Charset::Gbk ? 65536 : Hanzi::TableEnd;
    std::vector<quint64> bits(codes / 64, 0);
    // Writes the bit both ways, so that a later pass can correct what an earlier one marked.
    const auto mark = [&bits](size_t code, bool on) {
        const quint64 bit = quint64(1) << (code % 64);
        bits[code / 64] = on ? bits[code / 64] | bit : bits[code / 64] & ~bit;
    };
    // Indexed by the code find() computes: a single byte as it is, a pair as lead byte * 256 +
    // second byte.
    if (charset == Charset::Gbk) {
        for (unsigned code = 0; code < codes; ++code)
            mark(code, starts(Hanzi::gbkGlyph(code)));
    } else {
        // A character the tables do not hold is itself and has no reading; ASCII is
        // folded by glyphOf().
        if (first.code < Hanzi::TableEnd)
            mark(first.code, true);
        for (char32_t c = 0; c < 0x80; ++c)
            mark(c, starts(Hanzi::glyphOf(c)));
        Hanzi::forEachTabled([&](char32_t c, Hanzi::Glyph glyph) {
            if (c < Hanzi::TableEnd)
                mark(c, starts(glyph));
        });
    }
    kept = std::make_shared<const std::vector<quint64>>(std::move(bits));
    return kept;
}

// From position `at` of the word, sets in `next` the positions reached once this glyph is
// consumed. It only adds bits, since several positions and readings contribute to one set; the
// caller clears `next` first.
void TitleMatcher::advance(const Word &word, size_t at, Hanzi::Glyph glyph, Spelling spelling,
                           quint64 *next)
{
    const auto reach = [next](size_t to) { next[to / 64] |= quint64(1) << (to % 64); };
    const Unit &unit = word[at];
    if (glyph.fold == unit.code)
        reach(at + 1);
    // Turns away most glyphs by one bit test before their readings are walked. The letter test
    // comes first, as the shift needs a code from a to z.
    if (!unit.letter || glyph.readings == 0 ||
        !(Hanzi::initials(glyph.readings) >> (unit.code - 'a') & 1))
        return;
    // For each reading, k counts how many of its letters the word has from `at` on; a typed u also
    // stands for the v of a syllable.
    for (const quint16 id : Hanzi::readings(glyph.readings)) {
        const std::string_view letters = Hanzi::syllable(id);
        size_t k = 0;
        while (k < letters.size() && at + k < word.size() && word[at + k].letter &&
               (word[at + k].code == char32_t(letters[k]) ||
                (word[at + k].code == U'u' && letters[k] == 'v')))
            ++k;
        if (k == 0)
            continue;
        // Any number of a syllable's first letters may stand for the character: with zhg typed, a
        // character read zhong matches two letters and reaches both 1 and 2, so the next character
        // may go on from either.
        if (spelling == Spelling::Any) {
            for (size_t i = 1; i <= k; ++i)
                reach(at + i);
        } else if (k == letters.size() || at + k == word.size()) {
            // A syllable must be spelt out unless the word ends inside it: zhong then g reaches
            // the end at a character read guo, but in zg the z alone reaches nothing.
            reach(at + k);
        }
    }
}

// The words may stand anywhere in the title, in any order, and may overlap; without words every
// title matches.
bool TitleMatcher::matches(QByteArrayView title) const
{
    for (size_t w = 0; w < m_words.size(); ++w)
        if (!find(w, title))
            return false;
    return true;
}

bool TitleMatcher::find(size_t w, QByteArrayView title) const
{
    const Word &word = m_words[w];
    const quint64 *starts = m_starts[w]->data();
    const qsizetype n = title.size();
    const auto *bytes = reinterpret_cast<const unsigned char *>(title.data());
    // Each unit of the title that can go on a match begun, or begin one, given to
    // `step` with its glyph until it says the word is matched.
    const auto scan = [&](auto &&active, auto &&step) {
        // Walks by whole characters rather than bytes, so that the second byte of a pair is never
        // taken for a letter.
        for (qsizetype i = 0; i < n;) {
            // The unit's code, as m_starts has it, and its length.
            unsigned code = bytes[i];
            qsizetype length = 1;
            bool tabled = true;
            if (code >= 0x80) {
                if (m_charset == Charset::Gbk) {
                    // A lead byte that ends the title has no partner and stays a unit of one byte.
                    if (isGbkLeadByte(static_cast<char>(code)) && i + 1 < n) {
                        code = code * 256 + bytes[i + 1];
                        length = 2;
                    }
                } else {
                    code = Hanzi::decodeUtf8(title, i, &length);
                    // Characters past the table's end have no bit in it; they can begin the word
                    // only by being its first unit.
                    tabled = code < Hanzi::TableEnd;
                }
            }
            i += length;
            const bool canStart =
                tabled ? (starts[code / 64] >> (code % 64) & 1) : code == word.front().code;
            // With no match under way, a unit that cannot begin one changes nothing, and its glyph
            // is not looked up. Once a match is under way each unit must be stepped, since one
            // that does not fit has to end it.
            if (!canStart && !active())
                continue;
            const Hanzi::Glyph glyph = m_charset == Charset::Gbk ? Hanzi::gbkGlyph(code)
                                       : code == Hanzi::NoCharacter
                                           ? Hanzi::Glyph{Hanzi::NoCharacter, 0}
                                           : Hanzi::glyphOf(code);
            if (step(glyph))
                return true;
        }
        return false;
    };
    // Bit n of `reached` means the first n units of the word are matched by the units just before
    // this point. Position 63 is the last a quint64 holds, so a word of 64 units takes the longer
    // way below.
    if (word.size() < 64) {
        // The usual word: the positions reached are one quint64.
        quint64 reached = 0;
        const quint64 goal = quint64(1) << word.size();
        return scan([&] { return reached != 0; },
                    [&](Hanzi::Glyph glyph) {
                        quint64 next = 0;
                        // A match may also start at this unit.
                        for (quint64 bits = reached | 1; bits; bits &= bits - 1)
                            advance(word, static_cast<size_t>(std::countr_zero(bits)), glyph,
                                    Spelling::Any, &next);
                        // Replaced, not added to: a match that this unit does not carry on is
                        // dropped.
                        reached = next;
                        return (next & goal) != 0;
                    });
    }
    // The same steps over several blocks. The two buffers belong to the matcher and are reused
    // from title to title, so one matcher cannot serve two threads at once, though the method is
    // const.
    const size_t blocks = blocksOf(word.size());
    m_reached.assign(blocks, 0);
    m_next.assign(blocks, 0);
    bool active = false; // some match has begun and goes on
    return scan([&] { return active; },
                [&](Hanzi::Glyph glyph) {
                    std::fill(m_next.begin(), m_next.end(), 0);
                    m_reached[0] |= 1; // a match may start at this unit
                    for (size_t b = 0; b < blocks; ++b)
                        for (quint64 bits = m_reached[b]; bits; bits &= bits - 1) {
                            const size_t at = b * 64 + static_cast<size_t>(std::countr_zero(bits));
                            // A block also has bits past the word's end, where there is no unit to
                            // compare.
                            if (at < word.size())
                                advance(word, at, glyph, Spelling::Any, m_next.data());
                        }
                    active = false;
                    for (size_t b = 0; b < blocks; ++b)
                        active |= (m_reached[b] = m_next[b]) != 0;
                    return has(m_reached.data(), word.size());
                });
}

// Matches the word from the title's first unit on. Returns whether its end was reached at some
// point; `whole` tells whether that held at the last unit that is not a space, so that nothing of
// the title is left over. For ab, the title ab is whole, and abc only starts with it.
template <typename ForEachUnit>
bool TitleMatcher::matchesStart(const Word &word, ForEachUnit &&forEachUnit, Spelling spelling,
                                bool *whole) const
{
    bool started = false, toEnd = false;
    if (word.size() < 64) {
        // Position 0 is set once and never again, unlike in find(): a match cannot begin later in
        // the title.
        quint64 reached = 1;
        const quint64 goal = quint64(1) << word.size();
        forEachUnit([&](Hanzi::Glyph glyph, bool space) {
            // Spaces in the title are passed over without losing the positions reached, as the
            // joined word has none.
            if (space)
                return true;
            quint64 next = 0;
            // Not from the word's end: it has no unit there.
            for (quint64 bits = reached & (goal - 1); bits; bits &= bits - 1)
                advance(word, static_cast<size_t>(std::countr_zero(bits)), glyph, spelling, &next);
            reached = next;
            // Taken anew at each unit, so a unit after the match clears it, while `started` keeps
            // what was once reached.
            toEnd = (reached & goal) != 0;
            started |= toEnd;
            // Stops the walk as soon as no position is left, usually after a unit or two.
            return reached != 0;
        });
        *whole = toEnd;
        return started;
    }
    const size_t n = blocksOf(word.size());
    m_reached.assign(n, 0);
    m_next.assign(n, 0);
    m_reached[0] = 1;
    forEachUnit([&](Hanzi::Glyph glyph, bool space) {
        if (space)
            return true;
        std::fill(m_next.begin(), m_next.end(), 0);
        bool any = false;
        for (size_t b = 0; b < n; ++b)
            for (quint64 bits = m_reached[b]; bits; bits &= bits - 1) {
                const size_t at = b * 64 + static_cast<size_t>(std::countr_zero(bits));
                if (at < word.size())
                    advance(word, at, glyph, spelling, m_next.data());
            }
        for (size_t b = 0; b < n; ++b)
            any |= (m_reached[b] = m_next[b]) != 0;
        toEnd = has(m_reached.data(), word.size());
        started |= toEnd;
        return any;
    });
    *whole = toEnd;
    return started;
}

// The stricter spelling is tried first. For a title of two characters read zhong and guo, zhongguo
// is Whole, zhong is Start and zg is AbbreviatedStart.
template <typename ForEachUnit>
TitleMatcher::Rank TitleMatcher::rankOf(ForEachUnit &&forEachUnit) const
{
    // With nothing typed there is no beginning to compare.
    if (m_joined.empty())
        return Rank::Elsewhere;
    bool whole = false;
    if (matchesStart(m_joined, forEachUnit, Spelling::Whole, &whole))
        return whole ? Rank::Whole : Rank::Start;
    if (matchesStart(m_joined, forEachUnit, Spelling::Any, &whole))
        return Rank::AbbreviatedStart;
    return Rank::Elsewhere;
}

TitleMatcher::Rank TitleMatcher::rank(QByteArrayView title) const
{
    return rankOf([&](auto &&each) { Hanzi::forEachUnit(title, m_charset, each); });
}

TitleMatcher::Rank TitleMatcher::rank(std::span<const quint16> keys, const TitleKeys &keyed) const
{
    const Hanzi::Glyph *glyphs = keyed.glyphs->glyphs.get();
    return rankOf([&](auto &&each) {
        for (const quint16 key : keys) {
            const Hanzi::Glyph glyph = glyphs[key];
            // As Hanzi::forEachUnit tells a space.
            const bool space = glyph.fold == ' ' || (glyph.fold >= '\t' && glyph.fold <= '\r') ||
                               glyph.fold == U'\u3000';
            if (!each(glyph, space))
                return;
        }
    });
}

// Prepares, for each glyph id and word, the positions of the word that the glyph can carry on, so
// that find() looks them up instead of comparing. Ids already learned are kept, and later batches
// of the same listing add only the new ones.
void TitleMatcher::learn(const TitleKeys &keyed) const
{
    if (m_stepsFor != keyed.glyphs.get()) {
        // Another listing's ids.
        m_stepsFor = keyed.glyphs.get();
        for (std::vector<Step> &steps : m_steps)
            steps.clear();
    }
    m_learned = keyed.glyphCount;
    m_steps.resize(m_words.size());
    const Hanzi::Glyph *glyphs = keyed.glyphs->glyphs.get();
    for (size_t w = 0; w < m_words.size(); ++w) {
        const Word &word = m_words[w];
        std::vector<Step> &steps = m_steps[w];
        // Long words are matched without steps: their positions do not fit the 64 bits of a mask.
        if (word.size() >= 64 || steps.size() >= keyed.glyphCount)
            continue;
        for (size_t id = steps.size(); id < keyed.glyphCount; ++id) {
            const Hanzi::Glyph glyph = glyphs[id];
            const quint32 initials = Hanzi::initials(glyph.readings);
            Step step;
            for (size_t at = 0; at < word.size(); ++at) {
                // Bit `at` of `fold` says the glyph is the unit at that position; the same bit of
                // `reading` says a reading of it begins with the letter there.
                if (glyph.fold == word[at].code)
                    step.fold |= quint64(1) << at;
                if (word[at].letter && (initials >> (word[at].code - 'a') & 1))
                    step.reading |= quint64(1) << at;
            }
            steps.push_back(step);
        }
    }
}

bool TitleMatcher::matches(std::span<const quint16> keys, const TitleKeys &keyed) const
{
    // find() indexes the steps by id, so they must cover all the ids of this batch before it runs.
    if (m_stepsFor != keyed.glyphs.get() || m_learned < keyed.glyphCount)
        learn(keyed);
    for (size_t w = 0; w < m_words.size(); ++w)
        if (!find(w, keys, keyed))
            return false;
    return true;
}

bool TitleMatcher::find(size_t w, std::span<const quint16> keys, const TitleKeys &keyed) const
{
    const Word &word = m_words[w];
    const Hanzi::Glyph *glyphs = keyed.glyphs->glyphs.get();
    if (word.size() < 64) {
        // Shift-and over the fold; a reading's letters, which may take several units of
        // the word at once, by advance().
        const Step *steps = m_steps[w].data();
        const quint64 goal = quint64(1) << word.size();
        quint64 reached = 0;
        const size_t n = keys.size();
        for (size_t i = 0; i < n; ++i) {
            // Reached again whenever a match breaks off, so the quick pass resumes in the middle
            // of a title too.
            if (reached == 0) {
                // Most units begin no match: passed over by one look-up each.
                while (!(steps[keys[i]].fold & 1) && !(steps[keys[i]].reading & 1))
                    if (++i == n)
                        return false;
            }
            const quint16 key = keys[i];
            const Step step = steps[key];
            const quint64 from = reached | 1;
            // Carries every position forward at once. For ab, a turns position 0 into bit 1; b
            // then turns that into bit 2, the goal.
            quint64 next = (from & step.fold) << 1;
            // A reading can reach several positions ahead, which one shift cannot express, so
            // these are followed one by one.
            for (quint64 bits = from & step.reading; bits; bits &= bits - 1)
                advance(word, static_cast<size_t>(std::countr_zero(bits)), glyphs[key],
                        Spelling::Any, &next);
            reached = next;
            if (reached & goal)
                return true;
        }
        return false;
    }
    const size_t blocks = blocksOf(word.size());
    m_reached.assign(blocks, 0);
    m_next.assign(blocks, 0);
    for (const quint16 key : keys) {
        std::fill(m_next.begin(), m_next.end(), 0);
        m_reached[0] |= 1;
        for (size_t b = 0; b < blocks; ++b)
            for (quint64 bits = m_reached[b]; bits; bits &= bits - 1) {
                const size_t at = b * 64 + static_cast<size_t>(std::countr_zero(bits));
                if (at < word.size())
                    advance(word, at, glyphs[key], Spelling::Any, m_next.data());
            }
        std::copy(m_next.begin(), m_next.end(), m_reached.begin());
        if (has(m_reached.data(), word.size()))
            return true;
    }
    return false;
}

TitleFilterModel::TitleFilterModel(TitleListModel *titles, QObject *parent)
    : QAbstractListModel(parent), m_titles(titles)
{
    // Unfiltered, the rows are the title list's own, and arrive with them.
    connect(m_titles, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex &, int first, int last) {
                // An insertion announced here must be closed in rowsInserted below, so both ask
                // the same m_filtering, which must not change in between.
                if (!m_filtering)
                    beginInsertRows({}, first, last);
            });
    connect(m_titles, &QAbstractItemModel::rowsInserted, this, [this] {
        keyNewBatches();
        if (!m_filtering) {
            endInsertRows();
            return;
        }
        // While filtering, new titles are not shown at once: the slices, stopped when they had
        // caught up, go on to them.
        if (!m_slice.isActive())
            m_slice.start();
    });
    // The titles listed afresh: everything is matched again, as they come.
    connect(m_titles, &QAbstractItemModel::modelAboutToBeReset, this,
            &TitleFilterModel::beginResetModel);
    // The search itself is kept; what is forgotten is the rows found and how far the scan had
    // come.
    connect(m_titles, &QAbstractItemModel::modelReset, this, [this] {
        m_rows.clear();
        m_rowRanks.clear();
        m_ends.fill(0);
        m_scanned = 0;
        rekey();
        endResetModel();
    });
    m_slice.setInterval(0);
    connect(&m_slice, &QTimer::timeout, this, &TitleFilterModel::matchSlice);
    // Work sent to this object runs in the key thread. It has no parent, as Qt does not move an
    // object that has one to another thread, and is deleted when the thread finishes.
    m_keyContext = new QObject;
    m_keyContext->moveToThread(&m_keyThread);
    connect(&m_keyThread, &QThread::finished, m_keyContext, &QObject::deleteLater);
    // Below the listing's threads and the window's: keying waits for a core they leave
    // free, so that the list fills and is drawn as fast as without it.
    m_keyThread.start(QThread::IdlePriority);
    rekey();
}

TitleFilterModel::~TitleFilterModel()
{
    // The queued work refers to this model, so the thread must be over before any member goes.
    m_keyThread.quit();
    m_keyThread.wait();
}

void TitleFilterModel::rekey()
{
    // Results still on their way carry the old number and are dropped by onKeyed(). Work already
    // queued keeps its own keyer alive through its shared pointer.
    ++m_listing;
    m_keyer = std::make_shared<TitleKeyer>(m_charset);
    m_keyed.clear();
    m_heldKeys.clear();
    m_keyedRows = 0;
    m_batchesSent = 0;
    keyNewBatches();
}

void TitleFilterModel::keyNewBatches()
{
    // Called at each insertion and after a reset; m_batchesSent makes sure a batch is sent once.
    // One thread takes them in the order sent, so the keys come back in row order, which onKeyed()
    // counts on.
    for (; m_batchesSent < m_titles->batchCount(); ++m_batchesSent) {
        QMetaObject::invokeMethod(m_keyContext, [this, keyer = m_keyer, listing = m_listing,
                                                 batch = m_titles->batch(m_batchesSent)] {
            // The model waits for this thread before it goes.
            QMetaObject::invokeMethod(
                this,
                [this, listing, keys = keyer->key(batch)]() mutable {
                    onKeyed(listing, std::move(keys));
                },
                Qt::QueuedConnection);
        });
    }
}

void TitleFilterModel::holdKeys(bool held)
{
    // Set before the held keys are delivered, or onKeyed() would put them aside again.
    m_keysHeld = held;
    if (held)
        return;
    // What is held belongs to the current listing, since rekey() empties it, so the current number
    // fits.
    for (TitleKeys &keys : std::exchange(m_heldKeys, {}))
        onKeyed(m_listing, std::move(keys));
}

void TitleFilterModel::onKeyed(int listing, TitleKeys keys)
{
    if (listing != m_listing)
        return;
    if (m_keysHeld) {
        m_heldKeys.push_back(std::move(keys));
        return;
    }
    const int rows = static_cast<int>(keys.size());
    // Batches lie end to end: after a first one of 500 titles, the next begins at row 500.
    m_keyed.push_back({m_keyedRows, std::move(keys)});
    m_keyedRows += rows;
}

void TitleFilterModel::setCharset(Charset charset)
{
    m_charset = charset;
    rekey();
    // The tables are made once, whoever asks first; a search meanwhile waits for them.
    QThreadPool::globalInstance()->start([charset] {
        if (charset == Charset::Gbk)
            Hanzi::gbkGlyph(0);
        else
            Hanzi::glyphOf(0x4E00);
    });
}

int TitleFilterModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_filtering ? static_cast<int>(m_rows.size()) : m_titles->rowCount();
}

QVariant TitleFilterModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return m_titles->data(m_titles->index(titleRow(index.row())), role);
}

void TitleFilterModel::setFilterText(const QString &text)
{
    m_matcher = TitleMatcher(text, m_charset);
    rematch();
}

void TitleFilterModel::setInProgressOnly(bool on, const std::vector<QByteArray> &keys)
{
    // A key's place in `keys` becomes its rank, 0 coming first in the list.
    m_inProgressOnly = on;
    m_ranks.clear();
    if (on)
        for (size_t i = 0; i < keys.size(); ++i)
            m_ranks.insert(keys[i], static_cast<int>(i));
    rematch();
}

void TitleFilterModel::rematch()
{
    // rowCount() depends on m_filtering, so the switch and the emptied rows must lie inside the
    // reset. A filtered list starts out empty and is filled by the slices.
    beginResetModel();
    m_filtering = !m_matcher.isEmpty() || m_inProgressOnly;
    m_rows.clear();
    m_rowRanks.clear();
    m_ends.fill(0);
    m_scanned = 0;
    endResetModel();
    if (m_filtering)
        m_slice.start();
    else
        m_slice.stop();
}

void TitleFilterModel::marksChanged()
{
    const int rows = rowCount();
    if (rows > 0)
        Q_EMIT dataChanged(index(0), index(rows - 1),
                           {Qt::ToolTipRole, Qt::AccessibleTextRole, TitleListModel::ProgressRole,
                            TitleListModel::FinishedRole});
}

int TitleFilterModel::rankOf(QByteArrayView title) const
{
    // -1 for a title that is not among those in progress.
    return m_ranks.value(PlayerMemory::keyOf(title), -1);
}

bool TitleFilterModel::isMatched() const
{
    return !m_filtering || m_scanned == m_titles->rowCount();
}

bool TitleFilterModel::isKeyed() const
{
    return m_keyedRows == m_titles->rowCount();
}

int TitleFilterModel::titleRow(int row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    return m_filtering ? m_rows[static_cast<size_t>(row)] : row;
}

int TitleFilterModel::rowOfTitle(int titleRow) const
{
    // A row of -1, for no title, comes back as -1.
    if (!m_filtering)
        return titleRow < m_titles->rowCount() ? titleRow : -1;
    if (m_inProgressOnly) {
        // Rows stand by rank here, not by title row, so a binary search would not work.
        const auto at = std::find(m_rows.begin(), m_rows.end(), titleRow);
        return at != m_rows.end() ? static_cast<int>(at - m_rows.begin()) : -1;
    }
    // m_ends holds where each section ends: with ends 2 and 5, rows 0 and 1 are the first section,
    // 2 to 4 the second. Title rows ascend within a section only, hence one search in each.
    int begin = 0;
    for (const int end : m_ends) {
        const auto at = std::lower_bound(m_rows.begin() + begin, m_rows.begin() + end, titleRow);
        if (at != m_rows.begin() + end && *at == titleRow)
            return static_cast<int>(at - m_rows.begin());
        begin = end;
    }
    return -1;
}

int TitleFilterModel::rowFrom(int titleRow) const
{
    if (rowCount() == 0)
        return -1;
    if (m_inProgressOnly)
        return 0;
    if (!m_filtering)
        return titleRow < rowCount() ? std::max(titleRow, 0) : -1;
    // Takes the first section that has a title at or after the one asked for, not the nearest
    // title of all: with sections 3, 9 and then 5, asking from 4 gives the row of 9.
    int begin = 0;
    for (const int end : m_ends) {
        const auto at = std::lower_bound(m_rows.begin() + begin, m_rows.begin() + end, titleRow);
        if (at != m_rows.begin() + end)
            return static_cast<int>(at - m_rows.begin());
        begin = end;
    }
    return -1;
}

void TitleFilterModel::matchSlice()
{
    QElapsedTimer clock;
    clock.start();
    const int total = m_titles->rowCount();
    std::array<std::vector<int>, TitleMatcher::RankCount> found;
    // The clock is read every so many titles: a title takes well under a microsecond.
    const bool anyText = m_matcher.isEmpty();
    // The keyed batch of the row scanned, while there is one.
    size_t k = 0;
    // The last batch that begins at or before the row. The first begins at row 0, so there is
    // always one to step back to.
    if (m_scanned < m_keyedRows)
        k = static_cast<size_t>(
                std::upper_bound(m_keyed.begin(), m_keyed.end(), m_scanned,
                                 [](int row, const KeyedBatch &b) { return row < b.firstRow; }) -
                m_keyed.begin()) -
            1;
    // The clock is read only at multiples of 1024, so a slice ends there or at the last title and
    // may run somewhat over its time.
    while (m_scanned < total && (m_scanned % 1024 != 0 || clock.elapsed() < SliceMs)) {
        const KeyedBatch *batch = nullptr;
        // Matching does not wait for the key thread: rows it has not come to yet are matched by
        // their bytes.
        if (m_scanned < m_keyedRows) {
            while (m_scanned >= m_keyed[k].firstRow + m_keyed[k].keys.size())
                ++k;
            batch = &m_keyed[k];
        }
        const qsizetype at = batch ? m_scanned - batch->firstRow : 0;
        const bool byKeys = batch && batch->keys.isKeyed(at);
        // A keyed title's bytes are not looked for: finding its batch costs a search.
        const QByteArrayView title = byKeys ? QByteArrayView() : m_titles->rawTitleView(m_scanned);
        if (anyText || (byKeys ? m_matcher.matches(batch->keys.at(at), batch->keys)
                               : m_matcher.matches(title))) {
            const int matchRank =
                anyText  ? 0
                : byKeys ? static_cast<int>(m_matcher.rank(batch->keys.at(at), batch->keys))
                         : static_cast<int>(m_matcher.rank(title));
            if (!m_inProgressOnly) {
                // Collected first and inserted below in one go per kind, which spares the view a
                // change for each title.
                found[static_cast<size_t>(matchRank)].push_back(m_scanned);
            } else if (const int rank = rankOf(byKeys ? m_titles->rawTitleView(m_scanned) : title);
                       rank >= 0) {
                // At most the memory's thousand titles: each goes in at its place, the
                // better matches first, each kind the most recently played first.
                const int key = matchRank << 20 | rank;
                const auto at = std::upper_bound(m_rowRanks.begin(), m_rowRanks.end(), key);
                const int row = static_cast<int>(at - m_rowRanks.begin());
                beginInsertRows({}, row, row);
                m_rowRanks.insert(at, key);
                m_rows.insert(m_rows.begin() + row, m_scanned);
                endInsertRows();
            }
        }
        ++m_scanned;
    }
    // Each kind of match after those before it, in the server's order.
    for (size_t rank = 0; rank < found.size(); ++rank) {
        const std::vector<int> &rows = found[rank];
        if (rows.empty())
            continue;
        // New matches go at the end of their section. The scan only moves forward, so the
        // section's title rows stay ascending, as the binary searches need.
        const int first = m_ends[rank], count = static_cast<int>(rows.size());
        beginInsertRows({}, first, first + count - 1);
        m_rows.insert(m_rows.begin() + first, rows.begin(), rows.end());
        // This section's end and all later ones move: with ends 2, 5, 9, three matches of the
        // second kind go in at row 5 and leave 2, 8, 12. This is done before endInsertRows(),
        // whose listeners may ask for rows at once.
        for (size_t later = rank; later < m_ends.size(); ++later)
            m_ends[later] += count;
        endInsertRows();
    }
    if (m_scanned == total)
        m_slice.stop();
    // Said after every slice, even one that found nothing; isMatched() tells whether the scan has
    // reached the end.
    Q_EMIT matched();
}

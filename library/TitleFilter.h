#pragma once

#include "Hanzi.h"
#include "Settings.h"
#include "TitleKeys.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QThread>
#include <QTimer>
#include <array>
#include <memory>
#include <vector>

class TitleListModel;

// Whether a title, as the server sent it (GBK or UTF-8 bytes), holds every word of a
// filter text, and how well it does. Words are separated by white space. A Chinese
// character matches its simplified and traditional forms alike (后 and 後, 发 and 發
// and 髮); Latin letters match in either case, and also spell the pinyin of Chinese
// characters, toneless: each character by any of its readings (长 as chang or zhang),
// in full or by its first letters (bawangbieji, bwbj, bawangbj, 霸王bj), ü as v or u.
// Anything else matches as typed, and only whole characters match whole characters.
//
// A matcher keeps scratch space between calls: one matcher per thread.
class TitleMatcher
{
public:
    // How well a title matches, best first: the filter text (its words joined, the
    // title's spaces skipped) is the whole title, or its start, with whole syllables
    // (the last may be cut short); the start only with abbreviated ones (first letters);
    // or its words are only found somewhere.
    enum class Rank { Whole, Start, AbbreviatedStart, Elsewhere };
    static constexpr int RankCount = 4;

    explicit TitleMatcher(const QString &text = {}, Charset charset = Charset::Gbk);
    bool isEmpty() const { return m_words.empty(); }
    bool matches(QByteArrayView title) const;
    // For a title that matches.
    Rank rank(QByteArrayView title) const;
    // The same for a title's keys (TitleKeys::at), their glyphs in `keyed`.
    bool matches(std::span<const quint16> keys, const TitleKeys &keyed) const;
    Rank rank(std::span<const quint16> keys, const TitleKeys &keyed) const;

private:
    struct Unit
    {
        char32_t code; // the character's fold; a letter in lower case
        bool letter;   // a Latin letter a to z, which may also spell pinyin
    };
    using Word = std::vector<Unit>;
    enum class Spelling { Any, Whole };
    // From `at` units of `word` matched, the title's glyph takes it to these.
    static void advance(const Word &word, size_t at, Hanzi::Glyph glyph, Spelling spelling,
                        quint64 *next);
    // The table of m_starts for a word that begins with `first`.
    static std::shared_ptr<const std::vector<quint64>> startsOf(Unit first, Charset charset);
    // Whether `word` (the m_words[w]) is anywhere in the title.
    bool find(size_t w, QByteArrayView title) const;
    // Whether `word` matches the title from its start (spaces skipped), and whether to
    // its end.
    // fn(each) gives each unit of the title to each(glyph, isSpace) until it returns false.
    template <typename ForEachUnit>
    bool matchesStart(const Word &word, ForEachUnit &&forEachUnit, Spelling spelling,
                      bool *whole) const;
    template <typename ForEachUnit> Rank rankOf(ForEachUnit &&forEachUnit) const;
    // Whether `word` is anywhere in a title's keys.
    bool find(size_t w, std::span<const quint16> keys, const TitleKeys &keyed) const;
    // Makes m_steps hold every id handed out with `keyed`.
    void learn(const TitleKeys &keyed) const;

    std::vector<Word> m_words;
    // For each word, a bit for each unit of a title that can take its first unit: a
    // GBK unit's code (Hanzi::gbkGlyph), or a character below Hanzi::TableEnd. Most
    // of a title's units cannot, and are passed over by a look-up.
    std::vector<std::shared_ptr<const std::vector<quint64>>> m_starts;
    // For each word under 64 units, for each key id, what its glyph does from each
    // position: the positions whose unit is its fold, and those whose letter starts one
    // of its readings (advance() takes them on).
    struct Step
    {
        quint64 fold = 0, reading = 0;
    };
    mutable std::vector<std::vector<Step>> m_steps;
    mutable const KeyGlyphs *m_stepsFor = nullptr;
    mutable quint32 m_learned = 0; // the ids m_steps holds
    Word m_joined;
    Charset m_charset;
    // Bitsets of the positions reached in each word, a quint64 for each 64 units.
    mutable std::vector<quint64> m_reached, m_next;
};

// The list as the user sees it: every title, or, while a filter is set, the titles
// that match it, the best matches first (TitleMatcher::Rank), each kind in the server's
// order. Matching a million titles takes a while, so it runs in slices of a few
// milliseconds between the window's other events, and starts again when the text
// changes; titles that arrive meanwhile are matched and ranked as they come.
//
// It can also show only the titles in progress (being watched, not finished), the
// most recently played first, narrowed and ranked by the filter text all the same.
class TitleFilterModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit TitleFilterModel(TitleListModel *titles, QObject *parent = nullptr);
    ~TitleFilterModel() override;
    // The titles' character set, for the filter text to be matched in. The search's
    // tables for it are made now, on a thread of Qt's pool, so that the first key
    // typed does not wait for them.
    void setCharset(Charset charset);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void setFilterText(const QString &text);
    // Only the titles with these keys (PlayerMemory's), in this order; off, every title
    // in the server's order.
    void setInProgressOnly(bool on, const std::vector<QByteArray> &keys = {});
    bool isFiltering() const { return m_filtering; }
    // Every title listed so far has been matched.
    bool isMatched() const;
    // Every title listed so far has its keys for the search (TitleKeys).
    bool isKeyed() const;
    // While held, the keys made are kept back and the search reads the titles' bytes;
    // let go, they join, the search in progress taking them from its next slice on.
    // The tests search both ways with it.
    void holdKeys(bool held);

    // Between this model's rows and the title list's; -1 for none.
    int titleRow(int row) const;
    int rowOfTitle(int titleRow) const;
    // The first row shown whose title comes at or after `titleRow` in the server's order
    // (-1: none), or, in progress only, the first row.
    int rowFrom(int titleRow) const;

    // The marks of the titles changed: every row shown is to be drawn again.
    void marksChanged();

Q_SIGNALS:
    // A slice of matching is done; more may follow while isMatched() is false.
    void matched();

private:
    // Starts matching every title again.
    void rematch();
    void matchSlice();
    // Where a title of that rank goes among those in progress; -1 when it is not one.
    int rankOf(QByteArrayView title) const;
    // The keys are made afresh, for a new listing or character set.
    void rekey();
    void keyNewBatches();
    void onKeyed(int listing, TitleKeys keys);

    TitleListModel *m_titles;
    TitleMatcher m_matcher;
    Charset m_charset = Charset::Gbk;
    bool m_filtering = false;
    bool m_inProgressOnly = false;
    QHash<QByteArray, int> m_ranks; // of the titles in progress: key → rank
    // While filtering: the title row of each row, the best matches first (each kind of
    // match in the server's order, m_ends[k] the end of kind k), or in progress only,
    // in the order of m_rowRanks.
    std::vector<int> m_rows;
    std::array<int, TitleMatcher::RankCount> m_ends{};
    // In progress only: each row's place, its kind of match (shifted left by 20) and
    // then its rank in the memory.
    std::vector<int> m_rowRanks;
    int m_scanned = 0; // title rows matched so far
    QTimer m_slice;

    // The titles' keys, made on m_keyThread batch by batch as the list fills, so that
    // a search reads keys and decodes nothing. Titles not keyed yet are searched by
    // their bytes, with the same results.
    struct KeyedBatch
    {
        int firstRow;
        TitleKeys keys;
    };
    std::vector<KeyedBatch> m_keyed;
    std::vector<TitleKeys> m_heldKeys;
    bool m_keysHeld = false;
    int m_keyedRows = 0;
    int m_batchesSent = 0;
    int m_listing = 0; // the keys of another listing, still on their way, are dropped
    std::shared_ptr<TitleKeyer> m_keyer;
    // Keying a batch takes milliseconds and checks nothing that can block: the
    // destructor waits for it.
    QThread m_keyThread;
    QObject *m_keyContext; // lives in m_keyThread
};

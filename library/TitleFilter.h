#pragma once

#include "Settings.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QTimer>
#include <vector>

class TitleListModel;

// Whether a title, as the server sent it (GBK or UTF-8 bytes), contains every word of
// a filter text: words are separated by white space, Latin letters match in either
// case, anything else as typed, and only whole characters match whole characters.
class TitleMatcher
{
public:
    explicit TitleMatcher(const QString &text = {}, Charset charset = Charset::Gbk);
    bool isEmpty() const { return m_words.empty() && !m_unmatchable; }
    bool matches(QByteArrayView title) const;

private:
    struct Word
    {
        QByteArray bytes; // encoded, Latin letters in lower case
        // For each byte, what a title's byte is ORed with before it is compared: 0x20
        // where the word has a Latin letter of its own (not the second byte of a GBK
        // character), which folds that letter's capital onto it; else 0.
        QByteArray fold;
        bool folds = false; // any letter at all
    };
    // Where `word` first is in `title` from `from` on, Latin letters in either case; -1
    // when nowhere.
    static qsizetype find(QByteArrayView title, const Word &word, qsizetype from);

    std::vector<Word> m_words;
    bool m_unmatchable = false; // a word has a character the charset cannot hold
    Charset m_charset;
};

// The list as the user sees it: every title, or, while a filter is set, the titles
// that match it, in the server's order. Matching a million titles takes a while,
// so it runs in slices of a few milliseconds between the window's other events,
// and starts again when the text changes; titles that arrive meanwhile are matched
// as they come.
//
// It can also show only the titles in progress (being watched, not finished), the
// most recently played first, narrowed by the filter text all the same.
class TitleFilterModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit TitleFilterModel(TitleListModel *titles, QObject *parent = nullptr);
    // The titles' character set, for the filter text to be matched in.
    void setCharset(Charset charset) { m_charset = charset; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void setFilterText(const QString &text);
    // Only the titles with these keys (PlayerMemory's), in this order; off, every title
    // in the server's order.
    void setInProgressOnly(bool on, const std::vector<QByteArray> &keys = {});
    bool isFiltering() const { return m_filtering; }
    // Every title listed so far has been matched.
    bool isMatched() const;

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

    TitleListModel *m_titles;
    TitleMatcher m_matcher;
    Charset m_charset = Charset::Gbk;
    bool m_filtering = false;
    bool m_inProgressOnly = false;
    QHash<QByteArray, int> m_ranks; // of the titles in progress: key → rank
    std::vector<int> m_rows;        // while filtering: the title row of each row
    std::vector<int> m_rowRanks;    // in progress only: the rank of each row
    int m_scanned = 0;              // title rows matched so far
    QTimer m_slice;
};

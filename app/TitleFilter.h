#pragma once

#include "Settings.h"

#include <QAbstractListModel>
#include <QByteArray>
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
    std::vector<QByteArray> m_words; // encoded, Latin letters in lower case
    bool m_unmatchable = false;      // a word has a character the charset cannot hold
    Charset m_charset;
    mutable QByteArray m_folded; // scratch: the title, folded the same way
    mutable QByteArray m_starts; // scratch: 1 where a character starts
};

// The list as the user sees it: every title, or, while a filter is set, the titles
// that match it, in the server's order. Matching a million titles takes a while,
// so it runs in slices of a few milliseconds between the window's other events,
// and starts again when the text changes; titles that arrive meanwhile are matched
// as they come.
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
    bool isFiltering() const { return m_filtering; }
    // Every title listed so far has been matched.
    bool isMatched() const;

    // Between this model's rows and the title list's; -1 for none.
    int titleRow(int row) const;
    int rowOfTitle(int titleRow) const;

Q_SIGNALS:
    // A slice of matching is done; more may follow while isMatched() is false.
    void matched();

private:
    void matchSlice();

    TitleListModel *m_titles;
    TitleMatcher m_matcher;
    Charset m_charset = Charset::Gbk;
    bool m_filtering = false;
    std::vector<int> m_rows; // while filtering: the title row of each row
    int m_scanned = 0;       // title rows matched so far
    QTimer m_slice;
};

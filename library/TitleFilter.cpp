#include "TitleFilter.h"

#include "PlayerMemory.h"
#include "Text.h"
#include "TitleListModel.h"

#include <QElapsedTimer>
#include <QStringEncoder>
#include <algorithm>

namespace {

// A byte from 0x81 to 0xFE starts a two-byte GBK character, whose second byte may
// look like an ASCII letter: only bytes that start a character are folded, and a word
// only matches where a character starts.
bool startsTwoBytes(char byte)
{
    return isGbkLeadByte(byte);
}

char foldAscii(char byte)
{
    return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

// The words typed: what lies between spaces of any kind. An input method's full-width
// space (U+3000) parts words as the space bar's does.
QStringList wordsOf(const QString &text)
{
    QStringList words;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text[i].isSpace())
            continue;
        if (i > start)
            words.append(text.sliced(start, i - start));
        start = i + 1;
    }
    return words;
}

// How long one slice of matching may hold the window.
constexpr qint64 SliceMs = 4;

} // namespace

TitleMatcher::TitleMatcher(const QString &text, Charset charset) : m_charset(charset)
{
    for (const QString &word : wordsOf(text)) {
        QByteArray bytes;
        if (charset == Charset::Utf8mb4) {
            // In UTF-8 every byte of a character beyond ASCII is 0x80 or more: a Latin
            // letter is always a character of its own, and a word made of whole
            // characters only ever matches whole characters.
            bytes = word.toUtf8();
        } else {
            QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
            bytes = encoder.encode(word);
            // A character GBK cannot hold is in no title either.
            if (encoder.hasError() || bytes.count('?') != word.count(QLatin1Char('?'))) {
                m_unmatchable = true;
                continue;
            }
        }
        Word matched{bytes, QByteArray(bytes.size(), '\0')};
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            if (charset == Charset::Gbk && startsTwoBytes(bytes[i])) {
                ++i; // its second byte is compared as it is, even if it looks like a letter
                continue;
            }
            matched.bytes[i] = foldAscii(bytes[i]);
            if (matched.bytes[i] >= 'a' && matched.bytes[i] <= 'z') {
                matched.fold[i] = 0x20;
                matched.folds = true;
            }
        }
        m_words.push_back(std::move(matched));
    }
}

qsizetype TitleMatcher::find(QByteArrayView title, const Word &word, qsizetype from)
{
    const qsizetype n = title.size(), m = word.bytes.size();
    if (m == 0 || from + m > n)
        return m == 0 ? from : -1;
    const char *data = title.data();
    if (!word.folds) {
        // Bytes as they are: Qt's search, which is much faster than a loop.
        return title.indexOf(QByteArrayView(word.bytes), from);
    }
    const char *bytes = word.bytes.data(), *fold = word.fold.data();
    for (qsizetype i = from; i + m <= n; ++i) {
        if (static_cast<char>(data[i] | fold[0]) != bytes[0])
            continue;
        qsizetype k = 1;
        while (k < m && static_cast<char>(data[i + k] | fold[k]) == bytes[k])
            ++k;
        if (k == m)
            return i;
    }
    return -1;
}

bool TitleMatcher::matches(QByteArrayView title) const
{
    if (m_unmatchable)
        return false;
    for (const Word &word : m_words) {
        qsizetype at = find(title, word, 0);
        if (m_charset == Charset::Gbk) {
            // Only where a character starts: the first byte of a two-byte character
            // decides where the next one starts, so the title is walked from its start,
            // and only as far as the places the word was found.
            qsizetype start = 0;
            while (at >= 0) {
                while (start < at)
                    start += startsTwoBytes(title[start]) && start + 1 < title.size() ? 2 : 1;
                if (start == at)
                    break;
                at = find(title, word, at + 1);
            }
        }
        if (at < 0)
            return false;
    }
    return true;
}

TitleFilterModel::TitleFilterModel(TitleListModel *titles, QObject *parent)
    : QAbstractListModel(parent), m_titles(titles)
{
    // Unfiltered, the rows are the title list's own, and arrive with them.
    connect(m_titles, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex &, int first, int last) {
                if (!m_filtering)
                    beginInsertRows({}, first, last);
            });
    connect(m_titles, &QAbstractItemModel::rowsInserted, this, [this] {
        if (!m_filtering) {
            endInsertRows();
            return;
        }
        if (!m_slice.isActive())
            m_slice.start();
    });
    // The titles listed afresh: everything is matched again, as they come.
    connect(m_titles, &QAbstractItemModel::modelAboutToBeReset, this,
            &TitleFilterModel::beginResetModel);
    connect(m_titles, &QAbstractItemModel::modelReset, this, [this] {
        m_rows.clear();
        m_rowRanks.clear();
        m_scanned = 0;
        endResetModel();
    });
    m_slice.setInterval(0);
    connect(&m_slice, &QTimer::timeout, this, &TitleFilterModel::matchSlice);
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
    m_inProgressOnly = on;
    m_ranks.clear();
    if (on)
        for (size_t i = 0; i < keys.size(); ++i)
            m_ranks.insert(keys[i], static_cast<int>(i));
    rematch();
}

void TitleFilterModel::rematch()
{
    beginResetModel();
    m_filtering = !m_matcher.isEmpty() || m_inProgressOnly;
    m_rows.clear();
    m_rowRanks.clear();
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
    return m_ranks.value(PlayerMemory::keyOf(title), -1);
}

bool TitleFilterModel::isMatched() const
{
    return !m_filtering || m_scanned == m_titles->rowCount();
}

int TitleFilterModel::titleRow(int row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    return m_filtering ? m_rows[static_cast<size_t>(row)] : row;
}

int TitleFilterModel::rowOfTitle(int titleRow) const
{
    if (!m_filtering)
        return titleRow < m_titles->rowCount() ? titleRow : -1;
    if (m_inProgressOnly) {
        const auto at = std::find(m_rows.begin(), m_rows.end(), titleRow);
        return at != m_rows.end() ? static_cast<int>(at - m_rows.begin()) : -1;
    }
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), titleRow);
    return at != m_rows.end() && *at == titleRow ? static_cast<int>(at - m_rows.begin()) : -1;
}

int TitleFilterModel::rowFrom(int titleRow) const
{
    if (rowCount() == 0)
        return -1;
    if (m_inProgressOnly)
        return 0;
    if (!m_filtering)
        return titleRow < rowCount() ? std::max(titleRow, 0) : -1;
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), titleRow);
    return at != m_rows.end() ? static_cast<int>(at - m_rows.begin()) : -1;
}

void TitleFilterModel::matchSlice()
{
    QElapsedTimer clock;
    clock.start();
    const int total = m_titles->rowCount();
    std::vector<int> found;
    // The clock is read every so many titles: a title takes well under a microsecond.
    const bool anyText = m_matcher.isEmpty();
    while (m_scanned < total && (m_scanned % 1024 != 0 || clock.elapsed() < SliceMs)) {
        const QByteArrayView title = m_titles->rawTitleView(m_scanned);
        if (anyText || m_matcher.matches(title)) {
            if (!m_inProgressOnly) {
                found.push_back(m_scanned);
            } else if (const int rank = rankOf(title); rank >= 0) {
                // At most the memory's thousand titles: each goes in at its place.
                const auto at = std::upper_bound(m_rowRanks.begin(), m_rowRanks.end(), rank);
                const int row = static_cast<int>(at - m_rowRanks.begin());
                beginInsertRows({}, row, row);
                m_rowRanks.insert(at, rank);
                m_rows.insert(m_rows.begin() + row, m_scanned);
                endInsertRows();
            }
        }
        ++m_scanned;
    }
    if (!found.empty()) {
        const int first = static_cast<int>(m_rows.size());
        beginInsertRows({}, first, first + static_cast<int>(found.size()) - 1);
        m_rows.insert(m_rows.end(), found.begin(), found.end());
        endInsertRows();
    }
    if (m_scanned == total)
        m_slice.stop();
    Q_EMIT matched();
}

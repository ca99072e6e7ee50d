#include "TitleFilter.h"

#include "Text.h"
#include "TitleListModel.h"

#include <QCryptographicHash>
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
        if (charset == Charset::Utf8mb4) {
            // In UTF-8 every byte of a character beyond ASCII is 0x80 or more: a Latin
            // letter is always a character of its own, and a word made of whole
            // characters only ever matches whole characters.
            QByteArray bytes = word.toUtf8();
            for (char &byte : bytes)
                byte = foldAscii(byte);
            m_words.push_back(bytes);
            continue;
        }
        QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
        QByteArray bytes = encoder.encode(word);
        // A character GBK cannot hold is in no title either.
        if (encoder.hasError() || bytes.count('?') != word.count(QLatin1Char('?'))) {
            m_unmatchable = true;
            continue;
        }
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            if (startsTwoBytes(bytes[i]))
                ++i;
            else
                bytes[i] = foldAscii(bytes[i]);
        }
        m_words.push_back(bytes);
    }
}

bool TitleMatcher::matches(QByteArrayView title) const
{
    if (m_unmatchable)
        return false;
    const qsizetype n = title.size();
    if (m_charset == Charset::Utf8mb4) {
        m_folded.resize(n);
        for (qsizetype i = 0; i < n; ++i)
            m_folded[i] = foldAscii(title[i]);
        const QByteArrayView folded(m_folded);
        return std::all_of(m_words.cbegin(), m_words.cend(),
                           [&](const QByteArray &word) { return folded.contains(word); });
    }
    m_folded.resize(n);
    m_starts.resize(n);
    for (qsizetype i = 0; i < n; ++i) {
        m_starts[i] = 1;
        if (startsTwoBytes(title[i]) && i + 1 < n) {
            m_folded[i] = title[i];
            m_folded[i + 1] = title[i + 1];
            m_starts[++i] = 0;
        } else {
            m_folded[i] = foldAscii(title[i]);
        }
    }
    const QByteArrayView folded(m_folded);
    for (const QByteArray &word : m_words) {
        qsizetype at = folded.indexOf(word);
        while (at >= 0 && !m_starts[at])
            at = folded.indexOf(word, at + 1);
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
            m_ranks.insert(QByteArray::fromHex(keys[i]), static_cast<int>(i));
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
    return m_ranks.value(QCryptographicHash::hash(title, QCryptographicHash::Sha256), -1);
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

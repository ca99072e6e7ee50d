/*
 * Serves the catalogue's titles as rows straight from the batches they came in. appendTitles()
 * notes the first row of each batch, and rawTitleView() searches those to find a row's bytes.
 * data() decodes them, or asks the memory through markOf(), each time a role is requested.
 */
#include "TitleListModel.h"

#include "Text.h"

#include <algorithm>
#include <cmath>

int TitleListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

QVariant TitleListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return decodeForDisplay(rawTitleView(index.row()), m_charset);
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole: {
        // What the row's mark shows, said too.
        const QString title = decodeForDisplay(rawTitleView(index.row()), m_charset);
        const QString mark = markText(markOf(index.row()));
        return mark.isEmpty() ? title : title + QStringLiteral(" · ") + mark;
    }
    case RawTitleRole:
        return rawTitle(index.row());
    case ProgressRole: {
        const PlayerMemory::Title title = markOf(index.row());
        // Also keeps the division below from a zero length.
        if (title.position <= 0 || title.length <= 0)
            return {};
        // Another machine's memory may hold a position past the length known here.
        return std::min(title.position / title.length, 1.0);
    }
    case FinishedRole:
        return markOf(index.row()).finished;
    default:
        return {};
    }
}

QString TitleListModel::markText(const PlayerMemory::Title &title)
{
    if (title.position > 0 && title.length > 0) {
        const double percent = std::round(title.position / title.length * 100);
        // A title under way never reads as 0% or 100%: 0.2% shows as 1, and 99.8%, rounded to 100,
        // as 99.
        return QStringLiteral("看到 %1%").arg(std::clamp(static_cast<int>(percent), 1, 99));
    }
    return title.finished ? QStringLiteral("已看完") : QString();
}

PlayerMemory::Title TitleListModel::markOf(int row) const
{
    if (!m_memory || row < 0 || row >= m_rows)
        return {};
    return m_memory->title(PlayerMemory::keyOf(rawTitle(row)));
}

void TitleListModel::appendTitles(TitleBatch titles)
{
    // An empty batch would announce a last row before its first.
    if (titles.isEmpty())
        return;
    const int count = static_cast<int>(titles.size());
    // The range includes its last row: 5 titles after 10 rows are rows 10 to 14.
    beginInsertRows({}, m_rows, m_rows + count - 1);
    m_firstRows.push_back(m_rows);
    m_batches.push_back(std::move(titles));
    m_rows += count;
    endInsertRows();
}

void TitleListModel::clear()
{
    beginResetModel();
    m_batches.clear();
    m_firstRows.clear();
    m_rows = 0;
    endResetModel();
}

QByteArray TitleListModel::rawTitle(int row) const
{
    return rawTitleView(row).toByteArray();
}

QByteArrayView TitleListModel::rawTitleView(int row) const
{
    if (row < 0 || row >= m_rows)
        return {};
    // With first rows 0, 100 and 250, row 120 finds 250 and steps back to 100: batch 1, title 20.
    // The first entry is 0, so a row in range always has a batch to step back to.
    const auto batch = std::upper_bound(m_firstRows.begin(), m_firstRows.end(), row) - 1;
    const size_t i = static_cast<size_t>(batch - m_firstRows.begin());
    return m_batches[i].at(row - *batch);
}

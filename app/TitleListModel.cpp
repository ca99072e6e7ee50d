#include "TitleListModel.h"

#include "Text.h"

#include <algorithm>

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
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
        return decodeForDisplay(rawTitleView(index.row()), m_charset);
    case RawTitleRole:
        return rawTitle(index.row());
    default:
        return {};
    }
}

void TitleListModel::appendTitles(TitleBatch titles)
{
    if (titles.isEmpty())
        return;
    const int count = static_cast<int>(titles.size());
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
    const auto batch = std::upper_bound(m_firstRows.begin(), m_firstRows.end(), row) - 1;
    const size_t i = static_cast<size_t>(batch - m_firstRows.begin());
    return m_batches[i].at(row - *batch);
}

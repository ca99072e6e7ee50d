#include "TitleListModel.h"

#include "Text.h"

int TitleListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_ends.size());
}

QVariant TitleListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
        return decodeGbk(rawTitle(index.row()));
    case RawTitleRole:
        return rawTitle(index.row());
    default:
        return {};
    }
}

void TitleListModel::appendTitles(const QList<QByteArray> &titles)
{
    if (titles.isEmpty())
        return;
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(titles.size()) - 1);
    for (const QByteArray &title : titles) {
        m_bytes.append(title);
        m_ends.push_back(m_bytes.size());
    }
    endInsertRows();
}

QByteArray TitleListModel::rawTitle(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const qsizetype begin = row == 0 ? 0 : m_ends[row - 1];
    return m_bytes.sliced(begin, m_ends[row] - begin);
}

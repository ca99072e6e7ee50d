#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <vector>

// The titles of the catalogue, as the server sent them. A catalogue can hold a
// million titles, so the bytes sit in one buffer and are decoded only when a row is
// shown. Each row keeps its exact bytes for the lookup (RawTitleRole).
class TitleListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { RawTitleRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void appendTitles(const QList<QByteArray> &titles);
    QByteArray rawTitle(int row) const;

private:
    QByteArray m_bytes;
    // Row r spans m_bytes[m_ends[r - 1] .. m_ends[r]).
    std::vector<qsizetype> m_ends;
};

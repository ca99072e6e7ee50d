#pragma once

#include "CatalogueView.h"
#include "Settings.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <vector>

// The titles of the catalogue, as the server sent them. A catalogue can hold a
// million titles, so they stay in the packed batches the listing delivered and are
// decoded only when a row is shown. Each row keeps its exact bytes for the lookup
// (RawTitleRole).
class TitleListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { RawTitleRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The character set the titles come in, for showing them.
    void setCharset(Charset charset) { m_charset = charset; }
    void appendTitles(TitleBatch titles);
    // Every title goes: the catalogue is about to be listed again.
    void clear();
    QByteArray rawTitle(int row) const;
    // The same bytes, valid as long as the model.
    QByteArrayView rawTitleView(int row) const;

private:
    std::vector<TitleBatch> m_batches;
    std::vector<int> m_firstRows; // the row of each batch's first title
    int m_rows = 0;
    Charset m_charset = Charset::Gbk;
};

#pragma once

#include "CatalogueView.h"
#include "PlayerMemory.h"
#include "Settings.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <vector>

// The titles of the catalogue, as the server sent them. A catalogue can hold a
// million titles, so they stay in the packed batches the listing delivered and are
// decoded only when a row is shown. Each row keeps its exact bytes for the lookup
// (RawTitleRole).
//
// A row also says how far its title was watched, from the player's memory: read when
// the row is shown, so that a million titles cost nothing until they are.
class TitleListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        RawTitleRole = Qt::UserRole + 1,
        ProgressRole, // how far the title was watched, 0-1; none when not known
        FinishedRole, // true when it was watched to its end
    };

    // How a title's mark is said, for a tooltip or a screen reader; empty for none.
    static QString markText(const PlayerMemory::Title &title);

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The character set the titles come in, for showing them.
    void setCharset(Charset charset) { m_charset = charset; }
    // Where the marks come from; none without it. It must outlive the model.
    void setMemory(const PlayerMemory *memory) { m_memory = memory; }
    const PlayerMemory *memory() const { return m_memory; }
    // What the memory holds of the title at `row`.
    PlayerMemory::Title markOf(int row) const;
    void appendTitles(TitleBatch titles);
    // Every title goes: the catalogue is about to be listed again.
    void clear();
    QByteArray rawTitle(int row) const;
    // The same bytes, valid as long as the model.
    QByteArrayView rawTitleView(int row) const;
    // The batches as they were appended, the first at row 0.
    int batchCount() const { return static_cast<int>(m_batches.size()); }
    const TitleBatch &batch(int i) const { return m_batches[static_cast<size_t>(i)]; }

private:
    std::vector<TitleBatch> m_batches;
    std::vector<int> m_firstRows; // the row of each batch's first title
    int m_rows = 0;
    Charset m_charset = Charset::Gbk;
    const PlayerMemory *m_memory = nullptr;
};

#pragma once

#include <QStyledItemDelegate>

// Draws a title of the list with its mark: a thin bar under the name for how far it
// was watched, a tick at the row's end for a title watched to its end. Every row is as
// tall, with a mark or without, so the list still never measures its rows one by one.
class TitleDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // The bar's height, in the list's pixels.
    static constexpr int BarHeight = 3;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

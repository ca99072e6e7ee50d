#include "TitleDelegate.h"

#include "TitleListModel.h"

#include <QApplication>
#include <QPainter>

namespace {

// The tick of a finished title, and the space it takes at the row's end.
const QString Tick = QStringLiteral("✓");
constexpr int TickMargin = 4;

} // namespace

void TitleDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const bool selected = opt.state & QStyle::State_Selected;
    const QColor mark =
        opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Highlight);
    const bool finished = index.data(TitleListModel::FinishedRole).toBool();
    const int tickWidth = opt.fontMetrics.horizontalAdvance(Tick) + 2 * TickMargin;
    if (finished) {
        // The name gives way to the tick rather than run under it.
        opt.text = opt.fontMetrics.elidedText(opt.text, opt.textElideMode,
                                              std::max(0, opt.rect.width() - 2 * tickWidth));
    }
    const QWidget *view = option.widget;
    (view ? view->style() : QApplication::style())
        ->drawControl(QStyle::CE_ItemViewItem, &opt, painter, view);

    painter->save();
    const QVariant progress = index.data(TitleListModel::ProgressRole);
    if (progress.isValid()) {
        const QRect row = option.rect.adjusted(TickMargin, 0, -TickMargin, 0);
        const int width = std::max(1, static_cast<int>(row.width() * progress.toDouble()));
        painter->fillRect(QRect(row.left(), row.bottom() + 1 - BarHeight, width, BarHeight), mark);
    }
    if (finished) {
        painter->setPen(mark);
        painter->drawText(option.rect.adjusted(0, 0, -TickMargin, 0),
                          Qt::AlignRight | Qt::AlignVCenter, Tick);
    }
    painter->restore();
}

QSize TitleDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Room for the bar under the name, in every row alike. An even height keeps every
    // row on whole device pixels at a scale of 1.5 too, where an odd one would put every
    // other row half a pixel off, its text blurred.
    QSize size = QStyledItemDelegate::sizeHint(option, index) + QSize(0, BarHeight);
    size.rheight() += size.height() % 2;
    return size;
}

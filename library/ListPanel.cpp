#include "ListPanel.h"

#include "TitleDelegate.h"
#include "TitleFilter.h"
#include "TitleListModel.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>

ListPanel::ListPanel(Charset charset, QAction *continueWatching, QWidget *parent)
    : QWidget(parent), m_titles(new TitleListModel(this)),
      m_shown(new TitleFilterModel(m_titles, this)), m_list(new QListView(this)),
      m_search(new QLineEdit(this)), m_continueWatching(continueWatching)
{
    m_titles->setCharset(charset);
    m_shown->setCharset(charset);
    // Scripts and tests find the list and the field by these names.
    m_list->setObjectName(QStringLiteral("列表框1"));
    m_list->setAccessibleName(QStringLiteral("影片列表"));
    // Every row is one line of text: knowing that, the view never measures a million
    // rows one by one.
    m_list->setUniformItemSizes(true);
    // Rows arrive many times a second during a listing: lay them out a slice at a
    // time, and scroll by pixels, which spares the view a pass over every row.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(20000);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setModel(m_shown);
    m_list->setItemDelegate(new TitleDelegate(m_list));
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);

    // In the list's menu, and its key anywhere in the window.
    m_list->addAction(m_continueWatching);

    m_search->setObjectName(QStringLiteral("搜索"));
    m_search->setAccessibleName(QStringLiteral("搜索片名"));
    m_search->setPlaceholderText(QStringLiteral("搜索片名"));
    m_search->hide();
    m_search->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_search);
    layout->addWidget(m_list, 1);

    connect(m_search, &QLineEdit::textChanged, this, &ListPanel::onSearchTextChanged);
    connect(m_search, &QLineEdit::returnPressed, this, &ListPanel::onEnter);
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                // Chosen meanwhile, it is not taken back by the refresh.
                if (current.isValid())
                    m_chosen.follow(m_shown->titleRow(current.row()), m_titles);
            });
    connect(m_shown, &TitleFilterModel::matched, this, &ListPanel::keepSelection);
}

void ListPanel::setMemory(const PlayerMemory *memory)
{
    m_memory = memory;
    m_titles->setMemory(memory);
    marksChanged();
}

void ListPanel::marksChanged()
{
    m_shown->marksChanged();
}

void ListPanel::showInProgressOnly(bool on)
{
    m_shown->setInProgressOnly(on && m_memory,
                               m_memory && on ? m_memory->inProgress() : std::vector<QByteArray>());
    keepSelection();
}

void ListPanel::activate(const QModelIndex &index)
{
    m_list->setCurrentIndex(index);
    play(m_shown->titleRow(m_list->currentIndex().row()));
}

void ListPanel::activateTitle(int titleRow)
{
    const int row = m_shown->rowOfTitle(titleRow);
    if (row >= 0)
        return activate(m_shown->index(row));
    if (titleRow < 0 || titleRow >= m_titles->rowCount())
        return;
    m_chosen.follow(titleRow, m_titles);
    play(titleRow);
}

void ListPanel::play(int titleRow)
{
    m_current.follow(titleRow, m_titles);
    Q_EMIT titleActivated(m_current.bytes);
}

void ListPanel::Followed::follow(int titleRow, const TitleListModel *titles)
{
    row = titleRow;
    bytes = titles->rawTitle(titleRow);
}

bool ListPanel::Followed::findIn(const TitleBatch &batch, int first)
{
    if (row >= 0 || bytes.isNull())
        return false;
    for (qsizetype i = 0; i < batch.size(); ++i)
        if (batch.at(i) == bytes) {
            row = first + static_cast<int>(i);
            return true;
        }
    return false;
}

void ListPanel::onEnter()
{
    if (m_list->currentIndex().isValid())
        activate(m_list->currentIndex());
}

void ListPanel::openSearch(const QString &text)
{
    // Its icon comes from the style's look-up in the desktop's icon theme, which would
    // hold up the window's first frame: the button is made when the field first opens.
    m_search->setClearButtonEnabled(true);
    m_search->show();
    if (!text.isEmpty())
        m_search->setText(m_search->text() + text);
    m_search->setFocus();
}

void ListPanel::closeSearch()
{
    m_search->clear();
    m_search->hide();
    m_list->setFocus();
}

void ListPanel::onSearchTextChanged(const QString &text)
{
    m_shown->setFilterText(text);
    keepSelection();
}

void ListPanel::keepSelection()
{
    if (m_list->currentIndex().isValid())
        return;
    const int row = m_shown->rowOfTitle(m_chosen.row);
    if (row >= 0) {
        m_list->setCurrentIndex(m_shown->index(row));
        m_list->scrollTo(m_list->currentIndex(), QAbstractItemView::PositionAtCenter);
    } else if (m_shown->isFiltering() && m_shown->rowCount() > 0 && m_shown->isMatched()) {
        m_list->setCurrentIndex(m_shown->index(0));
    }
}

void ListPanel::beginTitles()
{
    // Known by their bytes alone until the listing brings them again.
    m_chosen.row = -1;
    m_current.row = -1;
    m_titles->clear();
    // As at the start: no title is current until one is picked (or found again), or
    // the list would make its first one current as it takes the focus.
    m_list->setCurrentIndex({});
}

void ListPanel::appendTitles(TitleBatch titles)
{
    const int first = m_titles->rowCount();
    const bool chosen = m_chosen.findIn(titles, first);
    m_current.findIn(titles, first);
    m_titles->appendTitles(std::move(titles));
    if (chosen)
        keepSelection();
}

void ListPanel::endTitles()
{
    // Listed to the end without it, the title selected is gone.
    if (m_chosen.row < 0)
        m_chosen = {};
}

bool ListPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::MouseButtonPress)
            Q_EMIT aboutToChoose();
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    Q_EMIT aboutToChoose();
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == m_list) {
        if (enter) {
            onEnter();
            return true;
        }
        if (key->key() == Qt::Key_Escape && m_continueWatching->isChecked()) {
            m_continueWatching->setChecked(false);
            return true;
        }
        // A character typed on the list starts a search with it.
        const QString text = key->text();
        if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
            !text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace()) {
            openSearch(text);
            return true;
        }
    } else if (watched == m_search) {
        switch (key->key()) {
        case Qt::Key_Escape:
            closeSearch();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // The field keeps the keyboard; the list moves.
            QCoreApplication::sendEvent(m_list, event);
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

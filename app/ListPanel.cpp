#include "ListPanel.h"

#include "PlayerActions.h"
#include "TitleDelegate.h"
#include "TitleFilter.h"
#include "TitleListModel.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>

ListPanel::ListPanel(Charset charset, QWidget *parent)
    : QWidget(parent), m_titles(new TitleListModel(this)),
      m_shown(new TitleFilterModel(m_titles, this)), m_list(new QListView(this)),
      m_search(new QLineEdit(this)),
      m_continueWatching(new QAction(QStringLiteral("继续观看"), this))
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

    m_continueWatching->setCheckable(true);
    m_continueWatching->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    m_continueWatching->setToolTip(
        PlayerActions::withKey(m_continueWatching->text(),
                               m_continueWatching->shortcut().toString(QKeySequence::NativeText)));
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

    connect(m_list, &QListView::doubleClicked, this, &ListPanel::activate);
    connect(m_search, &QLineEdit::textChanged, this, &ListPanel::onSearchTextChanged);
    connect(m_search, &QLineEdit::returnPressed, this, &ListPanel::onEnter);
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (!current.isValid())
                    return;
                m_chosenRow = m_shown->titleRow(current.row());
                // Chosen meanwhile, it is not taken back by the refresh.
                m_awaited = {};
            });
    connect(m_shown, &TitleFilterModel::matched, this, &ListPanel::keepSelection);
    connect(m_continueWatching, &QAction::toggled, this, &ListPanel::showInProgressOnly);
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

QByteArray ListPanel::selectedTitle() const
{
    return m_titles->rawTitle(m_shown->titleRow(m_list->currentIndex().row()));
}

void ListPanel::activate(const QModelIndex &index)
{
    m_list->setCurrentIndex(index);
    Q_EMIT titleActivated(selectedTitle());
}

void ListPanel::activateTitle(int titleRow)
{
    const int row = m_shown->rowOfTitle(titleRow);
    if (row >= 0)
        return activate(m_shown->index(row));
    if (titleRow < 0 || titleRow >= m_titles->rowCount())
        return;
    m_chosenRow = titleRow;
    Q_EMIT titleActivated(m_titles->rawTitle(titleRow));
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
    const int row = m_shown->rowOfTitle(m_chosenRow);
    if (row >= 0) {
        m_list->setCurrentIndex(m_shown->index(row));
        m_list->scrollTo(m_list->currentIndex(), QAbstractItemView::PositionAtCenter);
    } else if (m_shown->isFiltering() && m_shown->rowCount() > 0 && m_shown->isMatched()) {
        m_list->setCurrentIndex(m_shown->index(0));
    }
}

void ListPanel::beginTitles()
{
    if (m_chosenRow >= 0)
        m_awaited = m_titles->rawTitle(m_chosenRow);
    m_chosenRow = -1;
    m_titles->clear();
    // As at the start: no title is current until one is picked (or found again), or
    // the list would make its first one current as it takes the focus.
    m_list->setCurrentIndex({});
}

void ListPanel::appendTitles(TitleBatch titles)
{
    int found = -1;
    if (!m_awaited.isNull()) {
        for (qsizetype i = 0; i < titles.size() && found < 0; ++i)
            if (titles.at(i) == m_awaited)
                found = m_titles->rowCount() + static_cast<int>(i);
    }
    m_titles->appendTitles(std::move(titles));
    if (found >= 0) {
        m_awaited = {};
        m_chosenRow = found;
        keepSelection();
    }
}

void ListPanel::endTitles()
{
    m_awaited = {};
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

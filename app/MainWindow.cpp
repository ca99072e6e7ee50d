#include "MainWindow.h"

#include "Catalogue.h"
#include "Mpris.h"
#include "PlayerActions.h"
#include "Skin.h"
#include "TitleFilter.h"
#include "TitleListModel.h"
#include "VideoPlayer.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>

namespace {

constexpr QRect PlayerRect(0, 0, 800, 600);
constexpr QRect ListRect(801, 0, 176, 600);
constexpr QSize ClientSize(977, 600);
// The search field, over the top of the list while it is open.
constexpr int SearchHeight = 26;

// The program's icon, rendered at build time from its SVG (app/data) in each size the
// desktop asks for.
QIcon programIcon()
{
    QIcon icon;
    for (const QFileInfo &file : QDir(QStringLiteral(":/icon")).entryInfoList(QDir::Files))
        icon.addFile(file.filePath());
    return icon;
}

} // namespace

MainWindow::MainWindow(CatalogueSettings catalogue, PlayerSettings player, QWidget *parent)
    : QWidget(parent), m_catalogue(std::make_unique<Catalogue>(std::move(catalogue), *this))
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Vormila在线视频"));
    setWindowIcon(programIcon());
    // The skin paints window backgrounds; a plain QWidget subclass does not by itself.
    setAttribute(Qt::WA_StyledBackground);
    // The controls keep their places; the window is not resized by hand (full
    // screen aside).
    setFixedSize(ClientSize);
    move(50, 50);

    m_player = new VideoPlayer(this);
    m_player->setObjectName(QStringLiteral("播放器1"));
    m_player->setGeometry(PlayerRect);
    m_player->setMaxBitrate(player.maxBitrate);

    m_titles = new TitleListModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("列表框1"));
    m_list->setAccessibleName(QStringLiteral("影片列表"));
    m_list->setGeometry(ListRect);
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
    m_shown = new TitleFilterModel(m_titles, this);
    m_list->setModel(m_shown);
    // The list's keys are the program's: Enter plays, typing searches.
    m_list->installEventFilter(this);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("搜索"));
    m_search->setAccessibleName(QStringLiteral("搜索片名"));
    m_search->setPlaceholderText(QStringLiteral("搜索片名"));
    m_search->setClearButtonEnabled(true);
    m_search->setGeometry(ListRect.x(), 0, ListRect.width(), SearchHeight);
    m_search->hide();
    m_search->installEventFilter(this);

    // The list has the keyboard from the start; Tab goes on to the player.
    setTabOrder(m_list, m_player);
    m_list->setFocus();
    // No title is current until the user picks one. Otherwise the list makes its first
    // row current when it takes the focus with titles in it, and the first Down goes to
    // the second: the titles often come before the window is given the focus.
    m_list->setCurrentIndex({});

    wireEvents();
    new Mpris(this, m_player->playback(),
              m_player->actions()->action(PlayerActions::Command::FullScreen));
}

MainWindow::~MainWindow() = default;

void MainWindow::wireEvents()
{
    connect(m_list, &QListView::doubleClicked, this, &MainWindow::onListDoubleClick);
    // A lookup that found no address leaves the player as it was.
    connect(m_catalogue.get(), &Catalogue::lookupFinished, m_player, &VideoPlayer::cancelOpening);
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this,
            [this] { onSearchRequested(); });
    connect(m_search, &QLineEdit::textChanged, this, &MainWindow::onSearchTextChanged);
    connect(m_search, &QLineEdit::returnPressed, this, &MainWindow::onListEnter);
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    m_chosenTitle = m_shown->titleRow(current.row());
            });
    connect(m_shown, &TitleFilterModel::matched, this, &MainWindow::keepSelection);
    connect(m_player, &VideoPlayer::doubleClicked, this, &MainWindow::onPlayerDoubleClick);
    connect(m_player, &VideoPlayer::fullScreenChanged, this, &MainWindow::applyFullScreen);
}

void MainWindow::onWindowCreated()
{
    deploySkin(QCoreApplication::applicationDirPath());
    m_catalogue->loadCatalogue();
}

void MainWindow::onListDoubleClick(const QModelIndex &index)
{
    m_list->setCurrentIndex(index);
    // The title as it is now: the selection may move before its address comes.
    m_lookedUp = selectedTitle();
    m_player->beginOpening();
    m_catalogue->playSelectedMovie();
}

void MainWindow::onListEnter()
{
    if (m_list->currentIndex().isValid())
        onListDoubleClick(m_list->currentIndex());
}

void MainWindow::onSearchRequested(const QString &text)
{
    if (!m_searchOpen) {
        m_searchOpen = true;
        m_search->show();
        m_list->setGeometry(ListRect.adjusted(0, SearchHeight, 0, 0));
    }
    if (!text.isEmpty())
        m_search->setText(m_search->text() + text);
    m_search->setFocus();
}

void MainWindow::onSearchTextChanged(const QString &text)
{
    m_shown->setFilterText(text);
    keepSelection();
}

// The title last selected stays selected while it is shown; when it is not, the
// first match is, for Enter to play.
void MainWindow::keepSelection()
{
    if (m_list->currentIndex().isValid())
        return;
    const int row = m_shown->rowOfTitle(m_chosenTitle);
    if (row >= 0) {
        m_list->setCurrentIndex(m_shown->index(row));
        m_list->scrollTo(m_list->currentIndex(), QAbstractItemView::PositionAtCenter);
    } else if (m_shown->isFiltering() && m_shown->rowCount() > 0 && m_shown->isMatched()) {
        m_list->setCurrentIndex(m_shown->index(0));
    }
}

void MainWindow::onSearchClosed()
{
    m_search->clear();
    m_search->hide();
    m_searchOpen = false;
    m_list->setGeometry(ListRect);
    m_list->setFocus();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == m_list) {
        if (enter) {
            onListEnter();
            return true;
        }
        // A character typed on the list starts a search with it.
        const QString text = key->text();
        if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
            !text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace()) {
            onSearchRequested(text);
            return true;
        }
    } else if (watched == m_search) {
        switch (key->key()) {
        case Qt::Key_Escape:
            onSearchClosed();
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

void MainWindow::onPlayerDoubleClick(int, int, int, int)
{
    m_player->actions()->action(PlayerActions::Command::FullScreen)->trigger();
}

// Full screen is the window's: the player is never reparented (its GL surface would
// be re-created and the video would go black), it just covers the whole window.
void MainWindow::applyFullScreen(bool fullScreen)
{
    if (fullScreen) {
        if (isFullScreen())
            return;
        m_windowedGeometry = geometry();
        m_list->hide();
        m_search->setVisible(false);
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        showFullScreen();
    } else {
        // The window may have left full screen already, by the window manager's
        // doing: the rest of the way back is still ours.
        if (isFullScreen())
            showNormal();
        setFixedSize(ClientSize);
        if (m_windowedGeometry.isValid())
            setGeometry(m_windowedGeometry);
        m_list->show();
        m_search->setVisible(m_searchOpen);
    }
    placeControls();
}

void MainWindow::placeControls()
{
    m_player->setGeometry(m_player->isFullScreen() ? rect() : PlayerRect);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeControls();
}

void MainWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Full screen left some other way (the window manager's own key, say): the
    // player's property must follow, as it is the one record of the mode.
    if (event->type() == QEvent::WindowStateChange && !isFullScreen() && m_player->isFullScreen())
        m_player->setFullScreen(false);
}

void MainWindow::appendTitles(TitleBatch titles)
{
    m_titles->appendTitles(std::move(titles));
}

void MainWindow::showStatus(const QString &text)
{
    m_player->setNotice(text);
}

QByteArray MainWindow::selectedTitle() const
{
    return m_titles->rawTitle(m_shown->titleRow(m_list->currentIndex().row()));
}

void MainWindow::play(const QString &address, const QString &title)
{
    // The address before the caption, as a user would see them change. The caption
    // changes even when the address cannot be played: it names what was asked for.
    m_player->setUrl(address, m_lookedUp, title);
    setWindowTitle(QStringLiteral("Vormila视频播放器 - ") + title);
}

void MainWindow::showError(CatalogueError error)
{
    // On the heap: the window may be destroyed while the box runs its event loop,
    // and takes the box with it.
    const QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Critical, QString(),
                                                      errorMessage(error), QMessageBox::Ok, this);
    box->exec();
    delete box.get();
}

void MainWindow::openWebPage(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A closed window takes nothing more from the catalogue.
    m_catalogue->cancel();
    QWidget::closeEvent(event);
}

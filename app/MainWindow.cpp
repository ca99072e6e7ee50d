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
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QResizeEvent>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// The window as it first opens: the 800×600 player, a one-pixel gap, the 176-pixel list.
constexpr QSize PlayerSize(800, 600);
constexpr int ListWidth = 176;
constexpr int Gap = 1;
// Smaller, the control bar no longer fits beside the video, or the list shows nothing.
constexpr QSize PlayerMinimum(480, 300);
constexpr int ListMinimum = 120;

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
    : QWidget(parent), m_charset(catalogue.charset),
      m_catalogue(std::make_unique<Catalogue>(std::move(catalogue), *this))
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Vormila在线视频"));
    setWindowIcon(programIcon());
    // The skin paints window backgrounds; a plain QWidget subclass does not by itself.
    setAttribute(Qt::WA_StyledBackground);

    // The video takes what the window gains; the list keeps its width unless the
    // divider is dragged. A one-pixel divider is still easy to take: Qt widens what
    // the mouse can grab of it beyond what it paints.
    m_divider = new QSplitter(Qt::Horizontal, this);
    m_divider->setObjectName(QStringLiteral("divider"));
    m_divider->setHandleWidth(Gap);
    m_divider->setChildrenCollapsible(false);

    // The player is made in its place for good: reparented, its video surface would
    // be made anew and the picture would go black.
    m_player = new VideoPlayer(m_divider);
    // Scripts and tests find the list and the player by these names.
    m_player->setObjectName(QStringLiteral("播放器1"));
    m_player->setMinimumSize(PlayerMinimum);
    m_player->setMaxBitrate(player.maxBitrate);

    m_listPanel = new QWidget(m_divider);
    m_listPanel->setMinimumWidth(ListMinimum);
    m_titles = new TitleListModel(this);
    m_titles->setCharset(m_charset);
    m_list = new QListView(m_listPanel);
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
    m_shown = new TitleFilterModel(m_titles, this);
    m_shown->setCharset(m_charset);
    m_list->setModel(m_shown);
    // The list's keys are the program's: Enter plays, typing searches.
    m_list->installEventFilter(this);

    m_search = new QLineEdit(m_listPanel);
    m_search->setObjectName(QStringLiteral("搜索"));
    m_search->setAccessibleName(QStringLiteral("搜索片名"));
    m_search->setPlaceholderText(QStringLiteral("搜索片名"));
    m_search->setClearButtonEnabled(true);
    m_search->hide();
    m_search->installEventFilter(this);

    auto *panel = new QVBoxLayout(m_listPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(0);
    panel->addWidget(m_search);
    panel->addWidget(m_list, 1);
    m_divider->addWidget(m_player);
    m_divider->addWidget(m_listPanel);
    m_divider->setStretchFactor(0, 1);
    m_divider->setStretchFactor(1, 0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_divider);

    // The refresh, F5 anywhere in the window and in the list's own menu.
    m_refresh = new QAction(QStringLiteral("刷新片单"), this);
    m_refresh->setShortcut(QKeySequence(Qt::Key_F5));
    m_refresh->setToolTip(QStringLiteral("刷新片单（F5）"));
    addAction(m_refresh);
    m_list->addAction(m_refresh);
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);

    restorePlacement();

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

// Where the window was when it last closed, inside the screens there are now; at first,
// at 50, 50 and the size the window has always had.
void MainWindow::restorePlacement()
{
    move(50, 50);
    resize(PlayerSize.width() + Gap + ListWidth, PlayerSize.height());
    m_divider->setSizes({PlayerSize.width(), ListWidth});
    const WindowMemory::Placement placement = m_memory.read();
    if (!placement.geometry.isEmpty())
        restoreGeometry(placement.geometry);
    if (!placement.divider.isEmpty())
        m_divider->restoreState(placement.divider);
}

void MainWindow::savePlacement()
{
    // In full screen: the window as it was before, and as it will be again.
    if (isFullScreen())
        m_memory.write({m_beforeFullScreen, m_dividerBeforeFullScreen});
    else
        m_memory.write({saveGeometry(), m_divider->saveState()});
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
                if (!current.isValid())
                    return;
                m_chosenTitle = m_shown->titleRow(current.row());
                // Chosen meanwhile, it is not taken back by the refresh.
                m_reselect = {};
            });
    connect(m_shown, &TitleFilterModel::matched, this, &MainWindow::keepSelection);
    connect(m_player, &VideoPlayer::doubleClicked, this, &MainWindow::onPlayerDoubleClick);
    connect(m_player, &VideoPlayer::fullScreenChanged, this, &MainWindow::applyFullScreen);
    connect(m_refresh, &QAction::triggered, this, &MainWindow::onRefresh);
    // Listed to the end without it: the title selected before is gone.
    connect(m_catalogue.get(), &Catalogue::listingFinished, this, [this] { m_reselect = {}; });
    // A listing that failed is tried again with F5 (the error boxes said why).
    connect(m_catalogue.get(), &Catalogue::listingFailed, this,
            [this] { m_player->setNotice(QStringLiteral("片单读取失败，按 F5 重试")); });
}

void MainWindow::onWindowCreated()
{
    deploySkin(QCoreApplication::applicationDirPath());
    m_catalogue->loadCatalogue();
}

void MainWindow::onRefresh()
{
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
// be re-created and the video would go black), the list steps aside and the player
// takes the whole window. Back from it, the window is as it was: its size and place,
// maximized or not, and the divider.
void MainWindow::applyFullScreen(bool fullScreen)
{
    if (fullScreen) {
        m_beforeFullScreen = saveGeometry();
        m_dividerBeforeFullScreen = m_divider->saveState();
        m_stateBefore = windowState() & ~Qt::WindowActive;
        m_windowedGeometry = geometry();
        m_leavingFullScreen = false;
        m_listPanel->hide();
        showFullScreen();
        return;
    }
    // The window may have left full screen already, by the window manager's doing:
    // the rest of the way back is still ours. Back to the state it had: maximized or
    // not (some window managers, evilwm among them, call maximized full screen too).
    const Qt::WindowStates active = windowState() & Qt::WindowActive;
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // Out of full screen first; the rest once the compositor has answered (in
        // resizeEvent). Asked for at once, maximized comes before leaving full screen,
        // which Weston answers with a maximized state of no size, then ends the program
        // for keeping a size of its own. And a size set before the compositor answers
        // is taken with the frame full screen took away (Qt 6.4 then shrinks the window
        // by its frame): it is set again once the frame is back.
        m_leavingFullScreen = true;
        setWindowState(active);
    } else {
        setWindowState(m_stateBefore | active);
        if (!(m_stateBefore & (Qt::WindowMaximized | Qt::WindowFullScreen)) &&
            m_windowedGeometry.isValid())
            setGeometry(m_windowedGeometry);
    }
    m_listPanel->show();
    m_divider->restoreState(m_dividerBeforeFullScreen);
}

void MainWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Full screen left some other way (the window manager's own key, say): the
    // player's property must follow, as it is the one record of the mode.
    if (event->type() == QEvent::WindowStateChange && !isFullScreen() && m_player->isFullScreen())
        m_player->setFullScreen(false);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The compositor took the window out of full screen (the platform resized it): the
    // rest of the way back to the state it had.
    if (m_leavingFullScreen && event->spontaneous() && !isFullScreen()) {
        m_leavingFullScreen = false;
        if (m_stateBefore & Qt::WindowMaximized)
            setWindowState(m_stateBefore | (windowState() & Qt::WindowActive));
        else if (m_windowedGeometry.isValid())
            resize(m_windowedGeometry.size());
    }
}

void MainWindow::beginTitles()
{
    // The title selected stays selected if it is listed again (by its bytes).
    if (m_chosenTitle >= 0)
        m_reselect = m_titles->rawTitle(m_chosenTitle);
    m_chosenTitle = -1;
    m_titles->clear();
    // As at the start: no title is current until one is picked (or found again), or
    // the list would make its first one current as it takes the focus.
    m_list->setCurrentIndex({});
}

void MainWindow::appendTitles(TitleBatch titles)
{
    int found = -1;
    if (!m_reselect.isNull()) {
        for (qsizetype i = 0; i < titles.size() && found < 0; ++i)
            if (titles.at(i) == m_reselect)
                found = m_titles->rowCount() + static_cast<int>(i);
    }
    m_titles->appendTitles(std::move(titles));
    if (found >= 0) {
        m_reselect = {};
        m_chosenTitle = found;
        keepSelection();
    }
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
    savePlacement();
    QWidget::closeEvent(event);
}

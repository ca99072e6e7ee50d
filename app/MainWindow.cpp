#include "MainWindow.h"

#include "AfterFirstFrame.h"
#include "Catalogue.h"
#include "FullScreenKeeper.h"
#include "ListPanel.h"
#include "MediaControls.h"
#include "PlaySequence.h"
#include "PlayerActions.h"
#include "Product.h"
#include "Skin.h"
#include "StatusBoard.h"
#include "TitleFilter.h"
#include "TitleListModel.h"
#include "VideoPlayer.h"
#include "WindowActions.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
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

} // namespace

MainWindow::MainWindow(CatalogueSettings catalogue, PlayerSettings player, QWidget *parent)
    : QWidget(parent), m_catalogue(std::make_unique<Catalogue>(catalogue, *this))
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(Product::WindowTitle);
    new AfterFirstFrame(this);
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
    m_player = new VideoPlayer(m_divider, player);
    // Scripts and tests find the player by this name.
    m_player->setObjectName(QStringLiteral("播放器1"));
    m_player->setMinimumSize(PlayerMinimum);

    m_actions = new WindowActions(this);
    using W = WindowActions::Command;
    QAction *continueWatching = m_actions->action(W::ContinueWatching);
    m_listPanel = new ListPanel(catalogue.charset, continueWatching, m_divider);
    m_listPanel->setMinimumWidth(ListMinimum);
    m_divider->addWidget(m_player);
    m_divider->addWidget(m_listPanel);
    m_divider->setStretchFactor(0, 1);
    m_divider->setStretchFactor(1, 0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_divider);

    // The refresh, F5 anywhere in the window and in the list's own menu; Esc cancels the
    // countdown anywhere in the window.
    addAction(m_actions->action(W::Refresh));
    addAction(m_actions->action(W::CancelCountdown));
    QListView *list = m_listPanel->list();
    list->insertAction(continueWatching, m_actions->action(W::Refresh));
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The marks: how far each title was watched, as the player remembers it.
    m_listPanel->setMemory(&m_player->memory());
    m_sequence = new PlaySequence(m_listPanel, m_player->playback(), this);

    QAction *fullScreen = m_player->actions()->action(PlayerActions::Command::FullScreen);
    m_fullScreen = new FullScreenKeeper(this, fullScreen, m_divider, m_listPanel);
    m_mediaControls = MediaControls::create(this, m_player->playback(), fullScreen, m_sequence);
    restorePlacement();

    // The list has the keyboard from the start; Tab goes on to the player.
    setTabOrder(list, m_player);
    list->setFocus();
    // No title is current until the user picks one. Otherwise the list makes its first
    // row current when it takes the focus with titles in it, and the first Down goes to
    // the second: the titles often come before the window is given the focus.
    list->setCurrentIndex({});

    wireEvents();
}

MainWindow::~MainWindow() = default;

void MainWindow::wireEvents()
{
    Playback *playback = m_player->playback();
    PlayerActions *actions = m_player->actions();
    using C = PlayerActions::Command;
    // The play sequence hears of the title activated before its lookup begins.
    connect(m_listPanel, &ListPanel::titleActivated, m_sequence, &PlaySequence::onTitleActivated);
    connect(m_listPanel, &ListPanel::titleActivated, this, &MainWindow::onTitleActivated);
    // The engine starts as the user reaches for a title, so that its start overlaps the
    // lookup; at rest nothing of it is loaded. The lookup's connection begins then too.
    connect(m_listPanel, &ListPanel::aboutToChoose, m_player, &VideoPlayer::prepare);
    connect(m_listPanel, &ListPanel::aboutToChoose, m_catalogue.get(), &Catalogue::prepareLookup);
    // A lookup that found no address leaves the player as it was.
    connect(m_catalogue.get(), &Catalogue::lookupFinished, m_player, &VideoPlayer::cancelOpening);
    connect(m_catalogue.get(), &Catalogue::lookupFinished, m_sequence,
            &PlaySequence::lookupFinished);
    connect(m_player, &VideoPlayer::titlesChanged, m_listPanel, &ListPanel::marksChanged);
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this,
            [this] { onSearchRequested(); });
    connect(m_player, &VideoPlayer::doubleClicked, this, &MainWindow::onPlayerDoubleClick);
    using W = WindowActions::Command;
    connect(m_actions->action(W::Refresh), &QAction::triggered, this, &MainWindow::onRefresh);
    connect(m_actions->action(W::ContinueWatching), &QAction::toggled, m_listPanel,
            &ListPanel::showInProgressOnly);
    connect(m_listPanel->list(), &QListView::doubleClicked, this, &MainWindow::onListDoubleClick);
    connect(m_catalogue.get(), &Catalogue::listingFinished, m_listPanel, &ListPanel::endTitles);
    // A listing that failed is tried again with F5 (the error boxes said why).
    connect(m_catalogue.get(), &Catalogue::listingFailed, this,
            [this] { showStatus({CatalogueStatus::Kind::Failed}); });

    // What plays next: it reads the list and the playback, and asks for what it wants.
    connect(playback, &Playback::phaseChanged, m_sequence, &PlaySequence::onPhase);
    connect(playback, &Playback::playModeChanged, m_sequence, &PlaySequence::onPlayModeChanged);
    connect(m_listPanel->shown(), &QAbstractItemModel::rowsInserted, m_sequence,
            &PlaySequence::changed);
    connect(m_listPanel->shown(), &QAbstractItemModel::modelReset, m_sequence,
            &PlaySequence::changed);
    connect(m_listPanel->titles(), &QAbstractItemModel::modelReset, m_sequence,
            &PlaySequence::onListed);
    connect(m_player, &VideoPlayer::clicked, m_sequence, &PlaySequence::cancel);
    QAction *cancelCountdown = m_actions->action(W::CancelCountdown);
    connect(cancelCountdown, &QAction::triggered, m_sequence, &PlaySequence::cancel);
    connect(actions->action(C::NextTitle), &QAction::triggered, m_sequence, &PlaySequence::next);
    connect(actions->action(C::PreviousTitle), &QAction::triggered, m_sequence,
            &PlaySequence::previous);
    connect(m_sequence, &PlaySequence::playRequested, m_listPanel, &ListPanel::activateTitle);
    connect(m_sequence, &PlaySequence::upNextChanged, m_player, &VideoPlayer::setUpNext);
    connect(m_sequence, &PlaySequence::noticeChanged, m_player->statusBoard(),
            &StatusBoard::setSequence);
    connect(m_sequence, &PlaySequence::countingDownChanged, cancelCountdown, &QAction::setEnabled);
    connect(m_sequence, &PlaySequence::changed, this, [this, actions] {
        actions->action(C::NextTitle)->setEnabled(m_sequence->canGoNext());
        actions->action(C::PreviousTitle)->setEnabled(m_sequence->canGoPrevious());
    });
    connect(m_sequence, &PlaySequence::changed, m_mediaControls, &MediaControls::onSequenceChanged);
    Q_EMIT m_sequence->changed();

    QAction *fullScreen = actions->action(C::FullScreen);
    connect(fullScreen, &QAction::toggled, m_fullScreen, &FullScreenKeeper::apply);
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
        m_memory.write({m_fullScreen->geometryBefore(), m_fullScreen->dividerBefore()});
    else
        m_memory.write({saveGeometry(), m_divider->saveState()});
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
    m_listPanel->activate(index);
}

void MainWindow::onTitleActivated(const QByteArray &title)
{
    m_player->beginOpening();
    m_catalogue->playSelectedMovie(title);
}

void MainWindow::onSearchRequested(const QString &text)
{
    m_listPanel->openSearch(text);
}

void MainWindow::onPlayerDoubleClick()
{
    m_player->actions()->action(PlayerActions::Command::FullScreen)->trigger();
}

void MainWindow::beginTitles()
{
    m_listPanel->beginTitles();
}

void MainWindow::appendTitles(TitleBatch titles)
{
    m_listPanel->appendTitles(std::move(titles));
}

void MainWindow::warnExposedPassword(const QString &path)
{
    m_player->statusBoard()->setExposedSettings(path);
}

void MainWindow::showStatus(CatalogueStatus status)
{
    m_player->statusBoard()->setCatalogue(status);
}

void MainWindow::play(const QString &address, const QString &title, const QByteArray &entry)
{
    // The address before the caption, as a user would see them change. The caption
    // changes even when the address cannot be played: it names what was asked for.
    m_player->setUrl(address, entry, title);
    setWindowTitle(Product::PlayerName + QStringLiteral(" - ") + title);
}

void MainWindow::showError(CatalogueError error)
{
    // Titles that follow one another go no further than the box.
    m_sequence->stop();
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

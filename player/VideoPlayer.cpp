#include "VideoPlayer.h"

#include "ControlBar.h"
#include "PlayerActions.h"
#include "PlayerMenu.h"
#include "ResumeKeeper.h"
#include "ScreenSaverInhibitor.h"
#include "Screenshots.h"
#include "SeekPreview.h"
#include "StatusBoard.h"
#include "StatusLine.h"
#include "VideoSurface.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// In full screen the controls step aside for the picture this long after the mouse
// last moved.
constexpr int HideBarMs = 2500;
// How long the player's own word (a screenshot saved) stays in the status line.
constexpr int MessageMs = 6000;

} // namespace

VideoPlayer::VideoPlayer(QWidget *parent, const PlayerSettings &settings)
    : QWidget(parent),
      m_playback(new Playback(PlayerEngine::create(settings.engine, nullptr), this)),
      m_actions(new PlayerActions(m_playback, this)),
      m_surface(new VideoSurface(m_playback->engine(), this)), m_view(m_surface->view()),
      m_bar(new ControlBar(m_playback, m_actions, this)),
      m_inhibitor(new ScreenSaverInhibitor(this)), m_hideBar(new QTimer(this)),
      m_pendingMenu(new QTimer(this)), m_board(new StatusBoard(this)),
      m_messageShown(new QTimer(this)), m_preview(new SeekPreview(
                                            m_playback, m_bar->seekBar(),
                                            [engine = settings.engine](QObject *parent) {
                                                return PlayerEngine::createPreview(engine, parent);
                                            },
                                            this)),
      m_screenshots(new ScreenshotWriter(this)), m_infoTick(new QTimer(this))
{
    setAccessibleName(QStringLiteral("播放器"));
    // Tab reaches the player from the list, and its keys work from then on.
    setFocusPolicy(Qt::StrongFocus);
    m_surface->setAccessibleName(QStringLiteral("视频"));
    // A click on the video gives it the keyboard; its keys go on to the player.
    m_surface->setFocusPolicy(Qt::ClickFocus);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_surface, 1);
    layout->addWidget(m_bar);

    m_hideBar->setSingleShot(true);
    m_hideBar->setInterval(HideBarMs);
    // The menu waits out the double-click interval: a right-button double-click
    // toggles full screen like any other double-click.
    m_pendingMenu->setSingleShot(true);
    m_pendingMenu->setInterval(QApplication::doubleClickInterval());
    m_messageShown->setSingleShot(true);
    m_messageShown->setInterval(MessageMs);
    connect(m_messageShown, &QTimer::timeout, this, [this] { say({}); });
    connect(m_board, &StatusBoard::changed, this, &VideoPlayer::showStatus);
    m_infoTick->setInterval(1000);
    connect(m_infoTick, &QTimer::timeout, this, &VideoPlayer::showInfo);
    m_playback->setMaxBitrate(settings.maxBitrate);
    wirePlayback();
    wireSurface();
    showStatus();
}

VideoPlayer::~VideoPlayer()
{
    // The playback, a child, goes after this object has stopped being a VideoPlayer, and
    // its keeper saves what plays as it goes: what that says must not reach this one.
    disconnect(m_playback->keeper(), nullptr, this, nullptr);
    disconnect(m_playback, nullptr, this, nullptr);
    disconnect(m_playback->engine(), nullptr, this, nullptr);
    // The video surface goes before the engine it draws with.
    delete m_surface;
}

void VideoPlayer::wirePlayback()
{
    using C = PlayerActions::Command;
    connect(m_playback, &Playback::statusChanged, this, &VideoPlayer::showStatus);
    connect(m_playback->keeper(), &ResumeKeeper::writeProblemChanged, this,
            &VideoPlayer::showStatus);
    connect(m_playback->keeper(), &ResumeKeeper::titlesChanged, this, &VideoPlayer::titlesChanged);
    connect(m_playback, &Playback::movingChanged, this, [this](bool moving) {
        m_inhibitor->setInhibited(moving);
        Q_EMIT playingChanged(moving);
    });
    connect(m_actions->action(C::FullScreen), &QAction::toggled, this,
            &VideoPlayer::applyFullScreen);
    // A title with no picture shows its name and its time instead.
    connect(m_playback, &Playback::tracksChanged, this, &VideoPlayer::showCard);
    connect(m_playback, &Playback::nowPlayingChanged, this, &VideoPlayer::showCard);
    connect(m_playback, &Playback::stateChanged, this, &VideoPlayer::showCard);
    connect(m_playback, &Playback::positionChanged, this, &VideoPlayer::showCard);
    connect(m_playback, &Playback::durationChanged, this, &VideoPlayer::showCard);
    connect(m_actions->action(C::Screenshot), &QAction::triggered, this,
            &VideoPlayer::takeScreenshot);
    connect(m_playback->engine(), &PlayerEngine::screenshotTaken, this,
            [this](const QImage &picture) {
                if (m_screenshotsAsked == 0)
                    return;
                --m_screenshotsAsked;
                if (picture.isNull())
                    return say({PassingMessage::Kind::NoPicture});
                m_screenshots->save(picture, m_playback->nowPlayingTitle(), m_playback->position());
            });
    connect(m_screenshots, &ScreenshotWriter::saved, this, [this](const QString &path) {
        say({PassingMessage::Kind::ScreenshotSaved, path});
    });
    connect(m_screenshots, &ScreenshotWriter::failed, this, [this](const WriteProblem &reason) {
        say({PassingMessage::Kind::ScreenshotFailed, {}, reason});
    });
    connect(m_actions->action(C::Info), &QAction::toggled, this, [this](bool on) {
        // Off, the engine is not even asked.
        m_playback->engine()->setInfoWanted(on);
        if (on) {
            m_infoTick->start();
        } else {
            m_infoTick->stop();
        }
        showInfo();
    });
    connect(m_actions->action(C::Menu), &QAction::triggered, this, [this] {
        m_pendingMenu->stop();
        // There may be no mouse pointer to open it at: at the centre of the video.
        showMenu(QPoint(m_surface->width() / 2, m_surface->height() / 2));
    });
}

void VideoPlayer::wireSurface()
{
    QWindow *view = m_view;
    connect(m_surface, &VideoSurface::doubleClicked, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos) {
                m_pendingMenu->stop();
                Q_EMIT doubleClicked(button, modifiers, pos);
            });
    connect(m_surface, &VideoSurface::clicked, this, &VideoPlayer::clicked);
    connect(m_surface, &VideoSurface::contextMenuRequested, this, [this](QPoint pos) {
        m_menuPos = pos;
        m_pendingMenu->start();
    });
    connect(m_pendingMenu, &QTimer::timeout, this, [this] { showMenu(m_menuPos); });
    // In full screen the controls step aside for the picture and come back while
    // the mouse moves.
    connect(m_surface, &VideoSurface::mouseMoved, this, [this, view] {
        if (!isFullScreen())
            return;
        m_bar->show();
        view->unsetCursor();
        m_hideBar->start();
    });
    connect(m_hideBar, &QTimer::timeout, this, [this, view] {
        if (!isFullScreen())
            return;
        m_bar->hide();
        view->setCursor(Qt::BlankCursor);
    });
}

void VideoPlayer::setUrl(const QString &address, const QByteArray &titleKey, const QString &title)
{
    m_playback->open(address, titleKey, title);
}

bool VideoPlayer::isFullScreen() const
{
    return m_actions->action(PlayerActions::Command::FullScreen)->isChecked();
}

void VideoPlayer::setFullScreen(bool fullScreen)
{
    m_actions->action(PlayerActions::Command::FullScreen)->setChecked(fullScreen);
}

void VideoPlayer::applyFullScreen(bool fullScreen)
{
    m_bar->setVisible(!fullScreen);
    m_view->unsetCursor();
    m_hideBar->stop();
    Q_EMIT fullScreenChanged(fullScreen);
}

void VideoPlayer::showInfo()
{
    const bool on = m_actions->action(PlayerActions::Command::Info)->isChecked();
    m_info = on ? infoLines(m_playback->engine()->info(), m_playback->rendition()) : QStringList();
    m_playback->engine()->setOverlay(m_info);
}

void VideoPlayer::takeScreenshot()
{
    // The film goes on: the engine copies the frame, and the file is written elsewhere.
    ++m_screenshotsAsked;
    m_playback->engine()->takeScreenshot();
}

void VideoPlayer::say(const PassingMessage &message)
{
    if (message.kind == PassingMessage::Kind::None)
        m_messageShown->stop();
    else
        m_messageShown->start();
    m_board->setMessage(message);
}

void VideoPlayer::setUpNext(const QString &title, int seconds)
{
    m_upNext = title;
    m_upNextSeconds = seconds;
    showCard();
}

void VideoPlayer::showCard()
{
    PlayerEngine *engine = m_playback->engine();
    if (!m_upNext.isEmpty())
        return engine->setCard(QStringLiteral("即将播放：") + m_upNext,
                               QStringLiteral("%1 秒后播放 · Esc 取消").arg(m_upNextSeconds));
    if (!m_playback->isAudioOnly())
        return engine->setCard({}, {});
    QString title = m_playback->nowPlayingTitle();
    if (title.isEmpty())
        title = QUrl::fromUserInput(m_playback->nowPlayingAddress()).fileName();
    engine->setCard(title, clockText(m_playback->position()) + QStringLiteral(" / ") +
                               clockText(m_playback->duration()));
}

const PlayerMemory &VideoPlayer::memory() const
{
    return m_playback->keeper()->memory();
}

QString VideoPlayer::statusText() const
{
    return m_bar->status();
}

void VideoPlayer::prepare()
{
    m_playback->engine()->launch();
}

void VideoPlayer::showStatus()
{
    const QString text = statusLine(StatusFacts::of(*m_playback), m_board->current());
    if (text == m_bar->status())
        return;
    m_bar->setStatus(text);
}

void VideoPlayer::keyPressEvent(QKeyEvent *event)
{
    // The keys mpv and VLC users know; the others (Ctrl+F searches) are the window's.
    if (m_actions->trigger(event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void VideoPlayer::showMenu(const QPoint &pos)
{
    showPlayerMenu(m_playback, m_actions, this, m_surface->mapToGlobal(pos));
}

#include "VideoPlayer.h"

#include "MpvView.h"
#include "ScreenSaverInhibitor.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString clock(double seconds)
{
    const int total = seconds > 0 ? static_cast<int>(seconds) : 0;
    const int h = total / 3600, m = total / 60 % 60, s = total % 60;
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return h > 0 ? QStringLiteral("%1:%2:%3").arg(h).arg(two(m), two(s))
                 : QStringLiteral("%1:%2").arg(two(m), two(s));
}

QToolButton *toolButton(QWidget *parent, QStyle::StandardPixmap icon, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

VideoPlayer::VideoPlayer(QWidget *parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("播放器"));
    setFocusPolicy(Qt::ClickFocus);
    m_view = new MpvView;
    m_surface = QWidget::createWindowContainer(m_view, this);
    m_surface->setAccessibleName(QStringLiteral("视频"));
    m_surface->setFocusPolicy(Qt::ClickFocus);
    m_view->installEventFilter(this);
    m_inhibitor = new ScreenSaverInhibitor(this);
    buildControls();

    connect(m_view, &MpvView::doubleClicked, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos) {
                m_pendingMenu->stop();
                Q_EMIT doubleClicked(static_cast<int>(button), static_cast<int>(modifiers), pos.x(),
                                     pos.y());
            });
    // The menu waits out the double-click interval: a right-button double-click
    // toggles full screen like any other double-click.
    m_pendingMenu = new QTimer(this);
    m_pendingMenu->setSingleShot(true);
    m_pendingMenu->setInterval(QApplication::doubleClickInterval());
    connect(m_pendingMenu, &QTimer::timeout, this, [this] { showContextMenu(m_menuPos); });
    connect(m_view, &MpvView::contextMenuRequested, this, [this](QPoint pos) {
        m_menuPos = pos;
        m_pendingMenu->start();
    });
    connect(m_view, &MpvView::positionChanged, this, [this](double seconds) {
        m_position = seconds;
        updateTime();
        if (std::exchange(m_seeking, false))
            Q_EMIT seeked(seconds);
    });
    connect(m_view, &MpvView::durationChanged, this, [this](double seconds) {
        m_duration = seconds;
        m_seek->setRange(0, static_cast<int>(seconds * 1000));
        updateTime();
        Q_EMIT durationChanged(seconds);
    });
    connect(m_view, &MpvView::pausedChanged, this, [this](bool paused) {
        m_paused = paused;
        updatePlayState();
    });
    connect(m_view, &MpvView::playingChanged, this, [this](bool moving) {
        if (moving != m_playing) {
            m_playing = moving;
            m_inhibitor->setInhibited(moving);
            Q_EMIT playingChanged(moving);
        }
        updatePlayState();
    });
    connect(m_view, &MpvView::bufferingChanged, this, [this](bool buffering, int percent) {
        m_buffering = buffering;
        m_bufferFill = percent;
        updatePlayState();
    });
    connect(m_view, &MpvView::volumeChanged, this, [this](int volume) {
        m_engineVolume = volume;
        const QSignalBlocker blocker(m_volume);
        m_volume->setValue(volume);
        Q_EMIT volumeChanged(volume);
    });
    connect(m_view, &MpvView::mutedChanged, this, [this](bool muted) {
        m_engineMuted = muted;
        const QSignalBlocker blocker(m_mute);
        m_mute->setChecked(muted);
        m_mute->setIcon(
            style()->standardIcon(muted ? QStyle::SP_MediaVolumeMuted : QStyle::SP_MediaVolume));
    });
    connect(m_view, &MpvView::fileLoaded, this, [this] {
        m_loaded = true;
        updatePlayState();
    });
    connect(m_view, &MpvView::ended, this, [this](const QString &error) {
        m_loaded = false;
        m_position = 0;
        updateTime();
        setStatus(error.isEmpty() ? QStringLiteral("播放结束")
                                  : QStringLiteral("无法播放：%1").arg(error));
        updatePlayState();
    });

    setStatus(m_view->isReady() ? QStringLiteral("就绪") : QStringLiteral("播放引擎无法启动"));
}

VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::buildControls()
{
    m_controls = new QWidget(this);
    m_controls->setObjectName(QStringLiteral("controlBar"));
    m_playPause = toolButton(m_controls, QStyle::SP_MediaPlay, QStringLiteral("播放"));
    m_stop = toolButton(m_controls, QStyle::SP_MediaStop, QStringLiteral("停止"));
    m_seek = new QSlider(Qt::Horizontal, m_controls);
    m_seek->setAccessibleName(QStringLiteral("进度"));
    m_seek->setFocusPolicy(Qt::NoFocus);
    m_time = new QLabel(m_controls);
    // A label's accessible name would hide its text from screen readers: these two
    // are told apart by their descriptions, and read out by what they say.
    m_time->setAccessibleDescription(QStringLiteral("时间"));
    m_mute = toolButton(m_controls, QStyle::SP_MediaVolume, QStringLiteral("静音"));
    m_mute->setCheckable(true);
    m_volume = new QSlider(Qt::Horizontal, m_controls);
    m_volume->setAccessibleName(QStringLiteral("音量"));
    m_volume->setRange(0, 100);
    m_volume->setValue(50);
    m_volume->setFixedWidth(80);
    m_volume->setFocusPolicy(Qt::NoFocus);
    m_fullScreenButton =
        toolButton(m_controls, QStyle::SP_TitleBarMaxButton, QStringLiteral("全屏"));
    m_status = new QLabel(m_controls);
    m_status->setAccessibleDescription(QStringLiteral("状态"));
    m_status->setMinimumWidth(120);

    auto *bar = new QHBoxLayout(m_controls);
    bar->setContentsMargins(4, 2, 4, 2);
    bar->addWidget(m_playPause);
    bar->addWidget(m_stop);
    bar->addWidget(m_seek, 1);
    bar->addWidget(m_time);
    bar->addWidget(m_mute);
    bar->addWidget(m_volume);
    bar->addWidget(m_fullScreenButton);

    m_chrome = new QWidget(this);
    m_chrome->setObjectName(QStringLiteral("playerChrome"));
    m_controls->setParent(m_chrome);
    m_status->setParent(m_chrome);
    auto *chrome = new QVBoxLayout(m_chrome);
    chrome->setContentsMargins(0, 0, 0, 0);
    chrome->setSpacing(0);
    chrome->addWidget(m_controls);
    auto *statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(6, 0, 6, 2);
    statusRow->addWidget(m_status, 1);
    chrome->addLayout(statusRow);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_surface, 1);
    layout->addWidget(m_chrome);
    updateTime();

    // In full screen the controls step aside for the picture and come back while
    // the mouse moves.
    m_hideChrome = new QTimer(this);
    m_hideChrome->setSingleShot(true);
    m_hideChrome->setInterval(2500);
    connect(m_hideChrome, &QTimer::timeout, this, [this] {
        if (m_fullScreen) {
            m_chrome->hide();
            m_view->setCursor(Qt::BlankCursor);
        }
    });
    connect(m_view, &MpvView::mouseMoved, this, [this] {
        if (!m_fullScreen)
            return;
        m_chrome->show();
        m_view->unsetCursor();
        m_hideChrome->start();
    });

    connect(m_playPause, &QToolButton::clicked, this, &VideoPlayer::togglePause);
    connect(m_stop, &QToolButton::clicked, this, &VideoPlayer::stop);
    connect(m_seek, &QSlider::sliderReleased, this,
            [this] { seekTo(m_seek->value() / 1000.0); });
    connect(m_mute, &QToolButton::toggled, m_view, &MpvView::setMuted);
    connect(m_volume, &QSlider::valueChanged, m_view, &MpvView::setVolume);
    connect(m_fullScreenButton, &QToolButton::clicked, this,
            [this] { setFullScreen(!isFullScreen()); });
}

bool VideoPlayer::eventFilter(QObject *watched, QEvent *event)
{
    // Keys pressed while the video surface has the focus are the player's keys.
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent *>(event));
        return event->isAccepted();
    }
    return QWidget::eventFilter(watched, event);
}

void VideoPlayer::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        togglePause();
        break;
    case Qt::Key_F:
        setFullScreen(!isFullScreen());
        break;
    case Qt::Key_Escape:
        if (!isFullScreen())
            return QWidget::keyPressEvent(event);
        setFullScreen(false);
        break;
    default:
        return QWidget::keyPressEvent(event);
    }
    event->accept();
}

bool VideoPlayer::isPlayableAddress(const QString &address)
{
    if (address.startsWith(QLatin1Char('/')))
        return true;
    // Only addresses of real media: mpv also understands pseudo-protocols (av://,
    // lavfi://, edl://, fd://, memory://...) that reach far beyond playing a film.
    static const QStringList schemes = {
        QStringLiteral("http"),  QStringLiteral("https"), QStringLiteral("rtsp"),
        QStringLiteral("rtsps"), QStringLiteral("rtmp"),  QStringLiteral("rtmps"),
        QStringLiteral("mms"),   QStringLiteral("mmsh"),  QStringLiteral("mmst"),
        QStringLiteral("file"),
    };
    const QUrl url(address);
    return url.isValid() && schemes.contains(url.scheme().toLower()) &&
           (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0 ||
            !url.host().isEmpty());
}

void VideoPlayer::setUrl(const QString &address)
{
    m_url = address;
    m_loaded = false;
    if (!isPlayableAddress(address)) {
        m_view->stop();
        setStatus(address.isEmpty() ? QStringLiteral("没有可播放的地址")
                                    : QStringLiteral("不支持的地址：%1").arg(address));
        return;
    }
    setStatus(QStringLiteral("正在打开…"));
    m_view->load(address);
}

void VideoPlayer::setFullScreen(bool fullScreen)
{
    if (fullScreen == m_fullScreen)
        return;
    m_fullScreen = fullScreen;
    m_chrome->setVisible(!fullScreen);
    m_view->unsetCursor();
    m_hideChrome->stop();
    m_fullScreenButton->setAccessibleName(fullScreen ? QStringLiteral("退出全屏")
                                                     : QStringLiteral("全屏"));
    m_fullScreenButton->setToolTip(m_fullScreenButton->accessibleName());
    Q_EMIT fullScreenChanged(fullScreen);
}

QString VideoPlayer::statusText() const
{
    return m_status->text();
}

void VideoPlayer::setStatus(const QString &text)
{
    m_state = text;
    const bool idle = m_state.isEmpty() || m_state == QStringLiteral("就绪");
    m_status->setText(m_notice.isEmpty() ? m_state
                      : idle             ? m_notice
                                         : m_state + QStringLiteral(" · ") + m_notice);
}

void VideoPlayer::setNotice(const QString &notice)
{
    m_notice = notice;
    setStatus(m_state);
}

void VideoPlayer::togglePause()
{
    if (!m_loaded) {
        if (!m_url.isEmpty() && isPlayableAddress(m_url)) {
            setStatus(QStringLiteral("正在打开…"));
            m_view->load(m_url);
        }
        return;
    }
    m_view->setPaused(!m_paused);
}

void VideoPlayer::stop()
{
    m_view->stop();
    m_loaded = false;
    setStatus(QStringLiteral("已停止"));
    updatePlayState();
}

VideoPlayer::State VideoPlayer::state() const
{
    return !m_loaded ? State::Stopped : m_paused ? State::Paused : State::Playing;
}

void VideoPlayer::play()
{
    if (state() != State::Playing)
        togglePause();
}

void VideoPlayer::pause()
{
    if (state() == State::Playing)
        togglePause();
}

void VideoPlayer::seekTo(double seconds)
{
    if (!m_loaded)
        return;
    m_seeking = true;
    m_view->seek(seconds);
}

void VideoPlayer::setVolume(int volume)
{
    m_volume->setValue(volume); // the slider passes it on to the engine
}

void VideoPlayer::updatePlayState()
{
    if (state() != m_reportedState) {
        m_reportedState = state();
        Q_EMIT stateChanged(m_reportedState);
    }
    const bool showPause = m_loaded && !m_paused;
    const QString name = showPause ? QStringLiteral("暂停") : QStringLiteral("播放");
    m_playPause->setIcon(
        style()->standardIcon(showPause ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    m_playPause->setAccessibleName(name);
    m_playPause->setToolTip(name);
    if (!m_loaded)
        return;
    if (m_paused)
        setStatus(QStringLiteral("已暂停"));
    else if (m_playing)
        setStatus(QStringLiteral("正在播放"));
    else if (m_buffering)
        setStatus(QStringLiteral("正在缓冲 %1%").arg(m_bufferFill));
    else
        setStatus(QStringLiteral("正在缓冲…"));
}

void VideoPlayer::updateTime()
{
    m_time->setText(clock(m_position) + QStringLiteral(" / ") + clock(m_duration));
    if (!m_seek->isSliderDown()) {
        const QSignalBlocker blocker(m_seek);
        m_seek->setValue(static_cast<int>(m_position * 1000));
    }
}

void VideoPlayer::showContextMenu(const QPoint &pos)
{
    QMenu menu(this);
    menu.addAction(m_loaded && !m_paused ? QStringLiteral("暂停") : QStringLiteral("播放"), this,
                   &VideoPlayer::togglePause);
    menu.addAction(QStringLiteral("停止"), this, &VideoPlayer::stop);
    menu.addSeparator();
    menu.addAction(isFullScreen() ? QStringLiteral("退出全屏") : QStringLiteral("全屏"), this,
                   [this] { setFullScreen(!isFullScreen()); });
    QAction *mute = menu.addAction(QStringLiteral("静音"), m_mute, &QToolButton::toggle);
    mute->setCheckable(true);
    mute->setChecked(m_mute->isChecked());
    menu.exec(m_view->mapToGlobal(pos));
}

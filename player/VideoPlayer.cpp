#include "VideoPlayer.h"

#include "MpvView.h"
#include "PlayerState.h"
#include "ScreenSaverInhibitor.h"
#include "VideoSurface.h"

#include <QActionGroup>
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

// The keys' steps, as in mpv and VLC.
constexpr int VolumeStep = 5;
constexpr double SeekStep = 5;
// Where a title got to is kept only for titles this long, and only past its first
// seconds and before its last few per cent (the credits): nothing to go back to there.
constexpr double ResumableLength = 60;
constexpr double ResumeAfter = 5;
constexpr double ResumeBefore = 0.95;
constexpr int SaveWhilePlayingMs = 10000;

QString clock(double seconds)
{
    const int total = seconds > 0 ? static_cast<int>(seconds) : 0;
    const int h = total / 3600, m = total / 60 % 60, s = total % 60;
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return h > 0 ? QStringLiteral("%1:%2:%3").arg(h).arg(two(m), two(s))
                 : QStringLiteral("%1:%2").arg(two(m), two(s));
}

// The sound button's icon, in every size it was drawn in.
QIcon soundIcon(bool muted)
{
    QIcon icon;
    for (const int size : {16, 32, 48})
        icon.addFile(QStringLiteral(":/player/%1-%2.png")
                         .arg(muted ? QLatin1String("muted") : QLatin1String("volume"))
                         .arg(size));
    return icon;
}

QToolButton *toolButton(QWidget *parent, const QIcon &icon, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setIcon(icon);
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// A control's name with its key, for its tooltip: screen readers read that out as
// its description.
QString withKey(const QString &name, const QString &key)
{
    return QStringLiteral("%1（%2）").arg(name, key);
}

QString trackName(const MpvTrack &track, const QString &kind)
{
    QString name =
        track.title.isEmpty() ? QStringLiteral("%1 %2").arg(kind).arg(track.id) : track.title;
    if (!track.language.isEmpty())
        name += QStringLiteral(" [%1]").arg(track.language);
    return name;
}

// A submenu of choices, the current one checked.
template <typename Value, typename Choose>
void addChoices(QMenu &menu, const QString &title, const QList<QPair<Value, QString>> &choices,
                Value current, Choose choose)
{
    QMenu *submenu = menu.addMenu(title);
    auto *group = new QActionGroup(submenu);
    for (const auto &[value, name] : choices) {
        QAction *action = submenu->addAction(name, [choose, value = value] { choose(value); });
        action->setCheckable(true);
        action->setChecked(qFuzzyCompare(1.0 + value, 1.0 + current));
        group->addAction(action);
    }
    submenu->setEnabled(!choices.isEmpty());
}

} // namespace

VideoPlayer::VideoPlayer(QWidget *parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("播放器"));
    // Tab reaches the player from the list, and its keys work from then on.
    setFocusPolicy(Qt::StrongFocus);
    m_view = new MpvView;
    m_surface = new VideoSurface(m_view, this);
    m_surface->setAccessibleName(QStringLiteral("视频"));
    m_surface->setFocusPolicy(Qt::ClickFocus);
    m_view->installEventFilter(this);
    m_inhibitor = new ScreenSaverInhibitor(this);
    m_remembered = std::make_unique<PlayerState>();
    m_saveWhilePlaying = new QTimer(this);
    m_saveWhilePlaying->setInterval(SaveWhilePlayingMs);
    connect(m_saveWhilePlaying, &QTimer::timeout, this, &VideoPlayer::rememberPosition);
    // The volume slider moves in steps: the state is written once it has come to rest.
    m_saveSoon = new QTimer(this);
    m_saveSoon->setSingleShot(true);
    m_saveSoon->setInterval(1000);
    connect(m_saveSoon, &QTimer::timeout, this, &VideoPlayer::saveState);
    m_resumeNotice = new QTimer(this);
    m_resumeNotice->setSingleShot(true);
    m_resumeNotice->setInterval(5000);
    connect(m_resumeNotice, &QTimer::timeout, this, &VideoPlayer::updatePlayState);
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
        if (m_loaded && seconds > 0)
            m_reached = seconds;
        updateTime();
        if (std::exchange(m_seeking, false))
            Q_EMIT seeked(seconds);
    });
    connect(m_view, &MpvView::durationChanged, this, [this](double seconds) {
        m_duration = seconds;
        if (seconds > 0)
            m_titleLength = seconds;
        m_seek->setRange(0, static_cast<int>(seconds * 1000));
        updateTime();
        Q_EMIT durationChanged(seconds);
    });
    connect(m_view, &MpvView::pausedChanged, this, [this](bool paused) {
        m_paused = paused;
        if (paused)
            rememberPosition();
        updatePlayState();
    });
    connect(m_view, &MpvView::playingChanged, this, [this](bool moving) {
        if (moving != m_playing) {
            m_playing = moving;
            m_inhibitor->setInhibited(moving);
            if (moving)
                m_saveWhilePlaying->start();
            else
                m_saveWhilePlaying->stop();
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
        m_mute->setIcon(soundIcon(muted));
    });
    connect(m_view, &MpvView::fileLoaded, this, [this] {
        m_loaded = true;
        updatePlayState();
    });
    connect(m_view, &MpvView::ended, this, [this](const QString &error) {
        // Played to its end, the title starts from the beginning next time; broken
        // off, it goes on from where it got to.
        if (error.isEmpty()) {
            m_remembered->forget(m_titleKey);
            saveState();
        } else {
            rememberPosition();
        }
        m_loaded = false;
        m_position = 0;
        updateTime();
        setStatus(error.isEmpty() ? QStringLiteral("播放结束")
                                  : QStringLiteral("无法播放：%1").arg(error));
        updatePlayState();
    });

    connect(m_view, &MpvView::tracksChanged, this, [this](const QList<MpvTrack> &tracks) {
        m_audioTracks.clear();
        m_subtitleTracks.clear();
        m_rendition = {};
        int renditions = 0;
        for (const MpvTrack &track : tracks) {
            if (track.kind == MpvTrack::Kind::Video) {
                ++renditions;
                if (track.selected)
                    m_rendition = track.size;
            } else if (track.kind == MpvTrack::Kind::Audio)
                m_audioTracks.append({track.id, trackName(track, QStringLiteral("音轨"))});
            else if (track.kind == MpvTrack::Kind::Subtitle)
                m_subtitleTracks.append({track.id, trackName(track, QStringLiteral("字幕"))});
        }
        if (renditions < 2 || !m_rendition.isValid())
            m_rendition = {};
        updatePlayState();
    });
    connect(m_view, &MpvView::audioTrackChanged, this, [this](int id) { m_audioTrack = id; });
    connect(m_view, &MpvView::subtitleTrackChanged, this, [this](int id) { m_subtitleTrack = id; });
    connect(m_view, &MpvView::speedChanged, this, [this](double speed) {
        m_speed = speed;
        Q_EMIT speedChanged(speed);
    });

    // The sound as it was left last time.
    {
        const QSignalBlocker volume(m_volume), mute(m_mute);
        m_volume->setValue(m_remembered->volume());
        m_mute->setChecked(m_remembered->isMuted());
    }
    m_view->setVolume(m_remembered->volume());
    m_view->setMuted(m_remembered->isMuted());

    // Also the answer to every title played once the engine has failed to start.
    connect(m_view, &MpvView::engineFailed, this,
            [this] { setStatus(QStringLiteral("播放引擎无法启动")); });
    setStatus(QStringLiteral("就绪"));
}

VideoPlayer::~VideoPlayer()
{
    // Closing keeps where the title got to, and the sound as it was left.
    rememberPosition();
    saveState();
}

void VideoPlayer::buildControls()
{
    m_controls = new QWidget(this);
    m_controls->setObjectName(QStringLiteral("controlBar"));
    m_playPause =
        toolButton(m_controls, style()->standardIcon(QStyle::SP_MediaPlay), QStringLiteral("播放"));
    m_stop =
        toolButton(m_controls, style()->standardIcon(QStyle::SP_MediaStop), QStringLiteral("停止"));
    m_seek = new QSlider(Qt::Horizontal, m_controls);
    m_seek->setAccessibleName(QStringLiteral("进度"));
    m_seek->setFocusPolicy(Qt::NoFocus);
    m_time = new QLabel(m_controls);
    // A label's accessible name would hide its text from screen readers: these two
    // are told apart by their descriptions, and read out by what they say.
    m_time->setAccessibleDescription(QStringLiteral("时间"));
    m_mute = toolButton(m_controls, soundIcon(false), QStringLiteral("静音"));
    m_mute->setCheckable(true);
    m_volume = new QSlider(Qt::Horizontal, m_controls);
    m_volume->setAccessibleName(QStringLiteral("音量"));
    m_volume->setRange(0, 100);
    m_volume->setValue(50);
    m_volume->setFixedWidth(80);
    m_volume->setFocusPolicy(Qt::NoFocus);
    m_fullScreenButton = toolButton(m_controls, style()->standardIcon(QStyle::SP_TitleBarMaxButton),
                                    QStringLiteral("全屏"));
    m_playPause->setToolTip(withKey(QStringLiteral("播放"), QStringLiteral("空格")));
    m_stop->setToolTip(withKey(QStringLiteral("停止"), QStringLiteral("S")));
    m_seek->setToolTip(withKey(QStringLiteral("进度"), QStringLiteral("← 后退 5 秒，→ 前进 5 秒")));
    m_mute->setToolTip(withKey(QStringLiteral("静音"), QStringLiteral("M")));
    m_volume->setToolTip(withKey(QStringLiteral("音量"), QStringLiteral("↑ 增大，↓ 减小")));
    m_fullScreenButton->setToolTip(withKey(QStringLiteral("全屏"), QStringLiteral("F")));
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
    connect(m_seek, &QSlider::sliderReleased, this, [this] { seekTo(m_seek->value() / 1000.0); });
    connect(m_mute, &QToolButton::toggled, m_view, &MpvView::setMuted);
    connect(m_volume, &QSlider::valueChanged, m_view, &MpvView::setVolume);
    connect(m_mute, &QToolButton::toggled, this, [this](bool muted) {
        m_remembered->setMuted(muted);
        m_saveSoon->start();
    });
    connect(m_volume, &QSlider::valueChanged, this, [this](int volume) {
        m_remembered->setVolume(volume);
        m_saveSoon->start();
    });
    connect(m_fullScreenButton, &QToolButton::clicked, this,
            [this] { setFullScreen(!isFullScreen()); });
}

bool VideoPlayer::eventFilter(QObject *watched, QEvent *event)
{
    // Keys pressed while the video surface has the focus are the player's keys.
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The surface is a window of its own, which would keep Tab to itself.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            focusNextPrevChild(key->key() == Qt::Key_Tab &&
                               !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
        keyPressEvent(key);
        return event->isAccepted();
    }
    return QWidget::eventFilter(watched, event);
}

void VideoPlayer::keyPressEvent(QKeyEvent *event)
{
    // The keys mpv and VLC users know. Keys with Ctrl, Alt or Meta are the window's
    // (Ctrl+F searches); Shift+F10 is the menu key of keyboards without one.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = modifiers == Qt::ShiftModifier && event->key() == Qt::Key_F10 ? Qt::Key_Menu
                    : modifiers == Qt::NoModifier                                 ? event->key()
                                                                                  : Qt::Key_unknown;
    switch (key) {
    case Qt::Key_Space:
        togglePause();
        break;
    case Qt::Key_S:
        stop();
        break;
    case Qt::Key_M:
        m_mute->toggle();
        break;
    case Qt::Key_Up:
        setVolume(m_volume->value() + VolumeStep);
        break;
    case Qt::Key_Down:
        setVolume(m_volume->value() - VolumeStep);
        break;
    case Qt::Key_Left:
        seekBy(-SeekStep);
        break;
    case Qt::Key_Right:
        seekBy(SeekStep);
        break;
    case Qt::Key_F:
        setFullScreen(!isFullScreen());
        break;
    case Qt::Key_Escape:
        if (!isFullScreen())
            return QWidget::keyPressEvent(event);
        setFullScreen(false);
        break;
    case Qt::Key_Menu:
        m_pendingMenu->stop();
        showContextMenu(QPoint(m_surface->width() / 2, m_surface->height() / 2));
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

void VideoPlayer::setUrl(const QString &address, const QByteArray &title)
{
    // Where the title played until now got to is kept before anything changes.
    rememberPosition();
    m_url = address;
    m_titleKey = PlayerState::keyOf(title);
    m_loaded = false;
    m_opening = false;
    m_position = 0;
    updateTime();
    if (!isPlayableAddress(address)) {
        m_view->stop();
        setStatus(address.isEmpty() ? QStringLiteral("没有可播放的地址")
                                    : QStringLiteral("不支持的地址：%1").arg(address));
        return;
    }
    open();
}

void VideoPlayer::open()
{
    m_titleLength = 0;
    m_started = false;
    m_resumeNotice->stop();
    m_resumedAt = m_remembered->position(m_titleKey);
    m_reached = m_resumedAt;
    setStatus(QStringLiteral("正在打开…"));
    m_view->load(m_url, m_resumedAt);
}

void VideoPlayer::rememberPosition()
{
    if (!m_loaded || m_titleKey.isEmpty() || m_titleLength < ResumableLength)
        return;
    if (m_reached < ResumeAfter || m_reached > m_titleLength * ResumeBefore)
        m_remembered->forget(m_titleKey);
    else
        m_remembered->setPosition(m_titleKey, m_reached);
    saveState();
}

void VideoPlayer::saveState()
{
    m_saveSoon->stop();
    if (m_remembered->isDirty() && !m_remembered->save())
        qWarning("vormila: cannot write %s", qPrintable(m_remembered->path()));
}

void VideoPlayer::beginOpening()
{
    m_opening = true;
    showStatus();
}

void VideoPlayer::cancelOpening()
{
    if (std::exchange(m_opening, false))
        showStatus();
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
    m_fullScreenButton->setToolTip(
        withKey(m_fullScreenButton->accessibleName(),
                fullScreen ? QStringLiteral("F 或 Esc") : QStringLiteral("F")));
    Q_EMIT fullScreenChanged(fullScreen);
}

QString VideoPlayer::statusText() const
{
    return m_status->text();
}

void VideoPlayer::setStatus(const QString &text)
{
    m_state = text;
    showStatus();
}

void VideoPlayer::showStatus()
{
    const QString state = m_opening ? QStringLiteral("正在打开…") : m_state;
    const bool idle = state.isEmpty() || state == QStringLiteral("就绪");
    const QString text = m_notice.isEmpty() ? state
                         : idle             ? m_notice
                                            : state + QStringLiteral(" · ") + m_notice;
    if (text == m_status->text())
        return;
    m_status->setText(text);
    Q_EMIT statusChanged(text);
}

void VideoPlayer::setNotice(const QString &notice)
{
    m_notice = notice;
    setStatus(m_state);
}

void VideoPlayer::togglePause()
{
    if (!m_loaded) {
        if (!m_url.isEmpty() && isPlayableAddress(m_url))
            open();
        return;
    }
    m_view->setPaused(!m_paused);
}

void VideoPlayer::stop()
{
    // Stop keeps where the title got to: played again, it goes on from there.
    rememberPosition();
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

void VideoPlayer::seekBy(double seconds)
{
    if (!m_loaded)
        return;
    m_seeking = true;
    m_view->seekBy(seconds);
}

void VideoPlayer::setSpeed(double speed)
{
    m_view->setSpeed(speed);
}

void VideoPlayer::setMaxBitrate(quint64 bitsPerSecond)
{
    m_view->setMaxBitrate(bitsPerSecond);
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
    m_playPause->setToolTip(withKey(name, QStringLiteral("空格")));
    if (!m_loaded)
        return;
    if (m_playing && !m_started) {
        // The first frame. A title that went on from before says from where, a while.
        m_started = true;
        if (m_resumedAt > 0)
            m_resumeNotice->start();
    }
    if (m_paused)
        m_resumeNotice->stop();
    if (m_paused)
        setStatus(QStringLiteral("已暂停"));
    else if (m_playing && m_resumeNotice->isActive())
        setStatus(QStringLiteral("从 %1 继续播放").arg(clock(m_resumedAt)));
    else if (m_playing && m_rendition.isValid())
        setStatus(
            QStringLiteral("正在播放（%1×%2）").arg(m_rendition.width()).arg(m_rendition.height()));
    else if (m_playing)
        setStatus(QStringLiteral("正在播放"));
    else if (m_buffering)
        setStatus(QStringLiteral("正在缓冲 %1%").arg(m_bufferFill));
    else if (!m_started)
        setStatus(QStringLiteral("正在打开…")); // until the first frame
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
    menu.addSeparator();
    // What the engine lists and plays now.
    addChoices(menu, QStringLiteral("音轨"), m_audioTracks, m_audioTrack,
               [this](int id) { m_view->setAudioTrack(id); });
    addChoices(menu, QStringLiteral("字幕"),
               m_subtitleTracks.isEmpty()
                   ? m_subtitleTracks
                   : QList<QPair<int, QString>>{{0, QStringLiteral("关闭")}} + m_subtitleTracks,
               m_subtitleTrack, [this](int id) { m_view->setSubtitleTrack(id); });
    QList<QPair<double, QString>> speeds;
    for (const double speed : {0.5, 0.75, 1.0, 1.25, 1.5, 2.0})
        speeds.append({speed, QString::number(speed) + QStringLiteral("×")});
    addChoices(menu, QStringLiteral("播放速度"), speeds, m_speed,
               [this](double speed) { m_view->setSpeed(speed); });
    menu.exec(m_surface->mapToGlobal(pos));
}

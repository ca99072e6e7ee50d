/*
 * Exposes the player on the session bus through two adaptors, one for the application and one for
 * playback, both hanging on a single object. Requests from clients go through the adaptors to the
 * window or the player, with units converted and values clamped on the way. Changes travel back
 * through signals of the window and player, which become PropertiesChanged messages. The track
 * number ties the two directions together: it names the current title in the metadata, and a
 * position request carrying another track's path is ignored.
 */
#include "Mpris.h"

#include "MainWindow.h"
#include "VideoPlayer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <algorithm>

namespace {

const QString ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString RootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// The player counts in seconds as a double, MPRIS in whole microseconds.
constexpr double MicrosecondsPerSecond = 1e6;

} // namespace

Mpris::Mpris(MainWindow *window, VideoPlayer *player)
    : QObject(window), m_window(window), m_player(player)
{
    // The adaptors are children of this object, which deletes them.
    auto *root = new MprisRoot(this);
    auto *controls = new MprisPlayer(this);

    // Every change is announced: MPRIS clients listen rather than ask again.
    connect(player, &VideoPlayer::stateChanged, this, [this, controls] {
        changed("org.mpris.MediaPlayer2.Player",
                {{QStringLiteral("PlaybackStatus"), controls->playbackStatus()},
                 {QStringLiteral("CanPlay"), controls->canPlay()},
                 {QStringLiteral("CanPause"), controls->canPause()},
                 {QStringLiteral("CanSeek"), controls->canSeek()}});
    });
    connect(player, &VideoPlayer::durationChanged, this, [this, controls] {
        changed("org.mpris.MediaPlayer2.Player",
                {{QStringLiteral("Metadata"), metadata()},
                 {QStringLiteral("CanSeek"), controls->canSeek()}});
    });
    connect(player, &VideoPlayer::speedChanged, this, [this](double speed) {
        changed("org.mpris.MediaPlayer2.Player", {{QStringLiteral("Rate"), speed}});
    });
    // The value goes out through the adaptor's getter, so that clients get the 0 to 1 scale and
    // not the player's own.
    connect(player, &VideoPlayer::volumeChanged, this, [this, controls] {
        changed("org.mpris.MediaPlayer2.Player", {{QStringLiteral("Volume"), controls->volume()}});
    });
    // A jump has a signal of its own in MPRIS: clients work out the position themselves between
    // jumps and are not sent it as a changed property.
    connect(player, &VideoPlayer::seeked, controls, [controls](double seconds) {
        Q_EMIT controls->Seeked(static_cast<qlonglong>(seconds * MicrosecondsPerSecond));
    });
    connect(player, &VideoPlayer::fullScreenChanged, this, [this, root] {
        changed("org.mpris.MediaPlayer2", {{QStringLiteral("Fullscreen"), root->fullscreen()}});
    });
    connect(window, &MainWindow::nowPlayingChanged, this, [this] {
        // Counted up before metadata() is built, so that the announcement already carries the new
        // track's path.
        ++m_track;
        changed("org.mpris.MediaPlayer2.Player", {{QStringLiteral("Metadata"), metadata()}});
    });

    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is exported before the name is claimed, so a client that sees the name appear
    // finds the object behind it. If the name is already taken, this ends false and changed()
    // sends nothing.
    m_registered = bus.isConnected() && bus.registerObject(ObjectPath, this) &&
                   bus.registerService(QStringLiteral("org.mpris.MediaPlayer2.vormila"));
}

Mpris::~Mpris()
{
    if (!m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The reverse of registration: the name goes first, while the object still answers.
    bus.unregisterService(QStringLiteral("org.mpris.MediaPlayer2.vormila"));
    bus.unregisterObject(ObjectPath);
}

QDBusObjectPath Mpris::trackId() const
{
    // Zero means no title has been announced yet, for which MPRIS reserves the NoTrack path; the
    // first title gets a path ending in /1.
    return m_track == 0
               ? QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"))
               : QDBusObjectPath(QStringLiteral("/org/vormila/Player/Track/%1").arg(m_track));
}

QVariantMap Mpris::metadata() const
{
    // Wrapped as a QDBusObjectPath, because MPRIS wants an object path here and not a string.
    QVariantMap data{{QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId())}};
    if (m_track == 0)
        return data;
    data.insert(QStringLiteral("xesam:title"), m_window->nowPlaying());
    data.insert(QStringLiteral("xesam:url"), m_player->url());
    // Left out while the length is unknown; durationChanged sends the metadata again. A length of
    // 90.5 seconds goes out as 90500000.
    if (m_player->duration() > 0)
        data.insert(QStringLiteral("mpris:length"),
                    static_cast<qlonglong>(m_player->duration() * MicrosecondsPerSecond));
    return data;
}

void Mpris::refuseOpenUri()
{
    // An error reply needs a D-Bus call to answer, and the call's context is held by this object,
    // not by the adaptor that received it.
    if (calledFromDBus())
        sendErrorReply(QDBusError::NotSupported,
                       QStringLiteral("The catalogue decides what plays here."));
}

void Mpris::changed(const char *interface, const QVariantMap &properties)
{
    if (!m_registered)
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The last argument lists properties whose value is withheld; it is empty because new values
    // are sent along.
    signal << QString::fromLatin1(interface) << properties << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

MprisRoot::MprisRoot(Mpris *mpris) : QDBusAbstractAdaptor(mpris), m_mpris(mpris) {}

bool MprisRoot::fullscreen() const
{
    return m_mpris->player()->isFullScreen();
}

void MprisRoot::setFullscreen(bool on)
{
    m_mpris->player()->setFullScreen(on);
}

QString MprisRoot::identity() const
{
    return QStringLiteral("Vormila视频播放器");
}

QString MprisRoot::desktopEntry() const
{
    return QGuiApplication::desktopFileName();
}

void MprisRoot::Raise()
{
    MainWindow *window = m_mpris->window();
    // Raising does not bring back a minimized window, so it is restored first.
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

void MprisRoot::Quit()
{
    // Closing runs the window's closeEvent, just as its close button does.
    m_mpris->window()->close();
}

MprisPlayer::MprisPlayer(Mpris *mpris) : QDBusAbstractAdaptor(mpris), m_mpris(mpris) {}

QString MprisPlayer::playbackStatus() const
{
    switch (m_mpris->player()->state()) {
    case VideoPlayer::State::Playing:
        return QStringLiteral("Playing");
    case VideoPlayer::State::Paused:
        return QStringLiteral("Paused");
    case VideoPlayer::State::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

double MprisPlayer::rate() const
{
    return m_mpris->player()->speed();
}

void MprisPlayer::setRate(double rate)
{
    // A rate of 0 is a pause, as MPRIS has it; others are kept within the menu's.
    if (rate <= 0)
        m_mpris->player()->pause();
    else
        m_mpris->player()->setSpeed(std::clamp(rate, minimumRate(), maximumRate()));
}

double MprisPlayer::volume() const
{
    // A negative volume reads as 0; 45 becomes 0.45.
    return std::max(0, m_mpris->player()->volume()) / 100.0;
}

void MprisPlayer::setVolume(double volume)
{
    // The cast drops fractions, so half is added to round: 0.29 * 100 comes out just under 29 and
    // would otherwise become 28.
    m_mpris->player()->setVolume(static_cast<int>(std::clamp(volume, 0.0, 1.0) * 100 + 0.5));
}

qlonglong MprisPlayer::position() const
{
    return static_cast<qlonglong>(m_mpris->player()->position() * MicrosecondsPerSecond);
}

bool MprisPlayer::canPlay() const
{
    return !m_mpris->player()->url().isEmpty();
}

bool MprisPlayer::canPause() const
{
    return m_mpris->player()->state() != VideoPlayer::State::Stopped;
}

bool MprisPlayer::canSeek() const
{
    // Depends on both the state and the length, which is why both signals announce CanSeek.
    return canPause() && m_mpris->player()->duration() > 0;
}

void MprisPlayer::Pause()
{
    m_mpris->player()->pause();
}

void MprisPlayer::PlayPause()
{
    m_mpris->player()->togglePause();
}

void MprisPlayer::Stop()
{
    m_mpris->player()->stop();
}

void MprisPlayer::Play()
{
    m_mpris->player()->play();
}

void MprisPlayer::Seek(qlonglong offset)
{
    VideoPlayer *player = m_mpris->player();
    // The offset is relative and may be negative: at 10 seconds, -15000000 gives -5, which is then
    // raised to 0.
    const double target = player->position() + offset / MicrosecondsPerSecond;
    // Past the end there is no next title to go to: that is the end.
    if (target > player->duration())
        player->stop();
    else
        player->seekTo(std::max(0.0, target));
}

void MprisPlayer::SetPosition(const QDBusObjectPath &track, qlonglong position)
{
    const double seconds = position / MicrosecondsPerSecond;
    // A position for a track no longer playing is ignored, as MPRIS asks.
    if (track != m_mpris->trackId() || seconds < 0 || seconds > m_mpris->player()->duration())
        return;
    m_mpris->player()->seekTo(seconds);
}

void MprisPlayer::OpenUri(const QString &)
{
    // The address is not looked at; the caller gets an error reply.
    m_mpris->refuseOpenUri();
}

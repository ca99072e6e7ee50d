/*
 * Publishes the player on the session bus: one object carries two adaptors, one for the window and
 * one for playback, which turn property reads and method calls into calls on Playback, the
 * full-screen action and the sequence. The other way, signals from Playback and the action become
 * PropertiesChanged messages carrying the new values. The adaptors keep no state of their own and
 * reach everything through the object they belong to. Times are seconds inside the player and
 * microseconds on the bus.
 */
#include "Mpris.h"

#include "PlaySequence.h"
#include "Playback.h"
#include "Product.h"
#include "WindowRaise.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QWidget>
#include <algorithm>

namespace {

const QString ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString RootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

constexpr double MicrosecondsPerSecond = 1e6;

} // namespace

Mpris::Mpris(QWidget *window, Playback *playback, QAction *fullScreen, PlaySequence *sequence)
    : MediaControls(window), m_window(window), m_playback(playback), m_fullScreen(fullScreen),
      m_sequence(sequence)
{
    // Both adaptors are children of this object, which deletes them with itself. registerObject()
    // below exports adaptors by default, so they have to hang on the object that is registered.
    auto *root = new MprisRoot(this);
    auto *controls = m_controls = new MprisPlayer(this);

    // Every change is announced: MPRIS clients listen rather than ask again.
    connect(playback, &Playback::stateChanged, this, [this, controls] {
        changed("org.mpris.MediaPlayer2.Player",
                {{QStringLiteral("PlaybackStatus"), controls->playbackStatus()},
                 {QStringLiteral("CanPlay"), controls->canPlay()},
                 {QStringLiteral("CanPause"), controls->canPause()},
                 {QStringLiteral("CanSeek"), controls->canSeek()}});
    });
    connect(playback, &Playback::durationChanged, this, [this, controls] {
        changed("org.mpris.MediaPlayer2.Player",
                {{QStringLiteral("Metadata"), metadata()},
                 {QStringLiteral("CanSeek"), controls->canSeek()}});
    });
    connect(playback, &Playback::speedChanged, this, [this](double speed) {
        changed("org.mpris.MediaPlayer2.Player", {{QStringLiteral("Rate"), speed}});
    });
    connect(playback, &Playback::volumeChanged, this, [this, controls] {
        changed("org.mpris.MediaPlayer2.Player", {{QStringLiteral("Volume"), controls->volume()}});
    });
    // A jump goes out as MPRIS's own signal, because Position is not announced through
    // PropertiesChanged: clients reckon it from the rate between jumps. 12.5 seconds is sent as
    // 12500000.
    connect(playback, &Playback::seeked, controls, [controls](double seconds) {
        Q_EMIT controls->Seeked(static_cast<qlonglong>(seconds * MicrosecondsPerSecond));
    });
    connect(fullScreen, &QAction::toggled, this, [this, root] {
        changed("org.mpris.MediaPlayer2", {{QStringLiteral("Fullscreen"), root->fullscreen()}});
    });
    connect(playback, &Playback::nowPlayingChanged, this, [this] {
        changed("org.mpris.MediaPlayer2.Player", {{QStringLiteral("Metadata"), metadata()}});
    });
    connect(playback, &Playback::playModeChanged, this, [this, controls] {
        changed("org.mpris.MediaPlayer2.Player",
                {{QStringLiteral("LoopStatus"), controls->loopStatus()},
                 {QStringLiteral("Shuffle"), controls->shuffle()}});
    });
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is registered before the name is claimed, so a client that sees the name appear
    // finds the object there. All three steps must succeed before changed() sends anything.
    m_registered = bus.isConnected() && bus.registerObject(ObjectPath, this) &&
                   bus.registerService(QStringLiteral("org.mpris.MediaPlayer2.vormila"));
}

Mpris::~Mpris()
{
    if (!m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The name goes first, so that no client finds it with the object already gone.
    bus.unregisterService(QStringLiteral("org.mpris.MediaPlayer2.vormila"));
    bus.unregisterObject(ObjectPath);
}

// The id follows openCount() alone: a count of 3 gives /org/vormila/Player/Track/3, and 0 gives
// the path MPRIS reserves for no track. SetPosition() compares against it to drop requests meant
// for an earlier track.
QDBusObjectPath Mpris::trackId() const
{
    // Each address played is a track of its own.
    const int track = m_playback->openCount();
    return track == 0 ? QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"))
                      : QDBusObjectPath(QStringLiteral("/org/vormila/Player/Track/%1").arg(track));
}

QVariantMap Mpris::metadata() const
{
    QVariantMap data{{QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId())}};
    if (m_playback->openCount() == 0)
        return data;
    data.insert(QStringLiteral("xesam:title"), m_playback->nowPlayingTitle());
    data.insert(QStringLiteral("xesam:url"), m_playback->nowPlayingAddress());
    // A length not known yet is left out rather than sent as 0; durationChanged sends the whole
    // map again once there is one.
    if (m_playback->duration() > 0)
        data.insert(QStringLiteral("mpris:length"),
                    static_cast<qlonglong>(m_playback->duration() * MicrosecondsPerSecond));
    return data;
}

void Mpris::onSequenceChanged()
{
    // Told only when it changes: the list grows many times a second as it is listed.
    const bool next = m_controls->canGoNext(), previous = m_controls->canGoPrevious();
    // Both remembered values start false, so nothing is sent until there is a title on one side.
    if (next == m_toldNext && previous == m_toldPrevious)
        return;
    m_toldNext = next;
    m_toldPrevious = previous;
    changed("org.mpris.MediaPlayer2.Player",
            {{QStringLiteral("CanGoNext"), next}, {QStringLiteral("CanGoPrevious"), previous}});
}

void Mpris::refuseOpenUri()
{
    // An error reply is possible only while a D-Bus call is being handled. Qt keeps that context
    // on the registered object and not on its adaptors, which is why MprisPlayer::OpenUri() comes
    // here for it.
    if (calledFromDBus())
        sendErrorReply(QDBusError::NotSupported,
                       QStringLiteral("The catalogue decides what plays here."));
}

// Qt's adaptors do not send PropertiesChanged by themselves, so the signal is built by hand.
// `interface` names the adaptor's interface the properties belong to.
void Mpris::changed(const char *interface, const QVariantMap &properties)
{
    if (!m_registered)
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The empty list is that of properties changed without their value being given: here the
    // values are always sent along.
    signal << QString::fromLatin1(interface) << properties << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

MprisRoot::MprisRoot(Mpris *mpris) : QDBusAbstractAdaptor(mpris), m_mpris(mpris) {}

bool MprisRoot::fullscreen() const
{
    return m_mpris->fullScreen()->isChecked();
}

void MprisRoot::setFullscreen(bool on)
{
    // setChecked() emits toggled() only on a real change, and the constructor's handler then
    // announces the new Fullscreen value.
    m_mpris->fullScreen()->setChecked(on);
}

QString MprisRoot::identity() const
{
    return Product::PlayerName;
}

QString MprisRoot::desktopEntry() const
{
    return QGuiApplication::desktopFileName();
}

void MprisRoot::Raise()
{
    raiseWindow(*m_mpris->window());
}

void MprisRoot::Quit()
{
    // This passes through the window's close event, which can decline it.
    m_mpris->window()->close();
}

MprisPlayer::MprisPlayer(Mpris *mpris) : QDBusAbstractAdaptor(mpris), m_mpris(mpris) {}

QString MprisPlayer::playbackStatus() const
{
    switch (m_mpris->playback()->state()) {
    case Playback::State::Playing:
        return QStringLiteral("Playing");
    case Playback::State::Paused:
        return QStringLiteral("Paused");
    case Playback::State::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

double MprisPlayer::rate() const
{
    return m_mpris->playback()->speed();
}

void MprisPlayer::setRate(double rate)
{
    // A rate of 0 is a pause, as MPRIS has it; others are kept within the menu's.
    if (rate <= 0)
        m_mpris->playback()->pause();
    else
        m_mpris->playback()->setSpeed(std::clamp(rate, minimumRate(), maximumRate()));
}

double MprisPlayer::volume() const
{
    // The player counts in percent, MPRIS in fractions: 55 reads as 0.55. A negative volume reads
    // as 0.
    return std::max(0, m_mpris->playback()->volume()) / 100.0;
}

void MprisPlayer::setVolume(double volume)
{
    // Clamped first, then rounded to the nearest percent by the added 0.5: 0.29 * 100 comes out
    // just below 29 in floating point, and the cast alone would make it 28.
    m_mpris->playback()->setVolume(static_cast<int>(std::clamp(volume, 0.0, 1.0) * 100 + 0.5));
}

qlonglong MprisPlayer::position() const
{
    return static_cast<qlonglong>(m_mpris->playback()->position() * MicrosecondsPerSecond);
}

bool MprisPlayer::canPlay() const
{
    // Judged by the address and not by the state, so Play stays on offer while the player is
    // stopped with a playable address.
    return Playback::isPlayableAddress(m_mpris->playback()->address());
}

bool MprisPlayer::canPause() const
{
    return m_mpris->playback()->state() != Playback::State::Stopped;
}

bool MprisPlayer::canSeek() const
{
    // Needs a known duration as well as a title that is not stopped, so both stateChanged and
    // durationChanged announce it.
    return canPause() && m_mpris->playback()->duration() > 0;
}

bool MprisPlayer::canGoNext() const
{
    return m_mpris->sequence() && m_mpris->sequence()->canGoNext();
}

bool MprisPlayer::canGoPrevious() const
{
    return m_mpris->sequence() && m_mpris->sequence()->canGoPrevious();
}

QString MprisPlayer::loopStatus() const
{
    switch (m_mpris->playback()->playMode()) {
    case Playback::PlayMode::RepeatOne:
        return QStringLiteral("Track");
    case Playback::PlayMode::RepeatList:
        return QStringLiteral("Playlist");
    default:
        break;
    }
    return QStringLiteral("None");
}

// None acts only on the two repeat modes: in Shuffle it changes nothing, as MPRIS treats shuffle
// as a property apart. An unknown status is ignored.
void MprisPlayer::setLoopStatus(const QString &status)
{
    using M = Playback::PlayMode;
    Playback *playback = m_mpris->playback();
    if (status == QLatin1String("Track"))
        playback->setPlayMode(M::RepeatOne);
    else if (status == QLatin1String("Playlist"))
        playback->setPlayMode(M::RepeatList);
    else if (status == QLatin1String("None") &&
             (playback->playMode() == M::RepeatOne || playback->playMode() == M::RepeatList))
        playback->setPlayMode(M::Sequential);
}

bool MprisPlayer::shuffle() const
{
    return m_mpris->playback()->playMode() == Playback::PlayMode::Shuffle;
}

// Loop and shuffle share one play mode here, so turning shuffle on ends a loop. Turning it off
// when it is not on changes nothing, which keeps a loop running when a client writes false.
void MprisPlayer::setShuffle(bool on)
{
    using M = Playback::PlayMode;
    Playback *playback = m_mpris->playback();
    if (on)
        playback->setPlayMode(M::Shuffle);
    else if (playback->playMode() == M::Shuffle)
        playback->setPlayMode(M::Sequential);
}

void MprisPlayer::Next()
{
    if (m_mpris->sequence())
        m_mpris->sequence()->next();
}

void MprisPlayer::Previous()
{
    if (m_mpris->sequence())
        m_mpris->sequence()->previous();
}

void MprisPlayer::Pause()
{
    m_mpris->playback()->pause();
}

void MprisPlayer::PlayPause()
{
    m_mpris->playback()->togglePause();
}

void MprisPlayer::Stop()
{
    m_mpris->playback()->stop();
}

void MprisPlayer::Play()
{
    m_mpris->playback()->play();
}

// The offset is relative and may be negative: at 50 seconds, -60000000 gives a target of -10,
// which is held at 0.
void MprisPlayer::Seek(qlonglong offset)
{
    Playback *playback = m_mpris->playback();
    const double target = playback->position() + offset / MicrosecondsPerSecond;
    // Past the end there is no next title to go to: that is the end.
    if (target > playback->duration())
        playback->stop();
    else
        playback->seekTo(std::max(0.0, target));
}

// Unlike Seek(), a position outside the title is ignored rather than brought within it; exactly
// the duration is still accepted.
void MprisPlayer::SetPosition(const QDBusObjectPath &track, qlonglong position)
{
    const double seconds = position / MicrosecondsPerSecond;
    // A position for a track no longer playing is ignored, as MPRIS asks.
    if (track != m_mpris->trackId() || seconds < 0 || seconds > m_mpris->playback()->duration())
        return;
    m_mpris->playback()->seekTo(seconds);
}

void MprisPlayer::OpenUri(const QString &)
{
    m_mpris->refuseOpenUri();
}

// The Linux end of the factory. The window becomes the object's parent and deletes it; the object
// is returned even when there is no session bus, and then announces nothing.
MediaControls *MediaControls::create(QWidget *window, Playback *playback, QAction *fullScreen,
                                     PlaySequence *sequence)
{
    return new Mpris(window, playback, fullScreen, sequence);
}

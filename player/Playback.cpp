/*
 * Sits between the engine, the resume keeper and whoever plays titles, and boils what they report
 * down to one phase, state and status for the current title. Requests go down to the engine, while
 * position, pause, tracks and the rest are taken from the engine's signals as they come back, so
 * most fields hold what was last reported, not what was last asked. A title enters through open()
 * and reload(), becomes loaded when the engine says so, and leaves through onEnded(), stop() or
 * the next open(). followEngine() derives the phase of a loaded title, and setPhase() passes every
 * phase on to the quality controller and the listeners.
 */
#include "Playback.h"

#include "AddressGate.h"
#include "QualityController.h"
#include "ResumeKeeper.h"

#include <QTimer>
#include <QUrl>
#include <algorithm>

namespace {

// How long the status says where a title went on from.
constexpr int ResumeNoticeMs = 5000;

// Reason and detail stay at their defaults here; only onEnded() has them to fill in.
Playback::Failure failureOf(Playback::FailureCause cause)
{
    Playback::Failure failure;
    failure.cause = cause;
    return failure;
}

} // namespace

Playback::Playback(PlayerEngine *engine, QObject *parent, ResumeKeeper *keeper)
    : QObject(parent), m_engine(engine), m_keeper(keeper ? keeper : new ResumeKeeper({}, this)),
      m_resumeNotice(new QTimer(this))
{
    // The engine belongs to this object from here on and is deleted with it, as is the keeper made
    // above when none was passed in.
    m_engine->setParent(this);
    m_resumeNotice->setSingleShot(true);
    m_resumeNotice->setInterval(ResumeNoticeMs);
    connect(m_resumeNotice, &QTimer::timeout, this, [this] {
        m_showResumePoint = false;
        Q_EMIT statusChanged();
    });
    // Connected before the first settings are handed over, so that no answer of the engine to them
    // is missed.
    wireEngine();
    // The sound as it was left last time.
    m_requestedVolume = m_keeper->volume();
    // The stored sound goes straight to the engine, not through setVolume() and setMuted(), which
    // would write it back to the keeper and announce a request nobody made.
    m_requestedMuted = m_keeper->isMuted();
    m_engine->setVolume(m_requestedVolume);
    m_engine->setMuted(m_requestedMuted);
    // A stored name that matches no mode falls back to stopping after the title.
    m_playMode = playModeNamed(m_keeper->playMode()).value_or(PlayMode::StopAfter);
    m_quality = new QualityController(m_engine, m_keeper, this);
    connect(m_quality, &QualityController::changed, this, &Playback::statusChanged);
}

Playback::~Playback() = default;

void Playback::wireEngine()
{
    connect(m_engine, &PlayerEngine::positionChanged, this, [this](double seconds) {
        m_position = seconds;
        m_keeper->reached(seconds);
        Q_EMIT positionChanged(seconds);
        // The first position reported after a seek counts as its result, so several seeks made
        // before a report give a single seeked(), sent after positionChanged().
        if (std::exchange(m_seeking, false))
            Q_EMIT seeked(seconds);
    });
    connect(m_engine, &PlayerEngine::durationChanged, this, [this](double seconds) {
        m_duration = seconds;
        m_keeper->setLength(seconds);
        Q_EMIT durationChanged(seconds);
    });
    connect(m_engine, &PlayerEngine::pausedChanged, this, [this](bool paused) {
        m_paused = paused;
        if (paused)
            m_keeper->keep();
        followEngine();
    });
    connect(m_engine, &PlayerEngine::movingChanged, this, [this](bool moving) {
        if (moving != m_moving) {
            m_moving = moving;
            m_keeper->setMoving(moving);
            Q_EMIT movingChanged(moving);
        }
        followEngine();
    });
    connect(m_engine, &PlayerEngine::bufferingChanged, this, [this](bool buffering, int percent) {
        m_buffering = buffering;
        m_bufferFill = percent;
        followEngine();
    });
    connect(m_engine, &PlayerEngine::soundDeviceMissingChanged, this, [this](bool missing) {
        m_soundDeviceMissing = missing;
        Q_EMIT statusChanged();
    });
    // While playback waits, the status says how fast the data comes.
    connect(m_engine, &PlayerEngine::cacheChanged, this, [this] {
        if (m_buffering)
            Q_EMIT statusChanged();
    });
    connect(m_engine, &PlayerEngine::volumeChanged, this, [this](int volume) {
        // The engine has the last word: its report replaces the requested volume too, but is not
        // handed to the keeper.
        m_engineVolume = m_requestedVolume = volume;
        Q_EMIT volumeChanged(volume);
    });
    connect(m_engine, &PlayerEngine::mutedChanged, this, [this](bool muted) {
        m_engineMuted = m_requestedMuted = muted;
        Q_EMIT mutedChanged(muted);
    });
    connect(m_engine, &PlayerEngine::fileLoaded, this, [this] {
        // Must be set before followEngine(), which leaves the phase alone while nothing is loaded.
        m_loaded = true;
        m_keeper->loaded();
        followEngine();
    });
    connect(m_engine, &PlayerEngine::ended, this, &Playback::onEnded);
    connect(m_engine, &PlayerEngine::tracksChanged, this, &Playback::onTracks);
    connect(m_engine, &PlayerEngine::audioTrackChanged, this, [this](int id) {
        m_audioTrack = id;
        Q_EMIT audioTrackChanged(id);
    });
    connect(m_engine, &PlayerEngine::subtitleTrackChanged, this, [this](int id) {
        m_subtitleTrack = id;
        Q_EMIT subtitleTrackChanged(id);
    });
    connect(m_engine, &PlayerEngine::speedChanged, this, [this](double speed) {
        m_speed = speed;
        Q_EMIT speedChanged(speed);
    });
    connect(m_engine, &PlayerEngine::chaptersChanged, this,
            [this](const QList<MediaChapter> &chapters) {
                m_chapters = chapters;
                Q_EMIT chaptersChanged();
            });
    connect(m_engine, &PlayerEngine::chapterChanged, this, [this](int index) {
        m_chapter = index;
        Q_EMIT chapterChanged(index);
    });
    // Also the answer to every title played once the engine has failed to start.
    connect(m_engine, &PlayerEngine::failed, this,
            [this] { setPhase(Phase::Failed, failureOf(FailureCause::NoEngine)); });
}

bool Playback::isPlayableAddress(const QString &address)
{
    // The leading :: picks the free function; without it this member would call itself without
    // end.
    return ::isPlayableAddress(address);
}

void Playback::open(const QString &address, const QByteArray &titleKey, const QString &title)
{
    m_awaitingAddress = false;
    m_address = address;
    m_titleKey = titleKey;
    if (!isPlayableAddress(address)) {
        // Where the title played until now got to is kept before it goes.
        m_keeper->open(titleKey);
        unload();
        // A refused address still ends the title that was playing, but what is shown as now
        // playing and the open count stay as they were.
        m_engine->stop();
        setPhase(Phase::Failed,
                 failureOf(address.isEmpty() ? FailureCause::NoAddress : FailureCause::Refused));
        return;
    }
    m_nowPlayingAddress = address;
    m_nowPlayingTitle = title;
    ++m_openCount;
    m_quality->newTitle();
    Q_EMIT nowPlayingChanged();
    reload();
}

// Opens m_address again, for a new title as well as for one that stopped or ended. The keeper is
// asked first, since unload() tells it that nothing is loaded any more. If it answers 90, the
// engine starts 90 seconds in, and the same number later decides whether the resume point is
// shown.
void Playback::reload()
{
    m_resumedFrom = m_keeper->open(m_titleKey);
    unload();
    m_firstFrame = false;
    m_showResumePoint = false;
    m_resumeNotice->stop();
    setPhase(Phase::Opening);
    m_engine->load(m_address, m_resumedFrom);
}

void Playback::unload()
{
    m_loaded = false;
    m_keeper->unloaded();
    // Reset here directly and not through the keeper's reached(), so this zero is not reported to
    // it as a place the title got to. The state change is announced by the setPhase() that each
    // caller makes next.
    m_position = 0;
    Q_EMIT positionChanged(0);
}

void Playback::beginOpening()
{
    m_awaitingAddress = true;
    Q_EMIT statusChanged();
}

void Playback::cancelOpening()
{
    // Silent when no address was awaited, for instance because open() has already cleared the
    // flag.
    if (std::exchange(m_awaitingAddress, false))
        Q_EMIT statusChanged();
}

bool Playback::isAudioOnly() const
{
    if (!m_loaded || m_tracks.isEmpty())
        return false;
    // A video track that is present but not selected does not count: one selected audio track
    // beside an unselected picture is audio only. Before the tracks are known the answer is false.
    return std::none_of(m_tracks.cbegin(), m_tracks.cend(), [](const MediaTrack &track) {
        return track.kind == MediaTrack::Kind::Video && track.selected;
    });
}

Playback::State Playback::state() const
{
    // Coarser than the phase: a loaded title that is buffering still counts as playing, and one
    // being opened counts as stopped until the engine has loaded it.
    return !m_loaded ? State::Stopped : m_paused ? State::Paused : State::Playing;
}

void Playback::play()
{
    if (state() != State::Playing)
        togglePause();
}

void Playback::pause()
{
    if (state() == State::Playing)
        togglePause();
}

void Playback::togglePause()
{
    if (!m_loaded) {
        // Stopped, ended or broken off: played again, the title opens again.
        if (isPlayableAddress(m_address))
            reload();
        return;
    }
    // m_paused is not touched here; it changes when the engine reports pausedChanged.
    m_engine->setPaused(!m_paused);
}

void Playback::stop()
{
    // Stop keeps where the title got to: played again, it goes on from there.
    m_keeper->keep();
    m_keeper->unloaded();
    m_engine->stop();
    // Cleared before setPhase(), so that the state comes out as stopped, and so that later pause
    // or buffering reports cannot move the phase away from Stopped.
    m_loaded = false;
    setPhase(Phase::Stopped);
}

void Playback::seekTo(double seconds)
{
    if (!m_loaded)
        return;
    // Set before the engine is called, so that a position reported during the call already counts
    // as the seek's.
    m_seeking = true;
    m_engine->seek(seconds);
}

void Playback::seekBy(double seconds)
{
    if (!m_loaded)
        return;
    m_seeking = true;
    m_engine->seekBy(seconds);
}

void Playback::setVolume(int volume)
{
    // Out of range values are pulled in, 130 to 100 and -5 to 0. The request is announced at once,
    // while volumeChanged waits for the engine's report.
    volume = std::clamp(volume, 0, 100);
    m_requestedVolume = volume;
    m_keeper->setVolume(volume);
    m_engine->setVolume(volume);
    Q_EMIT volumeRequested(volume);
}

void Playback::setMuted(bool muted)
{
    m_requestedMuted = muted;
    m_keeper->setMuted(muted);
    m_engine->setMuted(muted);
    Q_EMIT muteRequested(muted);
}

void Playback::setSpeed(double speed)
{
    m_engine->setSpeed(speed);
}

void Playback::setAudioTrack(int id)
{
    m_engine->setAudioTrack(id);
}

void Playback::setSubtitleTrack(int id)
{
    m_engine->setSubtitleTrack(id);
}

void Playback::setChapter(int index)
{
    if (m_loaded)
        m_engine->setChapter(index);
}

void Playback::stepChapter(int step)
{
    if (m_loaded && !m_chapters.isEmpty())
        m_engine->stepChapter(step);
}

void Playback::setMaxBitrate(quint64 bitsPerSecond)
{
    m_engine->setMaxBitrate(bitsPerSecond);
    m_quality->setCap(bitsPerSecond);
}

void Playback::setPlayMode(PlayMode mode)
{
    if (mode == m_playMode)
        return;
    m_playMode = mode;
    // Kept by name, not by number: RepeatOne is entry 2 of the table and is stored as
    // "repeat-one", which the constructor looks up again.
    m_keeper->setPlayMode(QLatin1String(playModeEntry(mode).stored));
    Q_EMIT playModeChanged(mode);
}

void Playback::setPhase(Phase phase)
{
    // An empty failure wipes the one left by an earlier title.
    setPhase(phase, Failure());
}

// Phase and failure are both stored before any signal goes out, so listeners read the new pair. A
// second failure in a row with another cause sends no phaseChanged, only statusChanged.
void Playback::setPhase(Phase phase, const Failure &failure)
{
    const bool newPhase = phase != m_phase;
    m_phase = phase;
    m_failure = failure;
    m_quality->follow(phase == Phase::Opening || phase == Phase::Playing ||
                          phase == Phase::Paused || phase == Phase::Buffering,
                      phase == Phase::Buffering);
    if (newPhase)
        Q_EMIT phaseChanged(phase);
    changed();
}

void Playback::changed()
{
    // Compared with the state last announced, so going from Playing to Buffering sends no
    // stateChanged.
    if (state() != m_state) {
        m_state = state();
        Q_EMIT stateChanged(m_state);
    }
    Q_EMIT statusChanged();
}

void Playback::followEngine()
{
    // Without a loaded title the engine's reports only refresh the status; Opening, Stopped, Ended
    // and Failed hold until something sets another phase.
    if (!m_loaded)
        return changed();
    if (m_moving && !m_firstFrame) {
        // The first frame. A title that went on from before says from where, a while.
        m_firstFrame = true;
        if (m_resumedFrom > 0) {
            m_showResumePoint = true;
            m_resumeNotice->start();
        }
    }
    // The order of the tests matters: pause wins over everything, then movement. A title standing
    // still is Buffering if the engine says so or if a frame has been seen before, otherwise it is
    // still Opening.
    if (m_paused) {
        m_showResumePoint = false;
        m_resumeNotice->stop();
        setPhase(Phase::Paused);
    } else if (m_moving) {
        setPhase(Phase::Playing);
    } else if (m_buffering || m_firstFrame) {
        setPhase(Phase::Buffering);
    } else {
        setPhase(Phase::Opening); // until the first frame
    }
}

void Playback::onEnded(PlayerEngine::EndReason reason, const QString &detail)
{
    // Played to its end, the title starts from the beginning next time; broken off,
    // it goes on from where it got to.
    if (reason == PlayerEngine::EndReason::Finished)
        m_keeper->finished();
    else
        m_keeper->keep();
    // Comes after the keeper has been told how the title ended, because it marks the title as
    // unloaded there and sets the position to zero.
    unload();
    if (reason == PlayerEngine::EndReason::Finished)
        setPhase(Phase::Ended);
    else
        setPhase(Phase::Failed, {FailureCause::Ended, reason, detail});
}

void Playback::onTracks(const QList<MediaTrack> &tracks)
{
    m_tracks = tracks;
    // A stream that offers several renditions says which plays.
    m_rendition = {};
    int renditions = 0;
    for (const MediaTrack &track : tracks) {
        if (!isRendition(track))
            continue;
        ++renditions;
        if (track.selected)
            m_rendition = track.size;
    }
    // With 1280x720 and a selected 1920x1080 the rendition is 1920x1080. A single rendition offers
    // no choice and is cleared, and with none selected the size is still the invalid default.
    if (renditions < 2 || !m_rendition.isValid())
        m_rendition = {};
    Q_EMIT tracksChanged();
    Q_EMIT statusChanged();
}

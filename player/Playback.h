#pragma once

#include "PlayModes.h"
#include "PlayerEngine.h"
#include "PlayerLimits.h"

#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QString>

class QualityController;
class ResumeKeeper;
class QTimer;

// Playback as a model: what plays, in which phase, where, how loud, and the commands
// that change it. No widgets and no words: the status line, the control bar, the menu
// and the desktop's media controls all read it and drive it.
class Playback : public QObject
{
    Q_OBJECT
public:
    enum class Phase {
        Idle,    // nothing asked for yet
        Opening, // a title asked for, and no picture yet
        Playing, // frames are moving
        Paused,
        Buffering, // waiting for data, after the first frame
        Stopped,   // by the user
        Ended,     // the title ran to its end
        Failed,    // failure() says why
    };
    Q_ENUM(Phase)

    // Why nothing plays, in the Failed phase: a reason of the player's own, or the
    // engine's for ending the title.
    enum class FailureCause {
        None,
        NoAddress, // the catalogue gave an empty address
        Refused,   // not an address of a kind played here
        NoEngine,  // the engine is missing or would not start
        Ended,     // the engine ended the title: the failure's reason says why
    };
    Q_ENUM(FailureCause)
    struct Failure
    {
        FailureCause cause = FailureCause::None;
        PlayerEngine::EndReason reason = PlayerEngine::EndReason::Finished; // of Ended
        QString detail; // of an OtherError: the engine's own name for it
    };

    // As the desktop's media controls (MPRIS) see it: a title open, paused or not.
    enum class State { Stopped, Playing, Paused };
    Q_ENUM(State)

    // What follows a title that ran to its end (see PlayModes.h).
    using PlayMode = Vormila::PlayMode;

    // Plays with `engine`, which it takes over. `keeper` remembers where titles got to
    // (one of its own when null).
    explicit Playback(PlayerEngine *engine, QObject *parent = nullptr,
                      ResumeKeeper *keeper = nullptr);
    ~Playback() override;

    PlayerEngine *engine() const { return m_engine; }
    // What the player remembers of titles, the sound and the play mode.
    ResumeKeeper *keeper() const { return m_keeper; }
    // Which rendition of an adaptive stream plays (清晰度).
    QualityController *quality() const { return m_quality; }

    // Addresses of real media only (see AddressGate.h).
    static bool isPlayableAddress(const QString &address);

    // Opens the address and plays it at once, from where `titleKey` (the raw bytes of
    // the title it is for) got to when it was last played. `title` is its name for
    // people. An address that is not playable is not handed to the engine: what
    // played stops, and the phase is Failed.
    void open(const QString &address, const QByteArray &titleKey = {}, const QString &title = {});
    // The address last given, played or refused.
    QString address() const { return m_address; }
    // What plays: the last address accepted, and its title.
    QString nowPlayingAddress() const { return m_nowPlayingAddress; }
    QString nowPlayingTitle() const { return m_nowPlayingTitle; }
    // Counts the addresses accepted so far: each is a new track to the desktop.
    int openCount() const { return m_openCount; }

    // A title was asked for and its address is on its way (isAwaitingAddress()), or is
    // not coming after all.
    void beginOpening();
    void cancelOpening();
    bool isAwaitingAddress() const { return m_awaitingAddress; }

    void play();
    void pause();
    void togglePause();
    void stop();
    // Jumps to `seconds`, or by them; seeked() follows once the engine is there.
    void seekTo(double seconds);
    void seekBy(double seconds);
    // 0-100.
    void setVolume(int volume);
    void setMuted(bool muted);
    void setSpeed(double speed);
    void setAudioTrack(int id);
    void setSubtitleTrack(int id);
    void setChapter(int index);
    void stepChapter(int step);
    void setMaxBitrate(quint64 bitsPerSecond);
    // Remembered from one start to the next.
    void setPlayMode(PlayMode mode);
    PlayMode playMode() const { return m_playMode; }

    Phase phase() const { return m_phase; }
    State state() const;
    Failure failure() const { return m_failure; }
    // Frames are moving now.
    bool isMoving() const { return m_moving; }
    double position() const { return m_position; }
    double duration() const { return m_duration; }
    // What the engine last said of the sound (-1: nothing yet), and what was last asked.
    int volume() const { return m_engineVolume; }
    int requestedVolume() const { return m_requestedVolume; }
    bool isMuted() const { return m_engineMuted; }
    bool isMuteRequested() const { return m_requestedMuted; }
    double speed() const { return m_speed; }
    QList<MediaTrack> tracks() const { return m_tracks; }
    int audioTrack() const { return m_audioTrack; }
    int subtitleTrack() const { return m_subtitleTrack; }
    QList<MediaChapter> chapters() const { return m_chapters; }
    int chapter() const { return m_chapter; }
    // The title playing has sound and no picture to show (not even a cover).
    bool isAudioOnly() const;
    // The picture size of the rendition playing, when the stream offers several.
    QSize rendition() const { return m_rendition; }
    // Where the title went on from, while that is worth saying (its first seconds); 0 else.
    double resumedFrom() const { return m_showResumePoint ? m_resumedFrom : 0; }
    // How full the cache is of what playback waits for, 0-100; -1 when not known.
    int bufferFill() const { return m_buffering ? m_bufferFill : -1; }
    // How fast data comes in while playback waits for it, bytes a second; 0: not known.
    qint64 bufferSpeed() const { return m_buffering ? m_engine->cache().bytesPerSecond : 0; }
    // The title plays without its sound: no sound device could be opened for it (the
    // engine's to say, as each title opens its output).
    bool isSoundDeviceMissing() const { return m_soundDeviceMissing; }

Q_SIGNALS:
    void phaseChanged(Playback::Phase phase);
    void stateChanged(Playback::State state);
    void movingChanged(bool moving);
    void positionChanged(double seconds);
    void durationChanged(double seconds);
    void volumeChanged(int volume);
    void mutedChanged(bool muted);
    void speedChanged(double speed);
    void tracksChanged();
    void audioTrackChanged(int id);
    void subtitleTrackChanged(int id);
    void chaptersChanged();
    void chapterChanged(int index);
    void seeked(double seconds);
    // Asked for, before the engine says it: what the controls show meanwhile.
    void volumeRequested(int volume);
    void muteRequested(bool muted);
    // An address was accepted: nowPlayingAddress() and nowPlayingTitle() are the new title's.
    void nowPlayingChanged();
    // Something the status line says changed: the phase or one of its facts.
    void statusChanged();
    void playModeChanged(Playback::PlayMode mode);

private:
    void wireEngine();
    // Opens the current address from where its title got to.
    void reload();
    void unload();
    void setPhase(Phase phase);
    void setPhase(Phase phase, const Failure &failure);
    // The phase, from what the engine reports of a loaded file.
    void followEngine();
    void changed();
    void onEnded(PlayerEngine::EndReason reason, const QString &detail);
    void onTracks(const QList<MediaTrack> &tracks);

    PlayerEngine *m_engine;
    ResumeKeeper *m_keeper;
    QualityController *m_quality = nullptr;
    QTimer *m_resumeNotice;

    QString m_address;
    QByteArray m_titleKey;
    QString m_nowPlayingAddress;
    QString m_nowPlayingTitle;
    int m_openCount = 0;
    bool m_awaitingAddress = false;
    Phase m_phase = Phase::Idle;
    State m_state = State::Stopped;
    Failure m_failure;

    bool m_loaded = false;     // the engine has the current file
    bool m_firstFrame = false; // the current file has shown its first frame
    bool m_paused = false;
    bool m_moving = false;
    bool m_buffering = false;
    int m_bufferFill = 0;
    bool m_seeking = false; // a jump asked for, not yet reported by the engine
    double m_position = 0;
    double m_duration = 0;
    double m_resumedFrom = 0;
    bool m_showResumePoint = false;
    int m_engineVolume = -1;
    bool m_engineMuted = false;
    int m_requestedVolume = PlayerLimits::DefaultVolume;
    bool m_requestedMuted = false;
    double m_speed = 1;
    QList<MediaTrack> m_tracks;
    int m_audioTrack = 0;
    int m_subtitleTrack = 0;
    QSize m_rendition;
    QList<MediaChapter> m_chapters;
    int m_chapter = -1;
    // As the engine last said.
    bool m_soundDeviceMissing = false;
    PlayMode m_playMode = PlayMode::StopAfter;
};

#pragma once

#include "MediaControls.h"
#include "PlayerLimits.h"

#include <QDBusAbstractAdaptor>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QVariantMap>

class MprisPlayer;

// The player on the session bus as an MPRIS 2 media player
// (org.mpris.MediaPlayer2.vormila), so that media keys, the desktop's media
// controls and phones paired with the desktop can see and drive it. Without a
// session bus there is none of this, and nothing is said about it.
//
// Next and Previous are the titles after and before in the list as shown. The play
// mode shows as LoopStatus and Shuffle: 单片循环 is Track, 列表循环 Playlist, 随机播放
// Shuffle. MPRIS has no "stop after this title": 播放完停止 and 顺序播放 both show as None
// (and no shuffle). Setting None ends a loop in 顺序播放 and leaves 播放完停止 as it is;
// shuffle turned off goes on in 顺序播放.
class Mpris : public MediaControls, protected QDBusContext
{
    Q_OBJECT
public:
    // `window` is raised and closed from the desktop; `fullScreen` is the player's
    // full-screen action (checked: full screen); `sequence` says what is next (none:
    // there is no next).
    Mpris(QWidget *window, Playback *playback, QAction *fullScreen,
          PlaySequence *sequence = nullptr);
    ~Mpris() override;

    QWidget *window() const { return m_window; }
    Playback *playback() const { return m_playback; }
    QAction *fullScreen() const { return m_fullScreen; }
    PlaySequence *sequence() const { return m_sequence; }
    QVariantMap metadata() const;
    QDBusObjectPath trackId() const;
    // OpenUri is refused: the catalogue decides what plays.
    void refuseOpenUri();
    // The desktop is told when whether there is a title after or before did change.
    void onSequenceChanged() override;

private:
    void changed(const char *interface, const QVariantMap &properties);

    QWidget *m_window;
    Playback *m_playback;
    QAction *m_fullScreen;
    PlaySequence *m_sequence;
    MprisPlayer *m_controls = nullptr;
    // False when there is no session bus or the name is taken.
    bool m_registered = false;
    // What the desktop was last told of the titles before and after.
    bool m_toldNext = false;
    bool m_toldPrevious = false;
};

// org.mpris.MediaPlayer2
class MprisRoot : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool CanSetFullscreen READ canSetFullscreen)
    Q_PROPERTY(bool Fullscreen READ fullscreen WRITE setFullscreen)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supported)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supported)
public:
    explicit MprisRoot(Mpris *mpris);
    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool canSetFullscreen() const { return true; }
    bool fullscreen() const;
    void setFullscreen(bool on);
    bool hasTrackList() const { return false; }
    QString identity() const;
    QString desktopEntry() const;
    QStringList supported() const { return {}; }

public Q_SLOTS:
    void Raise();
    void Quit();

private:
    Mpris *m_mpris;
};

// org.mpris.MediaPlayer2.Player
class MprisPlayer : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit MprisPlayer(Mpris *mpris);
    QString playbackStatus() const;
    double rate() const;
    void setRate(double rate);
    // The speeds the player's menu offers.
    double minimumRate() const { return PlayerLimits::MinimumSpeed; }
    double maximumRate() const { return PlayerLimits::MaximumSpeed; }
    QVariantMap metadata() const { return m_mpris->metadata(); }
    double volume() const;
    void setVolume(double volume);
    qlonglong position() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    QString loopStatus() const;
    void setLoopStatus(const QString &status);
    bool shuffle() const;
    void setShuffle(bool on);
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    bool canControl() const { return true; }

public Q_SLOTS:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath &track, qlonglong position);
    void OpenUri(const QString &uri);

Q_SIGNALS:
    void Seeked(qlonglong position);

private:
    Mpris *m_mpris;
};

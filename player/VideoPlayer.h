#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>

class MpvView;
class PlayerState;
class QLabel;
class QSlider;
class QTimer;
class QToolButton;
class ScreenSaverInhibitor;

// The player control: a video surface with its own control bar (play/pause, stop,
// seek bar with time, mute, volume, full screen), status line and context menu.
// The program itself uses only the address, the full-screen state and the
// double-click notification.
class VideoPlayer : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString URL READ url WRITE setUrl)
    Q_PROPERTY(bool fullScreen READ isFullScreen WRITE setFullScreen NOTIFY fullScreenChanged)
public:
    explicit VideoPlayer(QWidget *parent = nullptr);
    ~VideoPlayer() override;

    // Opens the address and starts playing it at once. Addresses that are not a
    // network stream, a file URL or an absolute local path are refused and said so
    // in the status line. `title`, the raw bytes of the title the address is for,
    // keys where playback got to: played again, the title goes on from there.
    void setUrl(const QString &address, const QByteArray &title = {});
    QString url() const { return m_url; }

    bool isFullScreen() const { return m_fullScreen; }
    // In full screen the control bar hides itself and returns while the mouse moves.
    void setFullScreen(bool fullScreen);

    // What the status line says, and whether frames are moving right now.
    QString statusText() const;
    // A word from the rest of the program for the status line (what the catalogue is
    // doing, say), shown beside the player's own; empty to take it away.
    void setNotice(const QString &notice);
    // A title was asked for and its address is on its way: the status says 正在打开…
    // from now on, not only once the address comes. cancelOpening(): none is coming
    // after all, and the status says again what it said before.
    void beginOpening();
    void cancelOpening();
    bool isPlaying() const { return m_playing; }
    double position() const { return m_position; }
    // What the engine last said of the sound, whoever set it.
    int volume() const { return m_engineVolume; }
    bool isMuted() const { return m_engineMuted; }
    // What the engine last said of the playback speed and of the tracks it plays (0:
    // none).
    double speed() const { return m_speed; }
    // As the menu's choices do: 1 is normal speed.
    void setSpeed(double speed);
    int audioTrack() const { return m_audioTrack; }
    int subtitleTrack() const { return m_subtitleTrack; }
    // Of the renditions an adaptive stream (HLS) offers, the titles played from now on
    // play the best whose bit rate is at most this (bits per second); 0: the best.
    void setMaxBitrate(quint64 bitsPerSecond);

    // What the desktop's media controls see and do, as the control bar does.
    enum class State { Stopped, Playing, Paused };
    State state() const;
    double duration() const { return m_duration; }
    void play();
    void pause();
    void togglePause();
    void stop();
    // Jumps to `seconds`; seeked() follows once the engine is there.
    void seekTo(double seconds);
    // 0-100, as on the slider.
    void setVolume(int volume);

    static bool isPlayableAddress(const QString &address);

Q_SIGNALS:
    // A double-click on the video: mouse button, modifier keys, and where.
    void doubleClicked(int button, int shiftState, int x, int y);
    void fullScreenChanged(bool fullScreen);
    void playingChanged(bool playing);
    void stateChanged(VideoPlayer::State state);
    void durationChanged(double seconds);
    // The engine's volume, 0-100, whoever changed it.
    void volumeChanged(int volume);
    // Playback jumped, to `seconds`.
    void seeked(double seconds);
    // The engine's playback speed, whoever changed it.
    void speedChanged(double speed);
    // The status line says something else.
    void statusChanged(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void setStatus(const QString &text);
    void showStatus();
    // Loads the current address, from where its title got to.
    void open();
    // Keeps where the current title got to, or forgets it (see rememberPosition()).
    void rememberPosition();
    void saveState();
    void seekBy(double seconds);
    // The menu of the video, with its top-left corner at `pos` on the video.
    void showContextMenu(const QPoint &pos);
    void updatePlayState();
    void updateTime();

    MpvView *m_view = nullptr;
    QWidget *m_surface = nullptr; // places m_view in the layout, black until the engine runs
    QWidget *m_chrome = nullptr;  // control bar and status line
    QTimer *m_hideChrome = nullptr;
    QTimer *m_pendingMenu = nullptr;
    QPoint m_menuPos;
    QWidget *m_controls = nullptr;
    QToolButton *m_playPause = nullptr;
    QToolButton *m_stop = nullptr;
    QSlider *m_seek = nullptr;
    QLabel *m_time = nullptr;
    QToolButton *m_mute = nullptr;
    QSlider *m_volume = nullptr;
    QToolButton *m_fullScreenButton = nullptr;
    QLabel *m_status = nullptr;
    ScreenSaverInhibitor *m_inhibitor = nullptr;

    QString m_url;
    QString m_state; // the player's own word for the status line
    QString m_notice;
    bool m_fullScreen = false;
    bool m_loaded = false;
    bool m_paused = false;
    bool m_playing = false;
    bool m_buffering = false; // held up waiting for data
    int m_bufferFill = 0;
    double m_position = 0;
    State m_reportedState = State::Stopped;
    bool m_seeking = false;  // a jump asked for, not yet reported by the engine
    int m_engineVolume = -1; // none reported yet
    bool m_engineMuted = false;
    double m_speed = 1;
    int m_audioTrack = 0;
    int m_subtitleTrack = 0;
    QList<QPair<int, QString>> m_audioTracks; // id and name, as the engine lists them
    QList<QPair<int, QString>> m_subtitleTracks;
    // The picture size of the rendition playing, when the stream offers several; the
    // status line shows it.
    QSize m_rendition;

    // Resume: the current title's key, how long it is and where it got to.
    std::unique_ptr<PlayerState> m_remembered;
    QByteArray m_titleKey;
    double m_titleLength = 0;
    double m_reached = 0;
    double m_resumedAt = 0; // where the current load started, when it went on from before
    bool m_started = false; // the current load has shown its first frame
    bool m_opening = false; // beginOpening() and no address yet
    QTimer *m_saveWhilePlaying = nullptr;
    QTimer *m_saveSoon = nullptr;
    QTimer *m_resumeNotice = nullptr; // while the status says where playback went on from
    double m_duration = 0;
};

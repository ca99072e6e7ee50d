#pragma once

#include <QOpenGLWindow>

struct mpv_handle;
struct mpv_render_context;
class QTimer;

// A track of the file being played, as the engine lists it.
struct MpvTrack
{
    enum class Kind { Video, Audio, Subtitle };
    Kind kind = Kind::Video;
    int id = 0;
    QString title;    // may be empty
    QString language; // as the file says it, "chi" or "zh-CN"; may be empty
};

// The playback engine (libmpv) and the surface it draws on, through mpv's render
// API. Nothing outside this class sees libmpv.
//
// The surface is a window of its own (placed in the player with a window
// container), not a QOpenGLWidget: a widget's frames are copied once more into the
// window on every video frame, which doubled the cost of playback. Being a window,
// it reports its own mouse and keys; keys reach its event filters.
class MpvView : public QOpenGLWindow
{
    Q_OBJECT
public:
    MpvView();
    ~MpvView() override;

    bool isReady() const { return m_mpv != nullptr; }
    // Plays the address from `start` seconds in (0: its start).
    void load(const QString &address, double start = 0);
    void stop();
    void setPaused(bool paused);
    void setVolume(int volume);
    void setMuted(bool muted);
    void seek(double seconds);
    void seekBy(double seconds);
    void setSpeed(double speed);
    // The track of that id plays; 0: none of that kind.
    void setAudioTrack(int id);
    void setSubtitleTrack(int id);

Q_SIGNALS:
    void doubleClicked(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void mouseMoved();
    void contextMenuRequested(QPoint pos);
    void positionChanged(double seconds);
    void durationChanged(double seconds);
    void pausedChanged(bool paused);
    void volumeChanged(int volume);
    void mutedChanged(bool muted);
    // True while a file is open and frames are moving (not paused, not buffering).
    void playingChanged(bool playing);
    // Whether playback is held up waiting for data, and how full the cache is of what
    // it needs before playback goes on (0-100).
    void bufferingChanged(bool buffering, int percent);
    void fileLoaded();
    // Playback of the current address ended; `error`, the reason in the user's
    // words, is empty when it simply ran to its end.
    void ended(const QString &error);
    void tracksChanged(const QList<MpvTrack> &tracks);
    void audioTrackChanged(int id); // 0: none
    void subtitleTrackChanged(int id);
    void speedChanged(double speed);

protected:
    void initializeGL() override;
    void paintGL() override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void drainEvents();
    void maybeUpdate();
    void command(std::initializer_list<const char *> args);
    void waitForData(bool waiting);

    mpv_handle *m_mpv = nullptr;
    mpv_render_context *m_render = nullptr;
    bool m_idle = true; // nothing loaded: the surface shows black
    bool m_buffering = false;
    int m_bufferFill = 0;
    // Where the current title got to: the engine clears time-pos before it reports the end.
    double m_reached = 0;
    double m_duration = 0;
    QTimer *m_stall = nullptr; // runs while the engine waits for data
    // Which file is the one last asked for. Each load is a new playlist entry, and the
    // engine numbers entries in the order they are made; a file that starts, loads or
    // ends while a newer load is on its way (or under an older number) was superseded,
    // and what it reports is not the current title's.
    int m_loadsUnanswered = 0;
    qint64 m_latestEntry = 0;
    bool m_current = true;
};

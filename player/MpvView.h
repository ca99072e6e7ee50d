#pragma once

#include <QOpenGLWindow>
#include <QSize>
#include <functional>
#include <map>
#include <memory>
#include <vector>

struct MpvLibrary;
struct mpv_handle;
struct mpv_render_context;
class QThread;
class QTimer;

// A track of the file being played, as the engine lists it.
struct MpvTrack
{
    enum class Kind { Video, Audio, Subtitle };
    Kind kind = Kind::Video;
    int id = 0;
    QString title;    // may be empty
    QString language; // as the file says it, "chi" or "zh-CN"; may be empty
    QSize size;       // a video track's picture, when the engine knows it
    bool selected = false;
};

// The playback engine (libmpv) and the surface it draws on, through mpv's render
// API. Nothing outside this class sees libmpv.
//
// The surface is a window of its own (placed in the player with a window
// container), not a QOpenGLWidget: a widget's frames are copied once more into the
// window on every video frame, which doubled the cost of playback. Being a window,
// it reports its own mouse and keys; keys reach its event filters.
//
// The engine is not there from the start: libmpv, its libraries and the OpenGL driver
// take far longer to load than the window takes to appear. start() loads and starts
// it on a thread of its own; the surface is to be shown once engineStarted() says so
// (until then a VideoSurface stands in for it), and the engine is ready once the
// surface has been drawn. What is asked of it before then waits: settings are handed
// to the engine as it starts, loads and commands run, in order, once it is ready.
class MpvView : public QOpenGLWindow
{
    Q_OBJECT
public:
    MpvView();
    ~MpvView() override;

    // Starts the engine, once; the first load() starts it too.
    void start();
    bool isReady() const { return m_engine == Engine::Ready; }
    bool hasFailed() const { return m_engine == Engine::Failed; }
    // Plays the address from `start` seconds in (0: its start).
    void load(const QString &address, double start = 0);
    void stop();
    void setPaused(bool paused);
    void setVolume(int volume);
    void setMuted(bool muted);
    void seek(double seconds);
    void seekBy(double seconds);
    void setSpeed(double speed);
    // Of the renditions an adaptive stream (HLS) offers, the next address plays the
    // best whose bit rate is at most this (bits per second); 0: the best there is.
    void setMaxBitrate(quint64 bitsPerSecond);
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
    // The engine runs: the surface can be shown (and drawn on).
    void engineStarted();
    // The surface has been drawn once: what waited for the engine has been handed to it.
    void engineReady();
    // The engine library is missing or the engine would not start; said again at each
    // load, which does nothing then.
    void engineFailed();

protected:
    void initializeGL() override;
    void paintGL() override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    enum class Engine { NotStarted, Starting, Started, Ready, Failed };
    struct Start; // what the starting thread hands back

    void onStartFinished();
    void drainEvents();
    void maybeUpdate();
    void command(std::initializer_list<const char *> args);
    // A setting for the engine: false when there is no engine yet, and it has been
    // kept to be handed over as the engine starts (or dropped, if it never will).
    bool applies(const char *name, const QByteArray &value);
    // Runs `step` now when the engine is ready, or later, in order, when it is.
    // A load is marked as one: stop() takes back those still waiting.
    void whenReady(std::function<void()> step, bool isLoad = false);
    void waitForData(bool waiting);

    Engine m_engine = Engine::NotStarted;
    QThread *m_starting = nullptr;
    std::unique_ptr<Start> m_start;
    std::unique_ptr<MpvLibrary> m_lib;
    std::map<QByteArray, QByteArray> m_settings; // kept for the engine, by property name
    struct Step
    {
        bool isLoad;
        std::function<void()> run;
    };
    std::vector<Step> m_waiting; // until the engine is ready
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

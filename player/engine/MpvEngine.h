#pragma once

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <memory>
#include <vector>

struct MpvLibrary;
struct mpv_handle;
struct mpv_render_context;
class QThread;
class QTimer;

// A track of the file being played, as the engine lists it.
struct MediaTrack
{
    enum class Kind { Video, Audio, Subtitle };
    Kind kind = Kind::Video;
    int id = 0;
    QString title;    // may be empty
    QString language; // as the file says it, "chi" or "zh-CN"; may be empty
    QSize size;       // a video track's picture, when the engine knows it
    bool selected = false;
    bool coverArt = false; // a still picture that came with the sound, not a video
};

// A chapter of the file being played, as the engine lists it.
struct MediaChapter
{
    QString title;   // may be empty
    double from = 0; // seconds into the file
};

// The playback engine, libmpv, as a QObject: it loads the library, starts and stops
// the engine, takes commands, and turns the engine's events into signals. Nothing
// outside this folder sees libmpv, and nothing here is worded for a user: why
// playback ended is an EndReason.
//
// The engine is not there from the start: libmpv, its libraries and the OpenGL driver
// take far longer to load than the window takes to appear. launch() loads and starts
// it on a thread of its own; once it runs (running()), its surface (MpvView) can be
// shown, and once the surface has made its renderer the engine is ready (ready()).
// Everything asked of it before then goes through one queue (send()): settings are
// handed over as the engine starts, before it reports any value of its own, so that
// controls never flash back to its defaults; loads and commands run, in order, once
// it is ready, since a file opened before there is a renderer would have no video.
class MpvEngine : public QObject
{
    Q_OBJECT
public:
    // Why the current title stopped playing by itself.
    enum class EndReason {
        Finished,      // it ran to its end
        CannotOpen,    // the address could not be opened
        UnknownFormat, // nothing the engine can read
        NothingToPlay, // neither sound nor picture in it
        NoVideoOutput,
        NoAudioOutput,
        TimedOut,      // no data for network-timeout, however often the engine reconnected
        CutOff,        // the stream ended well before its duration
        EmptyPlaylist, // a playlist with nothing to play in it
        OtherError,    // the engine's error code says which
    };
    Q_ENUM(EndReason)

    explicit MpvEngine(QObject *parent = nullptr);
    ~MpvEngine() override;

    // mpv reads and writes numbers with the C library, and refuses to start under a
    // locale with a decimal comma (or a Chinese one). The locale is the whole
    // process's, and setting it is not safe while another thread may be reading it:
    // call this once, on the main thread, after the application object has set the
    // user's locale and before the program starts any thread of its own.
    static void prepareProcess();

    // Loads and starts the engine on a thread of its own, once; the first load() does too.
    void launch();
    bool isReady() const { return m_lifecycle == Lifecycle::Ready; }
    bool hasFailed() const { return m_lifecycle == Lifecycle::Failed; }
    // The engine's own name for one of its error codes (English, for logs and details).
    QString errorName(int engineError) const;
    // Network streams are given this long without any data before playback gives up.
    int networkTimeoutMs() const;

    // Plays the address from `from` seconds in (0: its beginning).
    void load(const QString &address, double from = 0);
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
    // Jumps to the start of chapter `index`, or by `step` chapters from the current one
    // (back by one goes to the start of the current chapter first, as mpv does).
    void setChapter(int index);
    void stepChapter(int step);

    // For the surface, on the window's thread with its OpenGL context current.
    void createRenderer();
    // False when there is no picture to draw: nothing loaded, or no renderer.
    bool render(int framebuffer, int width, int height);
    void freeRenderer();

Q_SIGNALS:
    void positionChanged(double seconds);
    void durationChanged(double seconds);
    void pausedChanged(bool paused);
    void volumeChanged(int volume);
    void mutedChanged(bool muted);
    // True while a file is open and frames are moving (not paused, not waiting for data).
    void movingChanged(bool moving);
    // Whether playback is held up waiting for data, and how full the cache is of what
    // it needs before playback goes on (0-100).
    void bufferingChanged(bool buffering, int percent);
    void fileLoaded();
    // Playback of the current address ended by itself; `engineError` is the engine's
    // own code when the reason is OtherError.
    void ended(MpvEngine::EndReason reason, int engineError);
    void tracksChanged(const QList<MediaTrack> &tracks);
    void audioTrackChanged(int id); // 0: none
    void subtitleTrackChanged(int id);
    void speedChanged(double speed);
    void chaptersChanged(const QList<MediaChapter> &chapters);
    void chapterChanged(int index); // -1: before the first, or none
    // The engine runs: its surface can be shown, and draws from now on.
    void running();
    // The surface has its renderer: what waited for the engine has been handed to it.
    void ready();
    // The engine library is missing or the engine would not start; said again at each
    // load, which does nothing then.
    void failed();
    // There is a new picture to draw (or none any more).
    void frameReady();

private:
    enum class Lifecycle { NotLaunched, Launching, Running, Ready, Failed };
    struct Launch; // what the launching thread hands back
    // Something asked of the engine.
    struct Message
    {
        enum class Kind { Set, Command, Load };
        Kind kind;
        std::vector<QByteArray> args; // Set: name, value; Command: its words; Load: address, from
    };

    void onLaunchFinished();
    void send(Message message);
    void deliver(const Message &message);
    void drainEvents();
    void decodeProperty(quint64 id, int format, void *data);
    void waitForData(bool waiting);

    Lifecycle m_lifecycle = Lifecycle::NotLaunched;
    QThread *m_launching = nullptr;
    std::unique_ptr<Launch> m_launch;
    std::unique_ptr<MpvLibrary> m_lib;
    mpv_handle *m_mpv = nullptr;
    mpv_render_context *m_render = nullptr;
    std::vector<Message> m_pending; // until the engine runs (settings) or is ready
    bool m_idle = true;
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

#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <memory>

struct EngineSettings;
class QWindow;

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
    // Of an adaptive stream (HLS): the bit rate its playlist gives the rendition the
    // track belongs to (0: none given), and the rendition's number (-1: not one).
    quint64 bitrate = 0;
    int rendition = -1;
};

// Whether the track is one of the renditions an adaptive stream offers to choose from:
// a picture of the stream's own with its number. A file's second video track is not one
// (nothing switches between them), nor is a cover picture.
inline bool isRendition(const MediaTrack &track)
{
    return track.kind == MediaTrack::Kind::Video && !track.coverArt && track.rendition >= 0;
}

// What the engine holds of the title ahead of where it plays, and how fast data comes.
struct CacheState
{
    double seconds = 0;        // buffered ahead
    qint64 bytesPerSecond = 0; // arriving now; 0 also while nothing is being fetched
};

// A chapter of the file being played, as the engine lists it.
struct MediaChapter
{
    QString title;   // may be empty
    double from = 0; // seconds into the file
};

// What the engine says of the picture and the data as they are now, for 播放信息.
struct PlaybackInfo
{
    QString codec;           // of the video, as the engine names it ("h264")
    QSize size;              // of the decoded picture
    double fps = 0;          // frames per second, as measured
    qint64 dropped = 0;      // frames dropped, by the decoder and the output
    QString hardwareDecoder; // in use; empty: decoded in software
    CacheState cache;
};

// A frame shown before a seek, at some time of a title: the preview's engine makes
// them, on threads of its own.
class PreviewEngine : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Frames of the title at `address` from now on. Nothing is loaded until the first
    // request.
    virtual void open(const QString &address) = 0;
    // The frame at `seconds` (the keyframe before it), `width` device pixels wide. Only
    // the latest request counts: one made while another is decoded replaces any waiting.
    virtual void request(double seconds, int width) = 0;

Q_SIGNALS:
    // The frame asked for at `seconds`.
    void frameReady(double seconds, const QImage &frame);
    // No frame will come for this title (the engine cannot start, the address cannot be
    // opened a second time).
    void failed();
};

// The playback engine as the player sees it: it starts, takes commands and says what
// happens, in values of its own (nothing here is worded for a user, and nothing names
// the library behind it). Playback drives it; the engine's own code implements it, and
// the tests drive the player's rules with a fake.
//
// The engine is not there from the start: it takes far longer to load than the window
// takes to appear, and holds more memory than the rest of the program, so nothing of it
// is loaded until a title is about to be played. launch() starts it in the background
// (the first load() does too); once it runs (running()), its surface can be shown, and
// once the surface can draw, the engine is ready (ready()). Everything asked of it
// before then waits its turn, in order: settings are handed over as the engine starts,
// before it reports any value of its own; loads and commands once it is ready.
class PlayerEngine : public QObject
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
        TimedOut,      // no data for networkTimeoutMs(), however often the engine reconnected
        CutOff,        // the stream ended well before its duration
        EmptyPlaylist, // a playlist with nothing to play in it
        OtherError,    // the engine's own name for it comes with it
    };
    Q_ENUM(EndReason)

    // The engine the program plays with (made here and nowhere else).
    static PlayerEngine *create(const EngineSettings &settings, QObject *parent);
    // An engine of its own for the frames shown over the seek bar: no sound, no
    // subtitles, the smallest rendition, a small cache.
    static PreviewEngine *createPreview(const EngineSettings &settings, QObject *parent);
    // Waits up to `ms` for the preview engines let go to have closed; false while one
    // still closes (its read held up by a server that does not answer).
    static bool waitForPreviews(int ms);
    // Whatever the process must be before the engine can run there. Call it once, on
    // the main thread, after the application object has set the user's locale and
    // before the program starts any thread of its own.
    static void prepareProcess();

    using QObject::QObject;

    // Starts the engine in the background, once; the first load() does too.
    virtual void launch() = 0;
    // Whether it was started: loading, running, or failed.
    virtual bool isLaunched() const = 0;
    virtual bool isReady() const = 0;
    virtual bool hasFailed() const = 0;
    // Network streams are given this long without any data before playback gives up.
    virtual int networkTimeoutMs() const = 0;

    // The window the engine draws the video on, made on the first call; it belongs to
    // whoever takes it in (a window container) and must go before the engine.
    virtual QWindow *surface() = 0;
    // A card to show on the surface instead of the video (a title with no picture): its
    // title in large type, and under it `detail`. An empty title takes it away.
    virtual void setCard(const QString &title, const QString &detail) = 0;
    // Lines drawn over the video's top left corner (播放信息); none takes them away.
    virtual void setOverlay(const QStringList &lines) = 0;
    // While wanted, info() follows the picture and the data; not wanted, it costs nothing.
    virtual void setInfoWanted(bool wanted) = 0;
    virtual PlaybackInfo info() const = 0;
    virtual CacheState cache() const = 0;
    // The picture shown now, at the video's own size, without subtitles: screenshotTaken()
    // follows, with a null image when there is none.
    virtual void takeScreenshot() = 0;

    // Plays the address from `from` seconds in (0: its beginning).
    virtual void load(const QString &address, double from = 0) = 0;
    virtual void stop() = 0;
    virtual void setPaused(bool paused) = 0;
    virtual void setVolume(int volume) = 0;
    virtual void setMuted(bool muted) = 0;
    virtual void seek(double seconds) = 0;
    virtual void seekBy(double seconds) = 0;
    virtual void setSpeed(double speed) = 0;
    // Of the renditions an adaptive stream (HLS) offers, the next address plays the
    // best whose bit rate is at most this (bits per second); 0: the best there is.
    virtual void setMaxBitrate(quint64 bitsPerSecond) = 0;
    // Of an adaptive stream: the video track `videoId` plays from where the title is,
    // and with it the audio track `audioId` unless 0, in one step (one refill).
    virtual void selectRendition(int videoId, int audioId) = 0;
    // The track of that id plays; 0: none of that kind.
    virtual void setAudioTrack(int id) = 0;
    virtual void setSubtitleTrack(int id) = 0;
    // Jumps to the start of chapter `index`, or by `step` chapters from the current one
    // (back by one goes to the start of the current chapter first).
    virtual void setChapter(int index) = 0;
    virtual void stepChapter(int step) = 0;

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
    // The title's sound goes to no device: none could be opened (no sound server, no
    // sound card), and the engine plays the title on without it, to its end. False
    // again once the title lets go of the output: each title tries the devices anew.
    // Silence asked for (an output that plays nothing, chosen) is not this.
    void soundDeviceMissingChanged(bool missing);
    void fileLoaded();
    // About once a second while data comes in (and once when it stops).
    void cacheChanged(const CacheState &cache);
    // A rendition of the adaptive stream playing failed to give a segment (not found,
    // cut off): better not chosen again for this title.
    void renditionFailed(int rendition);
    // Playback of the current address ended by itself; `detail` is the engine's own
    // name for an OtherError (English, for logs and details), empty otherwise.
    void ended(PlayerEngine::EndReason reason, const QString &detail);
    void tracksChanged(const QList<MediaTrack> &tracks);
    void audioTrackChanged(int id); // 0: none
    void subtitleTrackChanged(int id);
    void speedChanged(double speed);
    void chaptersChanged(const QList<MediaChapter> &chapters);
    void chapterChanged(int index); // -1: before the first, or none
    // The engine runs: its surface can be shown, and draws from now on.
    void running();
    // The surface can draw: what waited for the engine has been handed to it.
    void ready();
    // The engine is missing or would not start; said again at each load, which does
    // nothing then.
    void failed();
    void screenshotTaken(const QImage &picture);
};

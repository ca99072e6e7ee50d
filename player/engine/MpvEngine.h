#pragma once

#include "MpvLibrary.h"
#include "MpvRenderer.h"
#include "PlayerEngine.h"
#include "Settings.h"

#include <QPointer>
#include <memory>
#include <vector>

class HeapTrimmer;
class MpvState;
class MpvView;
struct MpvStart;
class QThread;

// The playback engine, libmpv, behind the player's engine interface: it loads the
// library, starts and stops the engine, takes commands, and turns the engine's events
// into signals. Nothing outside this folder sees libmpv.
//
// libmpv, its libraries and the OpenGL driver take far longer to load than the window
// takes to appear: launch() loads and starts it on a thread of its own. Once it runs,
// its surface (MpvView) can be shown, and once the surface has made its renderer the
// engine is ready. Everything asked of it before then goes through one queue (send()):
// settings are handed over as the engine starts, before it reports any value of its
// own, so that controls never flash back to its defaults; loads and commands run, in
// order, once it is ready, since a file opened before there is a renderer would have
// no video.
//
// Its jobs are in files of their own: the launch (MpvLaunch.cpp), the queue and the
// commands (MpvEngine.cpp), the events (MpvEvents.cpp) and what its properties say
// (MpvState), the renderer (MpvRenderer), what its log says (MpvLog).
class MpvEngine : public PlayerEngine
{
    Q_OBJECT
public:
    MpvEngine(const EngineSettings &settings, QObject *parent = nullptr);
    ~MpvEngine() override;

    void launch() override;
    bool isLaunched() const override { return m_lifecycle != Lifecycle::NotLaunched; }
    bool isReady() const override { return m_lifecycle == Lifecycle::Ready; }
    bool hasFailed() const override { return m_lifecycle == Lifecycle::Failed; }
    int networkTimeoutMs() const override;
    QWindow *surface() override;
    void setCard(const QString &title, const QString &detail) override;
    void setOverlay(const QStringList &lines) override;
    void setInfoWanted(bool wanted) override;
    PlaybackInfo info() const override;
    CacheState cache() const override;
    void takeScreenshot() override;

    void load(const QString &address, double from = 0) override;
    void stop() override;
    void setPaused(bool paused) override;
    void setVolume(int volume) override;
    void setMuted(bool muted) override;
    void seek(double seconds) override;
    void seekBy(double seconds) override;
    void setSpeed(double speed) override;
    void setMaxBitrate(quint64 bitsPerSecond) override;
    void selectRendition(int videoId, int audioId) override;
    void setAudioTrack(int id) override;
    void setSubtitleTrack(int id) override;
    void setChapter(int index) override;
    void stepChapter(int step) override;

    // For the surface, on the window's thread with its OpenGL context current.
    void createRenderer();
    // False when there is no picture to draw: nothing loaded, or no renderer.
    bool render(int framebuffer, int width, int height);
    void freeRenderer();

Q_SIGNALS:
    // There is a new picture to draw (or none any more).
    void frameReady();

private:
    enum class Lifecycle { NotLaunched, Launching, Running, Ready, Failed };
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
    void observeInfo();
    // What FFmpeg says of the network (a read that waited network-timeout for a byte, a
    // rendition's segment that could not be had), and the engine's listing of the
    // tracks, with each rendition's bit rate.
    void readLog(const mpv_event_log_message &message);
    void fileEnded(const mpv_event_end_file &end);
    // The engine's own name for one of its error codes.
    QString errorName(int engineError) const;

    Lifecycle m_lifecycle = Lifecycle::NotLaunched;
    QThread *m_launching = nullptr;
    std::unique_ptr<MpvStart> m_launch; // what the launching thread hands back
    EngineSettings m_settings;
    QPointer<MpvView> m_view;
    // Declared in the order they are made; each goes before what it was made with.
    std::unique_ptr<MpvLibrary> m_lib;
    MpvHandle m_mpv;
    MpvRenderer m_renderer;
    MpvState *m_state;
    HeapTrimmer *m_heaps;
    std::vector<Message> m_pending; // until the engine runs (settings) or is ready
    // Which file is the one last asked for. Each load is a new playlist entry, and the
    // engine numbers entries in the order they are made; a file that starts, loads or
    // ends while a newer load is on its way (or under an older number) was superseded,
    // and what it reports is not the current title's.
    int m_loadsUnanswered = 0;
    qint64 m_latestEntry = 0;
    bool m_current = true;
    // Stopped since the last load: how its file ends is no news.
    bool m_stopped = false;
    bool m_infoWanted = false;
};

#include "MpvEngine.h"

#include "EngineOptions.h"
#include "MpvNodes.h"
#include "MpvProperties.h"
#include "MpvView.h"

#include <QOpenGLContext>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <clocale>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace MpvIds;

namespace {

// The engine tells its rate about once a second while its demuxer turns.
constexpr int RateToldMs = 1500;

void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(QByteArray(name))) : nullptr;
}

} // namespace

struct MpvEngine::Launch
{
    MpvLibrary mpv;
    mpv_handle *handle = nullptr; // null: it did not start
    QString error;
};

namespace {

// On the launching thread: loads libmpv and creates the engine with the player's options.
void launchEngine(MpvLibrary &mpv, mpv_handle *&handle, QString &error,
                  const EngineSettings &settings)
{
    if (!mpv.load(settings.library, &error))
        return;
    mpv_handle *engine = mpv.mpv_create();
    if (!engine) {
        error = QStringLiteral("mpv_create() failed (LC_NUMERIC is %1, not C)")
                    .arg(QString::fromLocal8Bit(std::setlocale(LC_NUMERIC, nullptr)));
        return;
    }
    setEngineOptions(settings.networkTimeout, [&mpv, engine](const char *name, const char *value) {
        mpv.mpv_set_option_string(engine, name, value);
    });
    mpv.mpv_set_option_string(engine, "vo", "libmpv");
    mpv.mpv_set_option_string(engine, "hwdec", settings.hwdec.toUtf8().constData());
    if (!settings.audioOutput.isEmpty())
        mpv.mpv_set_option_string(engine, "ao", settings.audioOutput.toUtf8().constData());
    if (const int status = mpv.mpv_initialize(engine); status < 0) {
        error = QString::fromUtf8(mpv.mpv_error_string(status));
        mpv.mpv_terminate_destroy(engine);
        return;
    }
    handle = engine;
    // The OpenGL driver (Mesa's, with LLVM, is some 60 MB of libraries) takes longer to
    // load than all of the above: a context made and dropped here loads it on this
    // thread, so that the surface's first drawing, on the window's, costs little.
    QOpenGLContext driver;
    driver.create();
}

} // namespace

MpvEngine::MpvEngine(const EngineSettings &settings, QObject *parent)
    : PlayerEngine(parent), m_settings(settings)
{}

MpvEngine::~MpvEngine()
{
    // A launch under way cannot be interrupted (it is mostly the dynamic loader at
    // work): it is waited for, a fraction of a second at most.
    if (m_launching)
        m_launching->wait();
    if (m_launch && m_launch->handle)
        m_launch->mpv.mpv_terminate_destroy(m_launch->handle);
    // The surface frees the renderer before the engine goes (it needs the surface's
    // OpenGL context); the engine cannot be destroyed while a renderer uses it.
    Q_ASSERT(!m_render);
    if (m_mpv)
        m_lib->mpv_terminate_destroy(m_mpv);
}

QString MpvEngine::errorName(int engineError) const
{
    return m_lib ? QString::fromUtf8(m_lib->mpv_error_string(engineError))
                 : QString::number(engineError);
}

int MpvEngine::networkTimeoutMs() const
{
    return static_cast<int>(m_settings.networkTimeout) * 1000;
}

QWindow *MpvEngine::surface()
{
    if (!m_view)
        m_view = new MpvView(this);
    return m_view;
}

void MpvEngine::setCard(const QString &title, const QString &detail)
{
    if (m_view)
        m_view->setCard(title, detail);
}

void MpvEngine::setOverlay(const QStringList &lines)
{
    if (m_view)
        m_view->setOverlay(lines);
}

void MpvEngine::setInfoWanted(bool wanted)
{
    if (wanted == m_infoWanted)
        return;
    m_infoWanted = wanted;
    m_info = {};
    m_outputDropped = m_decoderDropped = 0;
    if (!m_mpv)
        return; // observed once the engine runs
    if (wanted)
        observeInfo();
    else
        m_lib->mpv_unobserve_property(m_mpv, InfoGroup);
}

PlaybackInfo MpvEngine::info() const
{
    PlaybackInfo info = m_info;
    info.cache = m_cache;
    return info;
}

void MpvEngine::observeInfo()
{
    for (const InfoProperty &property : InfoProperties)
        m_lib->mpv_observe_property(m_mpv, InfoGroup, property.name, property.format);
}

void MpvEngine::takeScreenshot()
{
    if (!m_mpv || m_idle) {
        Q_EMIT screenshotTaken({});
        return;
    }
    ScreenshotCommand command;
    m_lib->mpv_command_node_async(m_mpv, ScreenshotReply, command.node());
}

void MpvEngine::launch()
{
    if (m_lifecycle != Lifecycle::NotLaunched)
        return;
    m_lifecycle = Lifecycle::Launching;
    m_launch = std::make_unique<Launch>();
    m_launching = QThread::create(launchEngine, std::ref(m_launch->mpv), std::ref(m_launch->handle),
                                  std::ref(m_launch->error), m_settings);
    m_launching->setParent(this);
    connect(m_launching, &QThread::finished, this, &MpvEngine::onLaunchFinished);
    m_launching->start();
}

void MpvEngine::onLaunchFinished()
{
    m_launching->wait();
    delete m_launching;
    m_launching = nullptr;
    const std::unique_ptr<Launch> launched = std::move(m_launch);
    if (!launched->handle) {
        qWarning("vormila: the playback engine cannot start: %s", qPrintable(launched->error));
        m_lifecycle = Lifecycle::Failed;
        m_pending.clear();
        Q_EMIT failed();
        return;
    }
    m_lib = std::make_unique<MpvLibrary>(launched->mpv);
    m_mpv = launched->handle;
    m_lifecycle = Lifecycle::Running;
    // What the controls were set to while the engine was loading, before anything
    // reports the engine's own values; the rest waits for the renderer.
    std::erase_if(m_pending, [this](const Message &message) {
        if (message.kind != Message::Kind::Set)
            return false;
        const char *value = message.args[1].constData();
        m_lib->mpv_set_property(m_mpv, message.args[0].constData(), MPV_FORMAT_STRING, &value);
        return true;
    });
    for (const ObservedProperty &property : ObservedProperties)
        m_lib->mpv_observe_property(m_mpv, property.id, property.name, property.format);
    if (m_infoWanted)
        observeInfo();
    // FFmpeg's warnings (a read that timed out, a segment missing), and the engine's
    // listing of the tracks, with each rendition's bit rate.
    m_lib->mpv_request_log_messages(m_mpv, "info");

    // A network title ends when nothing came for network-timeout on the connection
    // being read: FFmpeg's read times out then, and says so (readLog()). That is the
    // one place that sees each byte as it comes in. The engine itself says nothing of
    // them while its demuxer is inside one read (a packet, a segment's start, on a
    // slow link), so its silence, however long, is no sign of a dead link.
    //
    // While the engine waits, a rate it has not told again for a while is not what comes
    // now: its demuxer has been inside one read all that time (cache-speed is counted as
    // each read returns). What it told covered its last second; since then, less came
    // than would have made it turn, so the rate said is that second's bytes over all the
    // time since, and it falls for as long as the read lasts.
    m_staleRate = new QTimer(this);
    m_staleRate->setInterval(500);
    connect(m_staleRate, &QTimer::timeout, this, [this] {
        if (!m_rateTold.isValid() || m_rateTold.elapsed() < RateToldMs || m_toldRate <= 0)
            return;
        m_cache.bytesPerSecond = m_toldRate * 1000 / m_rateTold.elapsed();
        Q_EMIT cacheChanged(m_cache);
    });
    // Every file the engine opens starts threads of its own (demuxer, decoders), which
    // the C library gives heaps of their own; what they free there stays the process's
    // until it is handed back. Without this, each title played added some of it to
    // the memory at rest, some 45 MiB over 200 titles. A while after a file ends (its
    // threads are gone by then), and off this thread, as it walks every heap.
    m_trim = new QTimer(this);
    m_trim->setSingleShot(true);
    m_trim->setInterval(2000);
    connect(m_trim, &QTimer::timeout, this, [] {
#if defined(__GLIBC__)
        QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
    });
    // Called on mpv's own thread: only post to ours, never call mpv from here.
    m_lib->mpv_set_wakeup_callback(
        m_mpv,
        [](void *self) {
            QMetaObject::invokeMethod(static_cast<MpvEngine *>(self), &MpvEngine::drainEvents,
                                      Qt::QueuedConnection);
        },
        this);
    Q_EMIT running();
}

void MpvEngine::createRenderer()
{
    if (m_lifecycle != Lifecycle::Running || m_render)
        return;
    mpv_opengl_init_params glInit{procAddress, nullptr};
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (m_lib->mpv_render_context_create(&m_render, m_mpv, params) < 0) {
        // Without it the engine cannot show video, and says so when a title is played.
        m_render = nullptr;
    } else {
        // Called on mpv's render thread: only post to ours.
        m_lib->mpv_render_context_set_update_callback(
            m_render,
            [](void *self) {
                QMetaObject::invokeMethod(static_cast<MpvEngine *>(self), &MpvEngine::frameReady,
                                          Qt::QueuedConnection);
            },
            this);
    }
    // Drawn, or about to be: what waited for the engine goes to it from the event loop,
    // outside the drawing, in the order it was asked for.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_lifecycle = Lifecycle::Ready;
            for (const Message &message : std::exchange(m_pending, {}))
                deliver(message);
            Q_EMIT ready();
        },
        Qt::QueuedConnection);
}

bool MpvEngine::render(int framebuffer, int width, int height)
{
    // With nothing loaded mpv draws nothing at all, and the last picture of the
    // previous title would stay on screen.
    if (!m_render || m_idle)
        return false;
    mpv_opengl_fbo fbo{framebuffer, width, height, 0};
    int flipY = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    m_lib->mpv_render_context_render(m_render, params);
    return true;
}

void MpvEngine::freeRenderer()
{
    if (m_render)
        m_lib->mpv_render_context_free(std::exchange(m_render, nullptr));
}

void MpvEngine::send(Message message)
{
    switch (m_lifecycle) {
    case Lifecycle::Ready:
        deliver(message);
        break;
    case Lifecycle::Failed:
        break;
    case Lifecycle::Running:
        if (message.kind == Message::Kind::Set) {
            deliver(message);
            break;
        }
        [[fallthrough]];
    case Lifecycle::NotLaunched:
    case Lifecycle::Launching:
        m_pending.push_back(std::move(message));
        break;
    }
}

void MpvEngine::deliver(const Message &message)
{
    switch (message.kind) {
    case Message::Kind::Set: {
        const char *value = message.args[1].constData();
        m_lib->mpv_set_property_async(m_mpv, 0, message.args[0].constData(), MPV_FORMAT_STRING,
                                      &value);
        break;
    }
    case Message::Kind::Command: {
        std::vector<const char *> argv;
        for (const QByteArray &arg : message.args)
            argv.push_back(arg.constData());
        argv.push_back(nullptr);
        m_lib->mpv_command_async(m_mpv, 0, argv.data());
        break;
    }
    case Message::Kind::Load: {
        // Where to start is an option the engine reads as each file starts: it is set
        // for every load, so that one title's start is never another's.
        const char *from[] = {"set", "start", message.args[1].constData(), nullptr};
        m_lib->mpv_command_async(m_mpv, 0, from);
        // An argument array, never a command string: the address cannot smuggle in
        // further commands or options.
        const char *argv[] = {"loadfile", message.args[0].constData(), "replace", nullptr};
        ++m_loadsUnanswered;
        m_current = false;
        m_stopped = false;
        m_lib->mpv_command_async(m_mpv, LoadReply, argv);
        const char *play = "no";
        m_lib->mpv_set_property_async(m_mpv, 0, "pause", MPV_FORMAT_STRING, &play);
        break;
    }
    }
}

void MpvEngine::load(const QString &address, double from)
{
    if (m_lifecycle == Lifecycle::Failed) {
        Q_EMIT failed();
        return;
    }
    launch();
    send({Message::Kind::Load,
          {address.toUtf8(), from > 0 ? QByteArray::number(from, 'f', 3) : "none"}});
}

void MpvEngine::stop()
{
    // A title still waiting for the engine is not opened at all: stopped once the
    // engine had it, it might already have asked its server for the file.
    std::erase_if(m_pending,
                  [](const Message &message) { return message.kind == Message::Kind::Load; });
    waitForData(false);
    send({Message::Kind::Command, {"stop"}});
    // How the file it let go of ended is no news: an end it reached just before the
    // stop, still in the queue, would otherwise be taken for the end of whatever the
    // playback went on to (a refused address's failure).
    m_stopped = true;
}

void MpvEngine::setPaused(bool paused)
{
    send({Message::Kind::Set, {"pause", paused ? "yes" : "no"}});
}

void MpvEngine::setVolume(int volume)
{
    send({Message::Kind::Set, {"volume", QByteArray::number(volume)}});
}

void MpvEngine::setMuted(bool muted)
{
    send({Message::Kind::Set, {"mute", muted ? "yes" : "no"}});
}

void MpvEngine::seek(double seconds)
{
    send({Message::Kind::Command, {"seek", QByteArray::number(seconds, 'f', 3), "absolute"}});
}

void MpvEngine::seekBy(double seconds)
{
    send({Message::Kind::Command, {"seek", QByteArray::number(seconds, 'f', 3), "relative+exact"}});
}

void MpvEngine::setSpeed(double speed)
{
    send({Message::Kind::Set, {"speed", QByteArray::number(speed, 'f', 3)}});
}

void MpvEngine::setMaxBitrate(quint64 bitsPerSecond)
{
    send({Message::Kind::Set,
          {"hls-bitrate", bitsPerSecond ? QByteArray::number(bitsPerSecond) : "max"}});
}

void MpvEngine::selectRendition(int videoId, int audioId)
{
    // Back to back, the engine takes both before it refills the cache for them.
    send({Message::Kind::Set, {"vid", QByteArray::number(videoId)}});
    if (audioId > 0)
        send({Message::Kind::Set, {"aid", QByteArray::number(audioId)}});
}

void MpvEngine::setAudioTrack(int id)
{
    send({Message::Kind::Set, {"aid", id > 0 ? QByteArray::number(id) : "no"}});
}

void MpvEngine::setSubtitleTrack(int id)
{
    send({Message::Kind::Set, {"sid", id > 0 ? QByteArray::number(id) : "no"}});
}

void MpvEngine::setChapter(int index)
{
    send({Message::Kind::Set, {"chapter", QByteArray::number(index)}});
}

void MpvEngine::stepChapter(int step)
{
    send({Message::Kind::Command, {"add", "chapter", QByteArray::number(step)}});
}

void MpvEngine::waitForData(bool waiting)
{
    if (!m_staleRate)
        return;
    if (!waiting)
        m_staleRate->stop();
    else if (!m_staleRate->isActive())
        m_staleRate->start();
}

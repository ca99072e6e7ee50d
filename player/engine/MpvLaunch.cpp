#include "MpvEngine.h"
#include "MpvProperties.h"
#include "MpvStart.h"
#include "MpvState.h"

#include <QOpenGLContext>
#include <QThread>

// The engine from its launch to ready: loaded and started on a thread of its own, then
// given what was asked of it meanwhile, then its renderer made as its surface is first
// drawn.

using namespace MpvIds;

namespace {

// On the launching thread.
void launchEngine(MpvStart &launch, const EngineSettings &settings)
{
    MpvOptions own = {{"vo", "libmpv"}, {"hwdec", settings.hwdec.toUtf8()}};
    if (!settings.audioOutput.isEmpty())
        own.emplace_back("ao", settings.audioOutput.toUtf8());
    launch = startMpv(settings, own);
    if (!launch.engine)
        return;
    // The OpenGL driver (Mesa's, with LLVM, is some 60 MB of libraries) takes longer to
    // load than all of the above: a context made and dropped here loads it on this
    // thread, so that the surface's first drawing, on the window's, costs little.
    QOpenGLContext driver;
    driver.create();
}

} // namespace

void MpvEngine::launch()
{
    if (m_lifecycle != Lifecycle::NotLaunched)
        return;
    m_lifecycle = Lifecycle::Launching;
    m_launch = std::make_unique<MpvStart>();
    m_launching = QThread::create(launchEngine, std::ref(*m_launch), m_settings);
    m_launching->setParent(this);
    connect(m_launching, &QThread::finished, this, &MpvEngine::onLaunchFinished);
    m_launching->start();
}

void MpvEngine::onLaunchFinished()
{
    m_launching->wait();
    delete m_launching;
    m_launching = nullptr;
    const std::unique_ptr<MpvStart> launched = std::move(m_launch);
    if (!launched->engine) {
        qWarning("vormila: the playback engine cannot start: %s", qPrintable(launched->error));
        m_lifecycle = Lifecycle::Failed;
        m_pending.clear();
        Q_EMIT failed();
        return;
    }
    // The table first: the handle's deleter calls through it.
    m_lib = std::move(launched->library);
    m_mpv = std::move(launched->engine);
    m_lifecycle = Lifecycle::Running;
    mpv_handle *mpv = m_mpv.get();
    // What the controls were set to while the engine was loading, before anything
    // reports the engine's own values; the rest waits for the renderer.
    std::erase_if(m_pending, [this, mpv](const Message &message) {
        if (message.kind != Message::Kind::Set)
            return false;
        const char *value = message.args[1].constData();
        m_lib->mpv_set_property(mpv, message.args[0].constData(), MPV_FORMAT_STRING, &value);
        return true;
    });
    for (const ObservedProperty &property : ObservedProperties)
        m_lib->mpv_observe_property(mpv, property.id, property.name, property.format);
    if (m_infoWanted)
        observeInfo();
    // FFmpeg's warnings (a read that timed out, a segment missing), and the engine's
    // listing of the tracks, with each rendition's bit rate.
    m_lib->mpv_request_log_messages(mpv, "info");
    // Called on mpv's own thread: only post to ours, never call mpv from here.
    m_lib->mpv_set_wakeup_callback(
        mpv,
        [](void *self) {
            QMetaObject::invokeMethod(static_cast<MpvEngine *>(self), &MpvEngine::drainEvents,
                                      Qt::QueuedConnection);
        },
        this);
    Q_EMIT running();
}

void MpvEngine::createRenderer()
{
    if (m_lifecycle != Lifecycle::Running || m_renderer.exists())
        return;
    // Without it the engine cannot show video, and says so when a title is played.
    m_renderer.create(*m_lib, m_mpv.get(), this);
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
    if (!m_renderer.exists() || m_state->isIdle())
        return false;
    m_renderer.render(framebuffer, width, height);
    return true;
}

void MpvEngine::freeRenderer()
{
    m_renderer.free();
}

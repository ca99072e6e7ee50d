#include "MpvEngine.h"

#include "HeapTuning.h"
#include "MpvNodes.h"
#include "MpvProperties.h"
#include "MpvStart.h"
#include "MpvState.h"
#include "MpvView.h"

#include <QThread>

// The engine's face to the player: what it is asked, queued until it can be given.

using namespace MpvIds;

MpvEngine::MpvEngine(const EngineSettings &settings, QObject *parent)
    : PlayerEngine(parent), m_settings(settings),
      m_state(new MpvState(this, settings.audioOutput.split(QLatin1Char(',')).contains(u"null"))),
      m_heaps(new HeapTrimmer(this))
{}

MpvEngine::~MpvEngine()
{
    // A launch under way cannot be interrupted (it is mostly the dynamic loader at
    // work): it is waited for, a fraction of a second at most. An engine it started
    // goes with it.
    if (m_launching)
        m_launching->wait();
    m_launch.reset();
    // The surface frees the renderer before the engine goes (it needs the surface's
    // OpenGL context); the engine cannot be destroyed while a renderer uses it.
    Q_ASSERT(!m_renderer.exists());
    // While this object is whole: until it returns, the engine may still wake it.
    m_mpv.reset();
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
    m_state->resetInfo();
    if (!m_mpv)
        return; // observed once the engine runs
    if (wanted)
        observeInfo();
    else
        m_lib->mpv_unobserve_property(m_mpv.get(), InfoGroup);
}

PlaybackInfo MpvEngine::info() const
{
    return m_state->info();
}

CacheState MpvEngine::cache() const
{
    return m_state->cache();
}

void MpvEngine::observeInfo()
{
    for (const InfoProperty &property : InfoProperties)
        m_lib->mpv_observe_property(m_mpv.get(), InfoGroup, property.name, property.format);
}

void MpvEngine::takeScreenshot()
{
    if (!m_mpv || m_state->isIdle()) {
        Q_EMIT screenshotTaken({});
        return;
    }
    ScreenshotCommand command;
    m_lib->mpv_command_node_async(m_mpv.get(), ScreenshotReply, command.node());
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
        m_lib->mpv_set_property_async(m_mpv.get(), 0, message.args[0].constData(),
                                      MPV_FORMAT_STRING, &value);
        break;
    }
    case Message::Kind::Command: {
        std::vector<const char *> argv;
        for (const QByteArray &arg : message.args)
            argv.push_back(arg.constData());
        argv.push_back(nullptr);
        m_lib->mpv_command_async(m_mpv.get(), 0, argv.data());
        break;
    }
    case Message::Kind::Load: {
        // Where to start is an option the engine reads as each file starts: it is set
        // for every load, so that one title's start is never another's.
        const char *from[] = {"set", "start", message.args[1].constData(), nullptr};
        m_lib->mpv_command_async(m_mpv.get(), 0, from);
        // An argument array, never a command string: the address cannot smuggle in
        // further commands or options.
        const char *argv[] = {"loadfile", message.args[0].constData(), "replace", nullptr};
        ++m_loadsUnanswered;
        m_current = false;
        m_stopped = false;
        m_lib->mpv_command_async(m_mpv.get(), LoadReply, argv);
        const char *play = "no";
        m_lib->mpv_set_property_async(m_mpv.get(), 0, "pause", MPV_FORMAT_STRING, &play);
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
    m_state->waitForData(false);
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

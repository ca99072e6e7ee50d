#include "MpvView.h"

#include "EngineOptions.h"
#include "MpvLibrary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QThread>
#include <QTimer>
#include <clocale>
#include <vector>

namespace {

enum Observed : uint64_t {
    TimePos = 1,
    Duration,
    Pause,
    Volume,
    Mute,
    CoreIdle,
    IdleActive,
    PausedForCache,
    CacheBufferingState,
    TrackList,
    AudioTrack,
    SubtitleTrack,
    Speed,
};

// Commands whose reply is read.
enum Reply : uint64_t {
    LoadReply = 1000,
};

// Failures the engine does not report by itself, beside its own error codes (which
// are all negative).
enum Failure : int {
    TimedOut = 1, // no data for network-timeout, however often the engine reconnects
    CutOff,       // the stream ended well before its duration
    EmptyPlaylist,
};

void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(QByteArray(name))) : nullptr;
}

// The playlist entry a loadfile made, from its reply; 0 when the engine does not say.
qint64 entryOf(const mpv_node &result)
{
    if (result.format != MPV_FORMAT_NODE_MAP)
        return 0;
    for (int i = 0; i < result.u.list->num; ++i)
        if (qstrcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
            result.u.list->values[i].format == MPV_FORMAT_INT64)
            return result.u.list->values[i].u.int64;
    return 0;
}

// The engine's track-list, which it hands over as JSON when asked for a string.
QList<MpvTrack> tracksOf(const char *json)
{
    QList<MpvTrack> tracks;
    for (const QJsonValue &value : QJsonDocument::fromJson(json).array()) {
        const QJsonObject track = value.toObject();
        const QString type = track.value(QLatin1String("type")).toString();
        MpvTrack::Kind kind;
        if (type == QLatin1String("audio"))
            kind = MpvTrack::Kind::Audio;
        else if (type == QLatin1String("sub"))
            kind = MpvTrack::Kind::Subtitle;
        else if (type == QLatin1String("video"))
            kind = MpvTrack::Kind::Video;
        else
            continue;
        tracks.append({kind, track.value(QLatin1String("id")).toInt(),
                       track.value(QLatin1String("title")).toString(),
                       track.value(QLatin1String("lang")).toString(),
                       QSize(track.value(QLatin1String("demux-w")).toInt(),
                             track.value(QLatin1String("demux-h")).toInt()),
                       track.value(QLatin1String("selected")).toBool()});
    }
    return tracks;
}

// aid and sid: a track's id, or "no" (none) or "auto" (none chosen yet).
int trackIdOf(const char *value)
{
    return QByteArray(value).toInt();
}

QString failureText(const MpvLibrary &mpv, int error)
{
    switch (error) {
    case MPV_ERROR_LOADING_FAILED:
        return QStringLiteral("无法打开该地址");
    case MPV_ERROR_UNKNOWN_FORMAT:
        return QStringLiteral("无法识别的媒体格式");
    case MPV_ERROR_NOTHING_TO_PLAY:
        return QStringLiteral("其中没有可播放的音视频");
    case MPV_ERROR_VO_INIT_FAILED:
        return QStringLiteral("无法显示视频");
    case MPV_ERROR_AO_INIT_FAILED:
        return QStringLiteral("无法播放声音");
    case TimedOut:
        return QStringLiteral("网络连接超时");
    case CutOff:
        return QStringLiteral("数据在中途中断");
    case EmptyPlaylist:
        return QStringLiteral("播放列表中没有可播放的内容");
    default:
        return QStringLiteral("播放出错（%1）").arg(QString::fromUtf8(mpv.mpv_error_string(error)));
    }
}

} // namespace

struct MpvView::Start
{
    MpvLibrary mpv;
    mpv_handle *handle = nullptr; // null: it did not start
    QString error;
};

namespace {

// On the starting thread: loads libmpv and creates the engine with the player's options.
void startEngine(MpvLibrary &mpv, mpv_handle *&handle, QString &error,
                 const QByteArray &audioOutput)
{
    if (!mpv.load(&error))
        return;
    mpv_handle *engine = mpv.mpv_create();
    if (!engine) {
        error = QStringLiteral("mpv_create() failed");
        return;
    }
    for (const auto &[name, value] : EngineOptions)
        mpv.mpv_set_option_string(engine, name, value);
    mpv.mpv_set_option_string(engine, "vo", "libmpv");
    if (!audioOutput.isEmpty())
        mpv.mpv_set_option_string(engine, "ao", audioOutput.constData());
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

MpvView::MpvView() = default;

MpvView::~MpvView()
{
    // A start under way cannot be interrupted (it is mostly the dynamic loader at
    // work): it is waited for, a fraction of a second at most.
    if (m_starting)
        m_starting->wait();
    if (m_start && m_start->handle)
        m_start->mpv.mpv_terminate_destroy(m_start->handle);
    if (m_render) {
        makeCurrent();
        m_lib->mpv_render_context_free(m_render);
        doneCurrent();
    }
    if (m_mpv)
        m_lib->mpv_terminate_destroy(m_mpv);
}

void MpvView::start()
{
    if (m_engine != Engine::NotStarted)
        return;
    m_engine = Engine::Starting;
    // mpv parses numbers with the C library; under a locale with a decimal comma
    // (or a Chinese one) mpv_create() refuses to start. The locale is the whole
    // process's: it is set here, on the window's thread, not on the starting one.
    std::setlocale(LC_NUMERIC, "C");
    // No sound device on a build machine: let the environment pick "null".
    const QByteArray audioOutput = qgetenv("VORMILA_AUDIO_OUTPUT");
    m_start = std::make_unique<Start>();
    m_starting = QThread::create(startEngine, std::ref(m_start->mpv), std::ref(m_start->handle),
                                 std::ref(m_start->error), audioOutput);
    m_starting->setParent(this);
    connect(m_starting, &QThread::finished, this, &MpvView::onStartFinished);
    m_starting->start();
}

void MpvView::onStartFinished()
{
    m_starting->wait();
    delete m_starting;
    m_starting = nullptr;
    const std::unique_ptr<Start> start = std::move(m_start);
    if (!start->handle) {
        qWarning("vormila: the playback engine cannot start: %s", qPrintable(start->error));
        m_engine = Engine::Failed;
        m_settings.clear();
        m_waiting.clear();
        Q_EMIT engineFailed();
        return;
    }
    m_lib = std::make_unique<MpvLibrary>(start->mpv);
    m_mpv = start->handle;
    // What the controls were set to while the engine was loading, before anything
    // reports the engine's own values.
    for (const auto &[name, value] : m_settings) {
        const char *text = value.constData();
        m_lib->mpv_set_property(m_mpv, name.constData(), MPV_FORMAT_STRING, &text);
    }
    m_settings.clear();
    m_lib->mpv_observe_property(m_mpv, TimePos, "time-pos", MPV_FORMAT_DOUBLE);
    m_lib->mpv_observe_property(m_mpv, Duration, "duration", MPV_FORMAT_DOUBLE);
    m_lib->mpv_observe_property(m_mpv, Pause, "pause", MPV_FORMAT_FLAG);
    m_lib->mpv_observe_property(m_mpv, Volume, "volume", MPV_FORMAT_DOUBLE);
    m_lib->mpv_observe_property(m_mpv, Mute, "mute", MPV_FORMAT_FLAG);
    m_lib->mpv_observe_property(m_mpv, CoreIdle, "core-idle", MPV_FORMAT_FLAG);
    m_lib->mpv_observe_property(m_mpv, IdleActive, "idle-active", MPV_FORMAT_FLAG);
    m_lib->mpv_observe_property(m_mpv, PausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    m_lib->mpv_observe_property(m_mpv, CacheBufferingState, "cache-buffering-state",
                                MPV_FORMAT_INT64);
    m_lib->mpv_observe_property(m_mpv, TrackList, "track-list", MPV_FORMAT_STRING);
    m_lib->mpv_observe_property(m_mpv, AudioTrack, "aid", MPV_FORMAT_STRING);
    m_lib->mpv_observe_property(m_mpv, SubtitleTrack, "sid", MPV_FORMAT_STRING);
    m_lib->mpv_observe_property(m_mpv, Speed, "speed", MPV_FORMAT_DOUBLE);

    // FFmpeg waits network-timeout for each read and each reconnect, and reconnects
    // several times over: a stream that stays dead would keep the engine waiting for
    // minutes. The engine is given network-timeout without any data, then stopped.
    double timeout = 0;
    m_lib->mpv_get_property(m_mpv, "network-timeout", MPV_FORMAT_DOUBLE, &timeout);
    m_stall = new QTimer(this);
    m_stall->setSingleShot(true);
    m_stall->setInterval(static_cast<int>(timeout * 1000));
    connect(m_stall, &QTimer::timeout, this, [this] {
        command({"stop"});
        Q_EMIT ended(failureText(*m_lib, TimedOut));
    });
    // Called on mpv's own thread: only post to ours, never call mpv from here.
    m_lib->mpv_set_wakeup_callback(
        m_mpv,
        [](void *self) {
            QMetaObject::invokeMethod(static_cast<MpvView *>(self), &MpvView::drainEvents,
                                      Qt::QueuedConnection);
        },
        this);
    m_engine = Engine::Started;
    Q_EMIT engineStarted();
}

void MpvView::initializeGL()
{
    if (m_engine != Engine::Started)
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
        m_lib->mpv_render_context_set_update_callback(
            m_render,
            [](void *self) {
                QMetaObject::invokeMethod(static_cast<MpvView *>(self), &MpvView::maybeUpdate,
                                          Qt::QueuedConnection);
            },
            this);
    }
    // Drawn, or about to be: what waited for the engine goes to it from the event loop,
    // outside the drawing, in the order it was asked for.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_engine = Engine::Ready;
            const std::vector<Step> waiting = std::exchange(m_waiting, {});
            for (const Step &step : waiting)
                step.run();
            Q_EMIT engineReady();
        },
        Qt::QueuedConnection);
}

void MpvView::paintGL()
{
    // With nothing loaded mpv draws nothing at all, and the last picture of the
    // previous title would stay on screen.
    if (!m_render || m_idle) {
        QOpenGLFunctions *gl = context()->functions();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    const qreal ratio = devicePixelRatio();
    mpv_opengl_fbo fbo{static_cast<int>(defaultFramebufferObject()),
                       static_cast<int>(width() * ratio), static_cast<int>(height() * ratio), 0};
    int flipY = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    m_lib->mpv_render_context_render(m_render, params);
}

void MpvView::maybeUpdate()
{
    update();
}

void MpvView::mouseDoubleClickEvent(QMouseEvent *event)
{
    Q_EMIT doubleClicked(event->button(), event->modifiers(), event->position().toPoint());
    event->accept();
}

void MpvView::mouseMoveEvent(QMouseEvent *event)
{
    Q_EMIT mouseMoved();
    QOpenGLWindow::mouseMoveEvent(event);
}

void MpvView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        Q_EMIT contextMenuRequested(event->position().toPoint());
    QOpenGLWindow::mousePressEvent(event);
}

void MpvView::whenReady(std::function<void()> step, bool isLoad)
{
    switch (m_engine) {
    case Engine::Ready:
        step();
        break;
    case Engine::Failed:
        break;
    case Engine::NotStarted:
    case Engine::Starting:
    case Engine::Started:
        m_waiting.push_back({isLoad, std::move(step)});
        break;
    }
}

bool MpvView::applies(const char *name, const QByteArray &value)
{
    if (m_mpv)
        return true;
    if (m_engine != Engine::Failed)
        m_settings[name] = value;
    return false;
}

void MpvView::command(std::initializer_list<const char *> args)
{
    // Copied: a command that waits for the engine outlives the caller's strings.
    std::vector<QByteArray> copies(args.begin(), args.end());
    whenReady([this, copies = std::move(copies)] {
        std::vector<const char *> argv;
        for (const QByteArray &arg : copies)
            argv.push_back(arg.constData());
        argv.push_back(nullptr);
        m_lib->mpv_command_async(m_mpv, 0, argv.data());
    });
}

void MpvView::load(const QString &address, double start)
{
    if (m_engine == Engine::Failed) {
        Q_EMIT engineFailed();
        return;
    }
    MpvView::start(); // the engine's; `start` here is where in the title to start
    // An argument array, never a command string: the address cannot smuggle in
    // further commands or options.
    // Where to start is an option the engine reads as each file starts: it is set for
    // every load, so that one title's start is never another's.
    const QByteArray from = start > 0 ? QByteArray::number(start, 'f', 3) : "none";
    whenReady(
        [this, utf8 = address.toUtf8(), from] {
            const char *at[] = {"set", "start", from.constData(), nullptr};
            m_lib->mpv_command_async(m_mpv, 0, at);
            const char *argv[] = {"loadfile", utf8.constData(), "replace", nullptr};
            ++m_loadsUnanswered;
            m_current = false;
            m_lib->mpv_command_async(m_mpv, LoadReply, argv);
            setPaused(false);
        },
        true);
}

void MpvView::stop()
{
    // A title still waiting for the engine is not opened at all: stopped once the
    // engine had it, it might already have asked its server for the file.
    std::erase_if(m_waiting, [](const Step &step) { return step.isLoad; });
    waitForData(false);
    command({"stop"});
}

void MpvView::waitForData(bool waiting)
{
    if (!m_stall || m_stall->interval() <= 0)
        return;
    if (waiting)
        m_stall->start();
    else
        m_stall->stop();
}

void MpvView::setPaused(bool paused)
{
    if (!applies("pause", paused ? "yes" : "no"))
        return;
    int flag = paused ? 1 : 0;
    m_lib->mpv_set_property_async(m_mpv, 0, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvView::setVolume(int volume)
{
    if (!applies("volume", QByteArray::number(volume)))
        return;
    double value = volume;
    m_lib->mpv_set_property_async(m_mpv, 0, "volume", MPV_FORMAT_DOUBLE, &value);
}

void MpvView::setMuted(bool muted)
{
    if (!applies("mute", muted ? "yes" : "no"))
        return;
    int flag = muted ? 1 : 0;
    m_lib->mpv_set_property_async(m_mpv, 0, "mute", MPV_FORMAT_FLAG, &flag);
}

void MpvView::seek(double seconds)
{
    const QByteArray target = QByteArray::number(seconds, 'f', 3);
    command({"seek", target.constData(), "absolute"});
}

void MpvView::seekBy(double seconds)
{
    const QByteArray offset = QByteArray::number(seconds, 'f', 3);
    command({"seek", offset.constData(), "relative+exact"});
}

void MpvView::setSpeed(double speed)
{
    const QByteArray value = QByteArray::number(speed, 'f', 3);
    command({"set", "speed", value.constData()});
}

void MpvView::setMaxBitrate(quint64 bitsPerSecond)
{
    const QByteArray value = bitsPerSecond ? QByteArray::number(bitsPerSecond) : "max";
    if (!applies("hls-bitrate", value))
        return;
    const char *text = value.constData();
    m_lib->mpv_set_property_async(m_mpv, 0, "hls-bitrate", MPV_FORMAT_STRING, &text);
}

void MpvView::setAudioTrack(int id)
{
    const QByteArray value = id > 0 ? QByteArray::number(id) : "no";
    command({"set", "aid", value.constData()});
}

void MpvView::setSubtitleTrack(int id)
{
    const QByteArray value = id > 0 ? QByteArray::number(id) : "no";
    command({"set", "sid", value.constData()});
}

void MpvView::drainEvents()
{
    while (m_mpv) {
        mpv_event *event = m_lib->mpv_wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        switch (event->event_id) {
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto *property = static_cast<mpv_event_property *>(event->data);
            if (property->format == MPV_FORMAT_NONE) {
                // The property has no value now (nothing loaded).
                if (!m_current &&
                    (event->reply_userdata == TimePos || event->reply_userdata == Duration)) {
                    break;
                } else if (event->reply_userdata == TimePos) {
                    Q_EMIT positionChanged(0);
                } else if (event->reply_userdata == Duration) {
                    Q_EMIT durationChanged(0);
                } else if (event->reply_userdata == PausedForCache) {
                    m_buffering = false;
                    Q_EMIT bufferingChanged(false, m_bufferFill);
                }
                break;
            }
            if (property->format == MPV_FORMAT_DOUBLE) {
                const double value = *static_cast<double *>(property->data);
                if (!m_current &&
                    (event->reply_userdata == TimePos || event->reply_userdata == Duration)) {
                    break;
                } else if (event->reply_userdata == TimePos) {
                    m_reached = value;
                    Q_EMIT positionChanged(value);
                } else if (event->reply_userdata == Duration) {
                    m_duration = value;
                    Q_EMIT durationChanged(value);
                } else if (event->reply_userdata == Volume) {
                    Q_EMIT volumeChanged(qRound(value));
                } else if (event->reply_userdata == Speed) {
                    Q_EMIT speedChanged(value);
                }
            } else if (property->format == MPV_FORMAT_STRING) {
                const char *value = *static_cast<char **>(property->data);
                if (event->reply_userdata == TrackList)
                    Q_EMIT tracksChanged(tracksOf(value));
                else if (event->reply_userdata == AudioTrack)
                    Q_EMIT audioTrackChanged(trackIdOf(value));
                else if (event->reply_userdata == SubtitleTrack)
                    Q_EMIT subtitleTrackChanged(trackIdOf(value));
            } else if (property->format == MPV_FORMAT_FLAG) {
                const bool value = *static_cast<int *>(property->data) != 0;
                if (event->reply_userdata == Pause)
                    Q_EMIT pausedChanged(value);
                else if (event->reply_userdata == Mute)
                    Q_EMIT mutedChanged(value);
                else if (event->reply_userdata == CoreIdle)
                    Q_EMIT playingChanged(!value);
                else if (event->reply_userdata == IdleActive && value != m_idle) {
                    m_idle = value;
                    update();
                } else if (event->reply_userdata == PausedForCache) {
                    m_buffering = value;
                    waitForData(value);
                    Q_EMIT bufferingChanged(m_buffering, m_bufferFill);
                }
            } else if (property->format == MPV_FORMAT_INT64 &&
                       event->reply_userdata == CacheBufferingState) {
                m_bufferFill = static_cast<int>(*static_cast<int64_t *>(property->data));
                // Data is arriving: the engine is not stuck yet.
                if (m_buffering)
                    waitForData(true);
                Q_EMIT bufferingChanged(m_buffering, m_bufferFill);
            }
            break;
        }
        case MPV_EVENT_COMMAND_REPLY:
            if (event->reply_userdata == LoadReply) {
                --m_loadsUnanswered;
                const auto *reply = static_cast<mpv_event_command *>(event->data);
                m_latestEntry = qMax(m_latestEntry, entryOf(reply->result));
            }
            break;
        case MPV_EVENT_START_FILE:
            m_current = m_loadsUnanswered == 0 &&
                        static_cast<mpv_event_start_file *>(event->data)->playlist_entry_id >=
                            m_latestEntry;
            // Opening waits for data too: a server that accepts and then says
            // nothing holds the engine here.
            m_reached = 0;
            m_duration = 0;
            waitForData(true);
            break;
        case MPV_EVENT_FILE_LOADED:
            waitForData(m_buffering);
            if (m_current)
                Q_EMIT fileLoaded();
            break;
        case MPV_EVENT_END_FILE: {
            waitForData(false);
            const auto *end = static_cast<mpv_event_end_file *>(event->data);
            if (!m_current || end->playlist_entry_id < m_latestEntry) {
                // A superseded file: its end is no news.
            } else if (end->reason == MPV_END_FILE_REASON_ERROR) {
                Q_EMIT ended(failureText(*m_lib, end->error));
            } else if (end->reason == MPV_END_FILE_REASON_EOF) {
                // A connection that broke off and could not be resumed reaches the
                // engine as an early end of file. Some durations are estimates (from
                // the bit rate): a few per cent short still counts as the end.
                const bool cutOff =
                    m_duration > 0 && m_reached < m_duration - qMax(1.0, m_duration / 50);
                Q_EMIT ended(cutOff ? failureText(*m_lib, CutOff) : QString());
            } else if (end->reason == MPV_END_FILE_REASON_REDIRECT &&
                       end->playlist_insert_num_entries == 0) {
                // A playlist with nothing in it: the engine would go idle silently.
                Q_EMIT ended(failureText(*m_lib, EmptyPlaylist));
            }
            break;
        }
        default:
            break;
        }
    }
}

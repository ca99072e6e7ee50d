#include "MpvPreview.h"

#include "MpvNodes.h"
#include "MpvStart.h"

#include <QImage>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// The previews' threads still running, their engines open or closing. Never destroyed:
// a thread may outlive main() (see PlayerEngine::waitForPreviews).
struct Running
{
    std::mutex mutex;
    std::condition_variable changed;
    int threads = 0;
};

Running &running()
{
    static auto *all = new Running;
    return *all;
}

constexpr uint64_t SeekReply = 1;

// A keyframe seek that lands further before the time than this (an HLS stream seeks by
// whole segments, a file may have few keyframes) is followed by an exact one: the
// frames between are decoded, which the smallest rendition makes cheap.
constexpr double KeyframeSlack = 1.0;

// The options of the preview's engine, after the main engine's (EngineOptions.h).
MpvOptions previewOptions()
{
    return {
        {"vo", "null"},
        {"ao", "null"},
        {"audio", "no"},
        {"aid", "no"},
        {"sid", "no"},
        {"sub-auto", "no"},
        {"audio-display", "no"},
        {"osd-level", "0"},
        {"hwdec", "no"},
        {"pause", "yes"},
        {"keep-open", "always"},
        {"hr-seek", "no"},
        {"hls-bitrate", "min"},
        {"cache", "yes"},
        {"demuxer-max-bytes", "4MiB"},
        {"demuxer-max-back-bytes", "1MiB"},
        {"demuxer-readahead-secs", "2"},
        {"vd-lavc-threads", "2"},
    };
}

struct Request
{
    double seconds = 0;
    int width = 0;
};

// The frame the engine shows now, scaled to `width` device pixels; null when none.
QImage frameOf(const MpvLibrary &mpv, mpv_handle *engine, int width)
{
    ScreenshotCommand command;
    mpv_node result;
    if (mpv.mpv_command_node(engine, command.node(), &result) < 0)
        return {};
    const MpvNodeContents answer(&result, MpvNodeFree{&mpv});
    const QImage frame = pictureOf(result);
    return frame.width() > width ? frame.scaledToWidth(width, Qt::SmoothTransformation) : frame;
}

} // namespace

struct MpvPreview::Shared
{
    std::mutex mutex;
    std::condition_variable changed;
    MpvPreview *owner; // null once it has gone
    QString address;   // to open; empty once opened
    std::optional<Request> wanted;
    bool engineWoke = false;
};

namespace {

// Posts `post(owner)` to the owner while there is one.
template <typename Post> void tell(MpvPreview::Shared &shared, Post post)
{
    const std::lock_guard lock(shared.mutex);
    if (shared.owner)
        post(shared.owner);
}

void fail(MpvPreview::Shared &shared)
{
    tell(shared, [](MpvPreview *owner) {
        QMetaObject::invokeMethod(owner, &PreviewEngine::failed, Qt::QueuedConnection);
    });
}

// Opens what is asked and answers each request with a frame, until the owner goes.
void serve(const MpvLibrary &mpv, mpv_handle *engine, MpvPreview::Shared &shared)
{
    mpv.mpv_set_wakeup_callback(
        engine,
        [](void *data) {
            auto *state = static_cast<MpvPreview::Shared *>(data);
            const std::lock_guard lock(state->mutex);
            state->engineWoke = true;
            state->changed.notify_all();
        },
        &shared);

    // Loaded: the file is open and its first frame shown; frames are asked for only
    // then, or that first frame's restart would pass for the answer to a seek.
    bool opened = false, loaded = false, seeking = false, exact = false;
    Request asked;
    for (;;) {
        QString address;
        std::optional<Request> wanted;
        {
            std::unique_lock lock(shared.mutex);
            shared.changed.wait(lock, [&] {
                return !shared.owner || shared.engineWoke || !shared.address.isEmpty() ||
                       (shared.wanted && loaded && !seeking);
            });
            if (!shared.owner)
                break;
            shared.engineWoke = false;
            address = std::exchange(shared.address, {});
            if (loaded && !seeking)
                wanted = std::exchange(shared.wanted, std::nullopt);
        }
        if (!address.isEmpty()) {
            // An argument array: the address cannot smuggle in commands or options.
            const QByteArray bytes = address.toUtf8();
            const char *load[] = {"loadfile", bytes.constData(), "replace", nullptr};
            mpv.mpv_command_async(engine, 0, load);
            opened = loaded = seeking = false;
        }
        if (wanted) {
            // The keyframe before the time: the nearest frame that costs one to decode.
            asked = *wanted;
            const QByteArray at = QByteArray::number(asked.seconds, 'f', 3);
            const char *seek[] = {"seek", at.constData(), "absolute+keyframes", nullptr};
            seeking = mpv.mpv_command_async(engine, SeekReply, seek) >= 0;
            exact = false;
        }
        for (;;) {
            mpv_event *event = mpv.mpv_wait_event(engine, 0);
            if (event->event_id == MPV_EVENT_NONE)
                break;
            switch (event->event_id) {
            case MPV_EVENT_FILE_LOADED:
                opened = true;
                break;
            case MPV_EVENT_END_FILE:
                if (static_cast<mpv_event_end_file *>(event->data)->reason ==
                    MPV_END_FILE_REASON_ERROR)
                    fail(shared);
                opened = loaded = seeking = false;
                break;
            case MPV_EVENT_COMMAND_REPLY:
                // A seek the engine would not make has no frame to come.
                if (event->reply_userdata == SeekReply && event->error < 0)
                    seeking = false;
                break;
            case MPV_EVENT_PLAYBACK_RESTART: {
                double reached = asked.seconds;
                if (seeking && !exact)
                    mpv.mpv_get_property(engine, "time-pos", MPV_FORMAT_DOUBLE, &reached);
                if (!seeking) {
                    loaded = opened;
                } else if (!exact && reached < asked.seconds - KeyframeSlack) {
                    const QByteArray at = QByteArray::number(asked.seconds, 'f', 3);
                    const char *seek[] = {"seek", at.constData(), "absolute+exact", nullptr};
                    exact = true;
                    seeking = mpv.mpv_command_async(engine, SeekReply, seek) >= 0;
                } else {
                    seeking = false;
                    QImage frame = frameOf(mpv, engine, asked.width);
                    if (!frame.isNull())
                        tell(shared, [&](MpvPreview *owner) {
                            QMetaObject::invokeMethod(
                                owner,
                                [owner, seconds = asked.seconds, frame = std::move(frame)] {
                                    Q_EMIT owner->frameReady(seconds, frame);
                                },
                                Qt::QueuedConnection);
                        });
                }
                break;
            }
            default:
                break;
            }
        }
    }
}

// On the preview's thread, for as long as the engine runs.
void run(std::shared_ptr<MpvPreview::Shared> shared, EngineSettings settings)
{
    // The engine is destroyed before the thread counts itself out.
    {
        const MpvStart started = startMpv(settings, previewOptions());
        if (started.engine)
            serve(*started.library, started.engine.get(), *shared);
        else
            fail(*shared);
    }
    Running &all = running();
    const std::lock_guard lock(all.mutex);
    --all.threads;
    all.changed.notify_all();
}

} // namespace

MpvPreview::MpvPreview(const EngineSettings &settings, QObject *parent)
    : PreviewEngine(parent), m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
    {
        Running &all = running();
        const std::lock_guard lock(all.mutex);
        ++all.threads;
    }
    std::thread(run, m_shared, settings).detach();
}

MpvPreview::~MpvPreview()
{
    // Nothing more is posted to this object from here on; what was posted goes with it.
    // The thread closes its engine by itself, which takes as long as a read held up by a
    // server that does not answer takes to give up, touching nothing but what it shares
    // with no one else: the window's thread does not wait for it.
    const std::lock_guard lock(m_shared->mutex);
    m_shared->owner = nullptr;
    m_shared->changed.notify_all();
}

bool MpvPreview::waitForClosed(int ms)
{
    Running &all = running();
    std::unique_lock lock(all.mutex);
    return all.changed.wait_for(lock, std::chrono::milliseconds(ms),
                                [&] { return all.threads == 0; });
}

void MpvPreview::open(const QString &address)
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->address = address;
    m_shared->wanted.reset();
    m_shared->changed.notify_all();
}

void MpvPreview::request(double seconds, int width)
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->wanted = Request{seconds, width};
    m_shared->changed.notify_all();
}

#include "MpvState.h"

#include "MpvEngine.h"
#include "MpvProperties.h"
#include "MpvTracks.h"

#include <utility>

using namespace MpvIds;

namespace {

// The engine tells its rate about once a second while its demuxer turns.
constexpr int RateToldMs = 1500;

// aid and sid: a track's id, or "no" (none) or "auto" (none chosen yet).
int trackIdOf(const char *value)
{
    return QByteArray(value).toInt();
}

} // namespace

MpvState::MpvState(MpvEngine *engine, bool nullOutputChosen)
    : QObject(engine), m_engine(*engine), m_nullOutputChosen(nullOutputChosen)
{
    // A network title ends when nothing came for network-timeout on the connection
    // being read: FFmpeg's read times out then, and says so (MpvEngine::readLog()). That
    // is the one place that sees each byte as it comes in. The engine itself says
    // nothing of them while its demuxer is inside one read (a packet, a segment's start,
    // on a slow link), so its silence, however long, is no sign of a dead link.
    //
    // While the engine waits, a rate it has not told again for a while is not what comes
    // now: its demuxer has been inside one read all that time (cache-speed is counted as
    // each read returns). What it told covered its last second; since then, less came
    // than would have made it turn, so the rate said is that second's bytes over all the
    // time since, and it falls for as long as the read lasts.
    m_staleRate.setInterval(500);
    connect(&m_staleRate, &QTimer::timeout, this, [this] {
        if (!m_rateTold.isValid() || m_rateTold.elapsed() < RateToldMs || m_toldRate <= 0)
            return;
        m_cache.bytesPerSecond = m_toldRate * 1000 / m_rateTold.elapsed();
        Q_EMIT m_engine.cacheChanged(m_cache);
    });
}

void MpvState::decode(quint64 id, int format, void *data, bool current)
{
    // The time and length of a superseded file are not the current title's.
    if (!current && (id == TimePos || id == Duration))
        return;
    if (format == MPV_FORMAT_NONE) {
        // The property has no value now (nothing loaded).
        if (id == TimePos)
            Q_EMIT m_engine.positionChanged(0);
        else if (id == Duration)
            Q_EMIT m_engine.durationChanged(0);
        else if (id == Chapter)
            Q_EMIT m_engine.chapterChanged(-1);
        else if (id == PausedForCache) {
            m_buffering = false;
            Q_EMIT m_engine.bufferingChanged(false, m_bufferFill);
        } else if (id == CacheSpeed || id == CacheDuration) {
            m_cache = {};
            m_toldRate = 0;
            m_rateTold.invalidate();
            Q_EMIT m_engine.cacheChanged(m_cache);
        } else if (id == AudioOutput) {
            followAudioOutput({});
        }
    } else if (format == MPV_FORMAT_DOUBLE) {
        const double value = *static_cast<double *>(data);
        if (id == TimePos) {
            m_reached = value;
            Q_EMIT m_engine.positionChanged(value);
        } else if (id == Duration) {
            m_duration = value;
            Q_EMIT m_engine.durationChanged(value);
        } else if (id == Volume) {
            Q_EMIT m_engine.volumeChanged(qRound(value));
        } else if (id == Speed) {
            Q_EMIT m_engine.speedChanged(value);
        } else if (id == CacheDuration) {
            m_cache.seconds = value; // told with the speed, about once a second
        }
    } else if (format == MPV_FORMAT_STRING) {
        const char *value = *static_cast<char **>(data);
        if (id == TrackList || id == FileFormat) {
            (id == TrackList ? m_trackList : m_fileFormat) = value;
            tellTracks();
        } else if (id == AudioTrack)
            Q_EMIT m_engine.audioTrackChanged(trackIdOf(value));
        else if (id == SubtitleTrack)
            Q_EMIT m_engine.subtitleTrackChanged(trackIdOf(value));
        else if (id == ChapterList)
            Q_EMIT m_engine.chaptersChanged(chaptersOf(value));
        else if (id == AudioOutput)
            followAudioOutput(value);
    } else if (format == MPV_FORMAT_FLAG) {
        const bool value = *static_cast<int *>(data) != 0;
        if (id == Pause) {
            Q_EMIT m_engine.pausedChanged(value);
        } else if (id == Mute) {
            Q_EMIT m_engine.mutedChanged(value);
        } else if (id == CoreIdle) {
            Q_EMIT m_engine.movingChanged(!value);
        } else if (id == IdleActive && value != m_idle) {
            m_idle = value;
            Q_EMIT m_engine.frameReady();
        } else if (id == PausedForCache) {
            m_buffering = value;
            waitForData(value);
            Q_EMIT m_engine.bufferingChanged(m_buffering, m_bufferFill);
        }
    } else if (format == MPV_FORMAT_INT64) {
        const auto value = *static_cast<int64_t *>(data);
        if (id == CacheBufferingState) {
            m_bufferFill = static_cast<int>(value);
            Q_EMIT m_engine.bufferingChanged(m_buffering, m_bufferFill);
        } else if (id == Chapter) {
            Q_EMIT m_engine.chapterChanged(static_cast<int>(value));
        } else if (id == CacheSpeed) {
            m_cache.bytesPerSecond = m_toldRate = value;
            m_rateTold.start();
            Q_EMIT m_engine.cacheChanged(m_cache);
        }
    }
}

void MpvState::tellTracks()
{
    Q_EMIT m_engine.tracksChanged(tracksOf(m_trackList, m_fileFormat == "hls", m_bitrates));
}

void MpvState::noteListed(const ListedTrack &track)
{
    if (m_bitrates.note(track) && !m_trackList.isEmpty())
        tellTracks();
}

void MpvState::fileStarted()
{
    m_reached = 0;
    m_duration = 0;
    m_bitrates.clear();
}

bool MpvState::endedEarly() const
{
    // Some durations are estimates (from the bit rate): a few per cent short still
    // counts as the end.
    return m_duration > 0 && m_reached < m_duration - qMax(1.0, m_duration / 50);
}

void MpvState::waitForData(bool waiting)
{
    if (!waiting)
        m_staleRate.stop();
    else if (!m_staleRate.isActive())
        m_staleRate.start();
}

void MpvState::followAudioOutput(const QByteArray &output)
{
    // The null output is the engine's fallback when no device opens (see
    // EngineOptions.h), unless it was the output chosen.
    const bool missing = output == "null" && !m_nullOutputChosen;
    if (std::exchange(m_soundDeviceMissing, missing) != missing)
        Q_EMIT m_engine.soundDeviceMissingChanged(missing);
}

void MpvState::resetInfo()
{
    m_info = {};
    m_outputDropped = m_decoderDropped = 0;
}

PlaybackInfo MpvState::info() const
{
    PlaybackInfo info = m_info;
    info.cache = m_cache;
    return info;
}

void MpvState::decodeInfo(const char *name, int format, void *data)
{
    const QByteArray property(name);
    if (format == MPV_FORMAT_STRING) {
        const QString value = QString::fromUtf8(*static_cast<char **>(data));
        if (property == "video-format")
            m_info.codec = value;
        else if (property == "hwdec-current")
            m_info.hardwareDecoder = value == QLatin1String("no") ? QString() : value;
    } else if (format == MPV_FORMAT_INT64) {
        const auto value = *static_cast<int64_t *>(data);
        if (property == "video-params/w")
            m_info.size.setWidth(static_cast<int>(value));
        else if (property == "video-params/h")
            m_info.size.setHeight(static_cast<int>(value));
        else if (property == "frame-drop-count")
            m_outputDropped = value;
        else if (property == "decoder-frame-drop-count")
            m_decoderDropped = value;
        m_info.dropped = m_outputDropped + m_decoderDropped;
    } else if (format == MPV_FORMAT_DOUBLE) {
        const double value = *static_cast<double *>(data);
        if (property == "estimated-vf-fps")
            m_info.fps = value;
    } else if (format == MPV_FORMAT_NONE) {
        // Nothing loaded: no picture to say anything of.
        if (property == "video-format")
            m_info.codec.clear();
        else if (property == "video-params/w" || property == "video-params/h")
            m_info.size = {};
        else if (property == "estimated-vf-fps")
            m_info.fps = 0;
    }
}

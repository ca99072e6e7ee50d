#include "MpvEngine.h"
#include "MpvNodes.h"
#include "MpvProperties.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

// The engine's events, decoded on the window's thread: drainEvents() runs each time
// the engine's wakeup callback has posted it.

using namespace MpvIds;

namespace {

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
QList<MediaTrack> tracksOf(const char *json)
{
    QList<MediaTrack> tracks;
    for (const QJsonValue &value : QJsonDocument::fromJson(json).array()) {
        const QJsonObject track = value.toObject();
        const QString type = track.value(QLatin1String("type")).toString();
        MediaTrack::Kind kind;
        if (type == QLatin1String("audio"))
            kind = MediaTrack::Kind::Audio;
        else if (type == QLatin1String("sub"))
            kind = MediaTrack::Kind::Subtitle;
        else if (type == QLatin1String("video"))
            kind = MediaTrack::Kind::Video;
        else
            continue;
        tracks.append({kind, track.value(QLatin1String("id")).toInt(),
                       track.value(QLatin1String("title")).toString(),
                       track.value(QLatin1String("lang")).toString(),
                       QSize(track.value(QLatin1String("demux-w")).toInt(),
                             track.value(QLatin1String("demux-h")).toInt()),
                       track.value(QLatin1String("selected")).toBool(),
                       track.value(QLatin1String("albumart")).toBool()});
    }
    return tracks;
}

QList<MediaChapter> chaptersOf(const char *json)
{
    QList<MediaChapter> chapters;
    for (const QJsonValue &value : QJsonDocument::fromJson(json).array()) {
        const QJsonObject chapter = value.toObject();
        chapters.append({chapter.value(QLatin1String("title")).toString(),
                         chapter.value(QLatin1String("time")).toDouble()});
    }
    return chapters;
}

// aid and sid: a track's id, or "no" (none) or "auto" (none chosen yet).
int trackIdOf(const char *value)
{
    return QByteArray(value).toInt();
}

PlayerEngine::EndReason reasonOf(int error)
{
    switch (error) {
    case MPV_ERROR_LOADING_FAILED:
        return PlayerEngine::EndReason::CannotOpen;
    case MPV_ERROR_UNKNOWN_FORMAT:
        return PlayerEngine::EndReason::UnknownFormat;
    case MPV_ERROR_NOTHING_TO_PLAY:
        return PlayerEngine::EndReason::NothingToPlay;
    case MPV_ERROR_VO_INIT_FAILED:
        return PlayerEngine::EndReason::NoVideoOutput;
    case MPV_ERROR_AO_INIT_FAILED:
        return PlayerEngine::EndReason::NoAudioOutput;
    default:
        return PlayerEngine::EndReason::OtherError;
    }
}

} // namespace

void MpvEngine::decodeProperty(quint64 id, int format, void *data)
{
    // The time and length of a superseded file are not the current title's.
    if (!m_current && (id == TimePos || id == Duration))
        return;
    if (format == MPV_FORMAT_NONE) {
        // The property has no value now (nothing loaded).
        if (id == TimePos)
            Q_EMIT positionChanged(0);
        else if (id == Duration)
            Q_EMIT durationChanged(0);
        else if (id == Chapter)
            Q_EMIT chapterChanged(-1);
        else if (id == PausedForCache) {
            m_buffering = false;
            Q_EMIT bufferingChanged(false, m_bufferFill);
        }
    } else if (format == MPV_FORMAT_DOUBLE) {
        const double value = *static_cast<double *>(data);
        if (id == TimePos) {
            m_reached = value;
            Q_EMIT positionChanged(value);
        } else if (id == Duration) {
            m_duration = value;
            Q_EMIT durationChanged(value);
        } else if (id == Volume) {
            Q_EMIT volumeChanged(qRound(value));
        } else if (id == Speed) {
            Q_EMIT speedChanged(value);
        }
    } else if (format == MPV_FORMAT_STRING) {
        const char *value = *static_cast<char **>(data);
        if (id == TrackList)
            Q_EMIT tracksChanged(tracksOf(value));
        else if (id == AudioTrack)
            Q_EMIT audioTrackChanged(trackIdOf(value));
        else if (id == SubtitleTrack)
            Q_EMIT subtitleTrackChanged(trackIdOf(value));
        else if (id == ChapterList)
            Q_EMIT chaptersChanged(chaptersOf(value));
    } else if (format == MPV_FORMAT_FLAG) {
        const bool value = *static_cast<int *>(data) != 0;
        if (id == Pause) {
            Q_EMIT pausedChanged(value);
        } else if (id == Mute) {
            Q_EMIT mutedChanged(value);
        } else if (id == CoreIdle) {
            Q_EMIT movingChanged(!value);
        } else if (id == IdleActive && value != m_idle) {
            m_idle = value;
            Q_EMIT frameReady();
        } else if (id == PausedForCache) {
            m_buffering = value;
            waitForData(value);
            Q_EMIT bufferingChanged(m_buffering, m_bufferFill);
        }
    } else if (format == MPV_FORMAT_INT64) {
        const auto value = *static_cast<int64_t *>(data);
        if (id == CacheBufferingState) {
            m_bufferFill = static_cast<int>(value);
            // Data is arriving: the engine is not stuck yet.
            if (m_buffering)
                waitForData(true);
            Q_EMIT bufferingChanged(m_buffering, m_bufferFill);
        } else if (id == Chapter) {
            Q_EMIT chapterChanged(static_cast<int>(value));
        }
    }
}

void MpvEngine::decodeInfo(const char *name, int format, void *data)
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
        else if (property == "cache-speed")
            m_info.cacheSpeed = value;
        m_info.dropped = m_outputDropped + m_decoderDropped;
    } else if (format == MPV_FORMAT_DOUBLE) {
        const double value = *static_cast<double *>(data);
        if (property == "estimated-vf-fps")
            m_info.fps = value;
        else if (property == "demuxer-cache-duration")
            m_info.cacheSeconds = value;
    } else if (format == MPV_FORMAT_NONE) {
        // Nothing loaded: no picture to say anything of.
        if (property == "video-format")
            m_info.codec.clear();
        else if (property == "video-params/w" || property == "video-params/h")
            m_info.size = {};
        else if (property == "estimated-vf-fps")
            m_info.fps = 0;
        else if (property == "demuxer-cache-duration")
            m_info.cacheSeconds = 0;
    }
}

void MpvEngine::drainEvents()
{
    while (m_mpv) {
        mpv_event *event = m_lib->mpv_wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        switch (event->event_id) {
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto *property = static_cast<mpv_event_property *>(event->data);
            if (event->reply_userdata == InfoGroup)
                decodeInfo(property->name, property->format, property->data);
            else
                decodeProperty(event->reply_userdata, property->format, property->data);
            break;
        }
        case MPV_EVENT_COMMAND_REPLY:
            if (event->reply_userdata == LoadReply) {
                --m_loadsUnanswered;
                const auto *reply = static_cast<mpv_event_command *>(event->data);
                m_latestEntry = qMax(m_latestEntry, entryOf(reply->result));
            } else if (event->reply_userdata == ScreenshotReply) {
                const auto *reply = static_cast<mpv_event_command *>(event->data);
                Q_EMIT screenshotTaken(event->error < 0 ? QImage() : pictureOf(reply->result));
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
            m_trim->start();
            const auto *end = static_cast<mpv_event_end_file *>(event->data);
            if (!m_current || end->playlist_entry_id < m_latestEntry) {
                // A superseded file: its end is no news.
            } else if (end->reason == MPV_END_FILE_REASON_ERROR) {
                const EndReason reason = reasonOf(end->error);
                Q_EMIT this->ended(reason, reason == EndReason::OtherError ? errorName(end->error)
                                                                           : QString());
            } else if (end->reason == MPV_END_FILE_REASON_EOF) {
                // A connection that broke off and could not be resumed reaches the
                // engine as an early end of file. Some durations are estimates (from
                // the bit rate): a few per cent short still counts as the end.
                const bool cutOff =
                    m_duration > 0 && m_reached < m_duration - qMax(1.0, m_duration / 50);
                Q_EMIT this->ended(cutOff ? EndReason::CutOff : EndReason::Finished, {});
            } else if (end->reason == MPV_END_FILE_REASON_REDIRECT &&
                       end->playlist_insert_num_entries == 0) {
                // A playlist with nothing in it: the engine would go idle silently.
                Q_EMIT this->ended(EndReason::EmptyPlaylist, {});
            }
            break;
        }
        default:
            break;
        }
    }
}

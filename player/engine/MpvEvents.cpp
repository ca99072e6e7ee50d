#include "MpvEngine.h"
#include "MpvNodes.h"
#include "MpvProperties.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>
#include <cerrno>
#include <utility>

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

// The engine's track-list, which it hands over as JSON when asked for a string. In an
// adaptive stream each video track is a rendition, numbered in the stream's order (the
// order of its variant playlists); its sound is the audio track of the same variant
// bit rate, or, without bit rates, of the same place among the audio tracks.
QList<MediaTrack> tracksOf(const QByteArray &json, bool adaptive,
                           const QHash<QPair<int, int>, quint64> &bitrates)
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
        // hls-bitrate, a variant's bit rate, is in the track-list from mpv 0.36 on;
        // before, the engine's listing of the tracks in its log says it (readLog()).
        tracks.append(
            {kind, track.value(QLatin1String("id")).toInt(),
             track.value(QLatin1String("title")).toString(),
             track.value(QLatin1String("lang")).toString(),
             QSize(track.value(QLatin1String("demux-w")).toInt(),
                   track.value(QLatin1String("demux-h")).toInt()),
             track.value(QLatin1String("selected")).toBool(),
             track.value(QLatin1String("albumart")).toBool(),
             static_cast<quint64>(qMax(0.0, track.value(QLatin1String("hls-bitrate")).toDouble())),
             -1});
    }
    if (!adaptive)
        return tracks;
    for (MediaTrack &track : tracks)
        if (track.bitrate == 0)
            track.bitrate = bitrates.value({static_cast<int>(track.kind), track.id});
    QList<MediaTrack *> videos, audios;
    for (MediaTrack &track : tracks) {
        if (track.kind == MediaTrack::Kind::Video && !track.coverArt)
            videos.append(&track);
        else if (track.kind == MediaTrack::Kind::Audio)
            audios.append(&track);
    }
    for (qsizetype i = 0; i < videos.size(); ++i)
        videos[i]->rendition = static_cast<int>(i);
    for (qsizetype i = 0; i < audios.size(); ++i) {
        for (const MediaTrack *video : videos)
            if (video->bitrate > 0 && video->bitrate == audios[i]->bitrate)
                audios[i]->rendition = video->rendition;
        if (audios[i]->rendition < 0 && audios.size() == videos.size() && videos[i]->bitrate == 0)
            audios[i]->rendition = videos[i]->rendition;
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
        } else if (id == CacheSpeed || id == CacheDuration) {
            m_cache = {};
            m_toldRate = 0;
            m_rateTold.invalidate();
            Q_EMIT cacheChanged(m_cache);
        } else if (id == AudioOutput) {
            followAudioOutput({});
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
        } else if (id == CacheDuration) {
            m_cache.seconds = value; // told with the speed, about once a second
        }
    } else if (format == MPV_FORMAT_STRING) {
        const char *value = *static_cast<char **>(data);
        if (id == TrackList || id == FileFormat) {
            (id == TrackList ? m_trackList : m_fileFormat) = value;
            Q_EMIT tracksChanged(tracksOf(m_trackList, m_fileFormat == "hls", m_bitrates));
        } else if (id == AudioTrack)
            Q_EMIT audioTrackChanged(trackIdOf(value));
        else if (id == SubtitleTrack)
            Q_EMIT subtitleTrackChanged(trackIdOf(value));
        else if (id == ChapterList)
            Q_EMIT chaptersChanged(chaptersOf(value));
        else if (id == AudioOutput)
            followAudioOutput(value);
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
            Q_EMIT bufferingChanged(m_buffering, m_bufferFill);
        } else if (id == Chapter) {
            Q_EMIT chapterChanged(static_cast<int>(value));
        } else if (id == CacheSpeed) {
            m_cache.bytesPerSecond = m_toldRate = value;
            m_rateTold.start();
            Q_EMIT cacheChanged(m_cache);
        }
    }
}

void MpvEngine::followAudioOutput(const QByteArray &output)
{
    // The null output is the engine's fallback when no device opens (see
    // EngineOptions.h), unless it was the output chosen.
    const bool chosen = m_settings.audioOutput.split(QLatin1Char(',')).contains(u"null");
    const bool missing = output == "null" && !chosen;
    if (std::exchange(m_soundDeviceMissing, missing) != missing)
        Q_EMIT soundDeviceMissingChanged(missing);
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

void MpvEngine::readLog(const mpv_event_log_message &message)
{
    if (!m_current || m_stopped || m_idle)
        return;
    if (qstrcmp(message.prefix, "cplayer") == 0) {
        // " (+) Video --vid=2 (h264 426x240 25.000fps) (730 kbps)"
        static const QRegularExpression listed(
            QStringLiteral(R"((Video|Audio) --[av]id=(\d+) .*\((\d+) kbps\)\s*$)"));
        const QRegularExpressionMatch match = listed.match(QString::fromUtf8(message.text));
        if (!match.hasMatch())
            return;
        const auto kind =
            static_cast<int>(match.captured(1) == QLatin1String("Video") ? MediaTrack::Kind::Video
                                                                         : MediaTrack::Kind::Audio);
        const quint64 bitrate = match.captured(3).toULongLong() * 1000;
        quint64 &known = m_bitrates[{kind, match.captured(2).toInt()}];
        if (std::exchange(known, bitrate) != bitrate && !m_trackList.isEmpty())
            Q_EMIT tracksChanged(tracksOf(m_trackList, m_fileFormat == "hls", m_bitrates));
        return;
    }
    if (qstrncmp(message.prefix, "ffmpeg", 6) != 0 || message.log_level > MPV_LOG_LEVEL_WARN)
        return;
    const QByteArray text(message.text);
    // "Will reconnect at 1234 in 0 second(s), error=Connection timed out." and the like:
    // a connection on which nothing came for network-timeout. Slow data never times out.
    if (text.contains(qt_error_string(ETIMEDOUT).toUtf8()) ||
        text.contains("Connection timed out")) {
        waitForData(false);
        send({Message::Kind::Command, {"stop"}});
        // Whatever else it says of this file (more reads timing out) is no news.
        m_current = false;
        Q_EMIT ended(EndReason::TimedOut, {});
        return;
    }
    // "Failed to open segment 3 of playlist 1": the playlist is the rendition's.
    static const QByteArray failed("Failed to open segment ");
    if (const qsizetype at = text.indexOf(failed); at >= 0) {
        const qsizetype of = text.indexOf(" of playlist ", at);
        bool number = false;
        const int rendition = of < 0 ? -1 : text.mid(of + 13).trimmed().toInt(&number);
        if (number)
            Q_EMIT renditionFailed(rendition);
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
        case MPV_EVENT_LOG_MESSAGE:
            readLog(*static_cast<mpv_event_log_message *>(event->data));
            break;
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
            // While a file opens the engine says nothing of the bytes it gets (an HLS
            // title fetches a segment of every rendition then, which on a slow link
            // takes long): a server that accepts and then says nothing is caught by
            // the read that times out (readLog()).
            m_reached = 0;
            m_duration = 0;
            m_bitrates.clear();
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
            if (!m_current || m_stopped || end->playlist_entry_id < m_latestEntry) {
                // A superseded or stopped file: its end is no news.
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

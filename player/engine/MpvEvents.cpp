#include "HeapTuning.h"
#include "MpvEngine.h"
#include "MpvLog.h"
#include "MpvNodes.h"
#include "MpvProperties.h"
#include "MpvState.h"

#include <QImage>

// The engine's events, decoded on the window's thread: drainEvents() runs each time
// the engine's wakeup callback has posted it. Which file is current is kept here;
// what its properties say, by MpvState.

using namespace MpvIds;

namespace {

// The playlist entry a loadfile made, from its reply; 0 when the engine does not say.
qint64 entryOf(const mpv_node &result)
{
    const mpv_node *entry = valueOf(result, "playlist_entry_id");
    return entry && entry->format == MPV_FORMAT_INT64 ? entry->u.int64 : 0;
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

void MpvEngine::readLog(const mpv_event_log_message &message)
{
    if (!m_current || m_stopped || m_state->isIdle())
        return;
    if (qstrcmp(message.prefix, "cplayer") == 0) {
        if (const std::optional<ListedTrack> listed = listedTrackOf(message.text))
            m_state->noteListed(*listed);
        return;
    }
    if (qstrncmp(message.prefix, "ffmpeg", 6) != 0 || message.log_level > MPV_LOG_LEVEL_WARN)
        return;
    if (saysTimedOut(message.text)) {
        m_state->waitForData(false);
        send({Message::Kind::Command, {"stop"}});
        // Whatever else it says of this file (more reads timing out) is no news.
        m_current = false;
        Q_EMIT ended(EndReason::TimedOut, {});
        return;
    }
    if (const std::optional<int> rendition = failedRenditionOf(message.text))
        Q_EMIT renditionFailed(*rendition);
}

void MpvEngine::fileEnded(const mpv_event_end_file &end)
{
    m_state->waitForData(false);
    m_heaps->fileEnded();
    if (!m_current || m_stopped || end.playlist_entry_id < m_latestEntry) {
        // A superseded or stopped file: its end is no news.
    } else if (end.reason == MPV_END_FILE_REASON_ERROR) {
        const EndReason reason = reasonOf(end.error);
        Q_EMIT ended(reason, reason == EndReason::OtherError ? errorName(end.error) : QString());
    } else if (end.reason == MPV_END_FILE_REASON_EOF) {
        Q_EMIT ended(m_state->endedEarly() ? EndReason::CutOff : EndReason::Finished, {});
    } else if (end.reason == MPV_END_FILE_REASON_REDIRECT && end.playlist_insert_num_entries == 0) {
        // A playlist with nothing in it: the engine would go idle silently.
        Q_EMIT ended(EndReason::EmptyPlaylist, {});
    }
}

void MpvEngine::drainEvents()
{
    while (m_mpv) {
        mpv_event *event = m_lib->mpv_wait_event(m_mpv.get(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        switch (event->event_id) {
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto *property = static_cast<mpv_event_property *>(event->data);
            if (event->reply_userdata == InfoGroup)
                m_state->decodeInfo(property->name, property->format, property->data);
            else
                m_state->decode(event->reply_userdata, property->format, property->data, m_current);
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
            m_state->fileStarted();
            break;
        case MPV_EVENT_FILE_LOADED:
            m_state->waitForData(m_state->isBuffering());
            if (m_current)
                Q_EMIT fileLoaded();
            break;
        case MPV_EVENT_END_FILE:
            fileEnded(*static_cast<mpv_event_end_file *>(event->data));
            break;
        default:
            break;
        }
    }
}

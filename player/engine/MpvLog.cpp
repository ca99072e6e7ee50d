/*
 * Matches the wording of single log messages to pull out a track's bit rate, a timed-out read or a
 * failed rendition; text that doesn't match gives nullopt or false. BitrateTable keeps listed
 * rates between messages, so note() must come before the fill() that uses them.
 */
#include "MpvLog.h"

#include <QRegularExpression>
#include <cerrno>
#include <utility>

std::optional<ListedTrack> listedTrackOf(QByteArrayView text)
{
    // The greedy middle and the end anchor take the last bracket: "Video --vid=2 (h264 426x240
    // 25.000fps) (730 kbps)" gives id 2 and 730 * 1000 = 730000 bits a second.
    static const QRegularExpression listed(
        QStringLiteral(R"((Video|Audio) --[av]id=(\d+) .*\((\d+) kbps\)\s*$)"));
    const QRegularExpressionMatch match = listed.match(QString::fromUtf8(text));
    if (!match.hasMatch())
        return std::nullopt;
    return ListedTrack{match.captured(1) == QLatin1String("Video") ? MediaTrack::Kind::Video
                                                                   : MediaTrack::Kind::Audio,
                       match.captured(2).toInt(), match.captured(3).toULongLong() * 1000};
}

bool saysTimedOut(QByteArrayView text)
{
    // The C library's words for ETIMEDOUT, which FFmpeg prints, and its English ones;
    // where the C library has none for it (Windows'), FFmpeg prints its number.
    const QByteArray local = qt_error_string(ETIMEDOUT).toUtf8();
    static const QByteArray numbered =
        "Error number " + QByteArray::number(-ETIMEDOUT) + " occurred";
    return text.contains(QByteArrayView(local)) || text.contains("Connection timed out") ||
           text.contains(QByteArrayView(numbered));
}

std::optional<int> failedRenditionOf(QByteArrayView text)
{
    constexpr QByteArrayView failed("Failed to open segment ");
    constexpr QByteArrayView playlist(" of playlist ");
    const qsizetype at = text.indexOf(failed);
    if (at < 0)
        return std::nullopt;
    const qsizetype of = text.indexOf(playlist, at);
    if (of < 0)
        return std::nullopt;
    bool number = false;
    // Trimmed because a log line ends in a newline; any other trailing text makes toInt() fail.
    const int rendition = text.sliced(of + playlist.size()).trimmed().toInt(&number);
    if (!number)
        return std::nullopt;
    return rendition;
}

bool BitrateTable::note(const ListedTrack &track)
{
    // An unknown track is inserted as 0, so first noting a rate of 0 reports no change.
    quint64 &known = m_bitrates[{static_cast<int>(track.kind), track.id}];
    return std::exchange(known, track.bitrate) != track.bitrate;
}

void BitrateTable::fill(QList<MediaTrack> &tracks) const
{
    for (MediaTrack &track : tracks)
        if (track.bitrate == 0)
            track.bitrate = m_bitrates.value({static_cast<int>(track.kind), track.id});
}

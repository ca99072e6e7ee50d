/*
 * Turns the JSON text of mpv's track and chapter lists into the player's own values. For an
 * adaptive stream, tracksOf() then works in a second pass over the finished list, numbering the
 * videos as renditions and pairing each audio track with one where it can. Text that is not a JSON
 * array gives an empty list.
 */
#include "MpvTracks.h"

#include "MpvLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QList<MediaTrack> tracksOf(const QByteArray &json, bool adaptive, const BitrateTable &listed)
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
        // A missing or negative bit rate becomes 0, which the pairing below takes as unknown; the
        // rendition starts at -1, meaning none.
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
    listed.fill(tracks);
    // These point into `tracks`, so nothing may be appended to it from here on.
    QList<MediaTrack *> videos, audios;
    for (MediaTrack &track : tracks) {
        if (track.kind == MediaTrack::Kind::Video && !track.coverArt)
            videos.append(&track);
        else if (track.kind == MediaTrack::Kind::Audio)
            audios.append(&track);
    }
    for (qsizetype i = 0; i < videos.size(); ++i)
        videos[i]->rendition = static_cast<int>(i);
    // Equal bit rates pair first: with videos at 800000 and 2000000, an audio track at 2000000
    // gets rendition 1. If several videos share the rate, the last one wins.
    for (qsizetype i = 0; i < audios.size(); ++i) {
        for (const MediaTrack *video : videos)
            if (video->bitrate > 0 && video->bitrate == audios[i]->bitrate)
                audios[i]->rendition = video->rendition;
        // Otherwise position decides, but only when the counts match and the video at that index
        // has no known rate.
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

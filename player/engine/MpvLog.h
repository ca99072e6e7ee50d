#pragma once

#include "PlayerEngine.h"

#include <QByteArrayView>
#include <QHash>
#include <optional>

// What the player reads in the engine's log, from the text of one message: plain
// functions of the words, for mpv says some things nowhere else.

// A track in the engine's listing of a file's tracks, with the variant bit rate it
// gives each rendition of an adaptive stream (its track-list leaves that out before
// mpv 0.36): " (+) Video --vid=2 (h264 426x240 25.000fps) (730 kbps)".
struct ListedTrack
{
    MediaTrack::Kind kind;
    int id;
    quint64 bitrate; // bits a second
};
std::optional<ListedTrack> listedTrackOf(QByteArrayView text);

// FFmpeg's word that a read waited network-timeout for a byte and gave up ("Will
// reconnect at 1234 in 0 second(s), error=Connection timed out."). Slow data never
// times out.
bool saysTimedOut(QByteArrayView text);

// The rendition whose segment FFmpeg could not have ("Failed to open segment 3 of
// playlist 1": the playlist is the rendition's).
std::optional<int> failedRenditionOf(QByteArrayView text);

// The bit rates the listing gave, by track, for the file being played.
class BitrateTable
{
public:
    // True when it changes what the table said of that track.
    bool note(const ListedTrack &track);
    // Gives each track without a bit rate of its own the one listed for it.
    void fill(QList<MediaTrack> &tracks) const;
    void clear() { m_bitrates.clear(); }

private:
    QHash<QPair<int, int>, quint64> m_bitrates; // by kind and id
};

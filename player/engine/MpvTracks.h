#pragma once

#include "PlayerEngine.h"

class BitrateTable;

// The engine's lists, which it hands over as JSON when asked for a string.

// The track-list. In an adaptive stream each video track is a rendition, numbered in
// the stream's order (the order of its variant playlists); its sound is the audio
// track of the same variant bit rate, or, without bit rates, of the same place among
// the audio tracks. A track-list without bit rates (before mpv 0.36) takes those the
// log listed (`listed`).
QList<MediaTrack> tracksOf(const QByteArray &json, bool adaptive, const BitrateTable &listed);

// The chapter-list.
QList<MediaChapter> chaptersOf(const char *json);

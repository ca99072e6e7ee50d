#pragma once

#include "MpvLibrary.h"

// What the engine is asked to report, each property under a number of its own, and
// the commands whose reply is read: shared by the engine's start, which asks, and its
// event decoding, which reads.
namespace MpvIds {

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
    ChapterList,
    Chapter,
    CacheSpeed,
    CacheDuration,
    FileFormat,
    AudioOutput,
};

struct ObservedProperty
{
    Observed id;
    const char *name;
    mpv_format format;
};

// Lists (track-list, chapter-list) come as JSON when asked for a string.
inline constexpr ObservedProperty ObservedProperties[] = {
    {TimePos, "time-pos", MPV_FORMAT_DOUBLE},
    {Duration, "duration", MPV_FORMAT_DOUBLE},
    {Pause, "pause", MPV_FORMAT_FLAG},
    {Volume, "volume", MPV_FORMAT_DOUBLE},
    {Mute, "mute", MPV_FORMAT_FLAG},
    {CoreIdle, "core-idle", MPV_FORMAT_FLAG},
    {IdleActive, "idle-active", MPV_FORMAT_FLAG},
    {PausedForCache, "paused-for-cache", MPV_FORMAT_FLAG},
    {CacheBufferingState, "cache-buffering-state", MPV_FORMAT_INT64},
    {TrackList, "track-list", MPV_FORMAT_STRING},
    {AudioTrack, "aid", MPV_FORMAT_STRING},
    {SubtitleTrack, "sid", MPV_FORMAT_STRING},
    {Speed, "speed", MPV_FORMAT_DOUBLE},
    {ChapterList, "chapter-list", MPV_FORMAT_STRING},
    {Chapter, "chapter", MPV_FORMAT_INT64},
    {CacheSpeed, "cache-speed", MPV_FORMAT_INT64},
    {CacheDuration, "demuxer-cache-duration", MPV_FORMAT_DOUBLE},
    {FileFormat, "file-format", MPV_FORMAT_STRING},
    {AudioOutput, "current-ao", MPV_FORMAT_STRING},
};

// Observed only while 播放信息 is shown, all under one number (InfoGroup), so that one
// call stops them all; told apart by their names.
inline constexpr uint64_t InfoGroup = 500;
struct InfoProperty
{
    const char *name;
    mpv_format format;
};
inline constexpr InfoProperty InfoProperties[] = {
    {"video-format", MPV_FORMAT_STRING},    {"video-params/w", MPV_FORMAT_INT64},
    {"video-params/h", MPV_FORMAT_INT64},   {"estimated-vf-fps", MPV_FORMAT_DOUBLE},
    {"frame-drop-count", MPV_FORMAT_INT64}, {"decoder-frame-drop-count", MPV_FORMAT_INT64},
    {"hwdec-current", MPV_FORMAT_STRING},
};

// Commands whose reply is read.
enum Reply : uint64_t {
    LoadReply = 1000,
    ScreenshotReply,
};

} // namespace MpvIds

#pragma once

#include "Playback.h"

#include <cstddef>
#include <iterator>

// The play modes, in the order the menu offers them, each with the name the memory file
// keeps it by and its words in the menu: the one list of them, which Playback, the
// actions and the menu read.
struct PlayModeEntry
{
    Playback::PlayMode mode;
    const char *stored;
    const char16_t *text;
};

inline constexpr PlayModeEntry PlayModes[] = {
    {Playback::PlayMode::StopAfter, "stop", u"播放完停止"},
    {Playback::PlayMode::Sequential, "next", u"顺序播放"},
    {Playback::PlayMode::RepeatOne, "repeat-one", u"单片循环"},
    {Playback::PlayMode::RepeatList, "repeat-list", u"列表循环"},
    {Playback::PlayMode::Shuffle, "shuffle", u"随机播放"},
};
inline constexpr std::size_t PlayModeCount = std::size(PlayModes);

// Each mode once, in the enum's order: a mode's entry is PlayModes[mode].
constexpr bool playModesInOrder()
{
    for (std::size_t i = 0; i < PlayModeCount; ++i)
        if (static_cast<std::size_t>(PlayModes[i].mode) != i)
            return false;
    return static_cast<std::size_t>(Playback::PlayMode::Shuffle) + 1 == PlayModeCount;
}
static_assert(playModesInOrder());

inline const PlayModeEntry &playModeEntry(Playback::PlayMode mode)
{
    return PlayModes[static_cast<std::size_t>(mode)];
}

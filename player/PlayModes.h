#pragma once

#include <QObject>
#include <QString>
#include <cstddef>
#include <iterator>
#include <optional>

namespace Vormila {
Q_NAMESPACE

// What follows a title that ran to its end. The list decides which title is next; the
// mode is kept with what else the player remembers.
enum class PlayMode {
    StopAfter,  // nothing: the player stops
    Sequential, // the next title of the list as shown, until its last
    RepeatOne,  // the same title again
    RepeatList, // the next title, the first after the last
    Shuffle,    // any title not played yet, until every title shown has played
};
Q_ENUM_NS(PlayMode)

} // namespace Vormila

// The play modes, in the order the menu offers them, each with the name the memory file
// keeps it by and its words in the menu: the one list of them, which the playback, the
// actions, the menu and the command line read.
struct PlayModeEntry
{
    Vormila::PlayMode mode;
    const char *stored;
    const char16_t *text;
};

inline constexpr PlayModeEntry PlayModes[] = {
    {Vormila::PlayMode::StopAfter, "stop", u"播放完停止"},
    {Vormila::PlayMode::Sequential, "next", u"顺序播放"},
    {Vormila::PlayMode::RepeatOne, "repeat-one", u"单片循环"},
    {Vormila::PlayMode::RepeatList, "repeat-list", u"列表循环"},
    {Vormila::PlayMode::Shuffle, "shuffle", u"随机播放"},
};
inline constexpr std::size_t PlayModeCount = std::size(PlayModes);

// Each mode once, in the enum's order: a mode's entry is PlayModes[mode].
constexpr bool playModesInOrder()
{
    for (std::size_t i = 0; i < PlayModeCount; ++i)
        if (static_cast<std::size_t>(PlayModes[i].mode) != i)
            return false;
    return static_cast<std::size_t>(Vormila::PlayMode::Shuffle) + 1 == PlayModeCount;
}
static_assert(playModesInOrder());

inline const PlayModeEntry &playModeEntry(Vormila::PlayMode mode)
{
    return PlayModes[static_cast<std::size_t>(mode)];
}

// The mode the memory file names so; none for a name that is not a mode's.
inline std::optional<Vormila::PlayMode> playModeNamed(const QString &stored)
{
    for (const PlayModeEntry &entry : PlayModes)
        if (stored == QLatin1String(entry.stored))
            return entry.mode;
    return std::nullopt;
}

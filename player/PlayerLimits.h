#pragma once

// The player's fixed figures, each written here once: the engine starts with them, the
// memory falls back on them, the keys, the menu and the desktop's controls keep to them.
namespace PlayerLimits {

// The volume, 0-100, before the user has chosen one.
inline constexpr int DefaultVolume = 50;
// The volume keys' and the seek keys' steps, as in mpv and VLC.
inline constexpr int VolumeStep = 5;
inline constexpr double SeekStep = 5; // seconds
// The playback speeds offered, slowest and fastest.
inline constexpr double MinimumSpeed = 0.5;
inline constexpr double MaximumSpeed = 2.0;

} // namespace PlayerLimits

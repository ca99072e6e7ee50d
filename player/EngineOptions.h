#pragma once

#include <utility>

// The options the player starts libmpv with, before mpv_initialize(). The video
// output ("vo") and audio output ("ao") are chosen by whoever creates the engine.
//
// Addresses come from the catalogue and are not trusted: no config files, no
// scripts, no youtube-dl, no key bindings or on-screen controller of mpv's own.
inline constexpr std::pair<const char *, const char *> EngineOptions[] = {
    {"config", "no"},
    {"load-scripts", "no"},
    {"ytdl", "no"},
    {"osc", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"tls-verify", "yes"},
    {"network-timeout", "20"},
    {"idle", "yes"},
    {"keep-open", "no"},
    {"loop-file", "no"},
    {"volume", "50"},
    {"mute", "no"},
    {"speed", "1"},
    {"video-unscaled", "downscale-big"},
    {"hwdec", "no"},
    {"gpu-hwdec-interop", "no"},
};

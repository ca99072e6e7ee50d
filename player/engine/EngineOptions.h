#pragma once

#include <utility>

// The options the player starts libmpv with, before mpv_initialize(). The video
// output ("vo") and audio output ("ao") are chosen by whoever creates the engine.
//
// Addresses come from the catalogue and are not trusted: no config files, no
// scripts, no youtube-dl, no key bindings or on-screen controller of mpv's own, and
// a playlist fetched from the network may name only other network addresses (mpv
// refuses local files, av://, lavf://, edl:// of local files... from it).
//
// mpv asks FFmpeg to reconnect a dropped connection only for the HTTP streams it
// opens itself; HLS playlists and segments are opened by FFmpeg, which gets the
// options of stream-lavf-o (mpv applies them last; a misspelt key is ignored
// silently). Retries come after 0, 1 and 3 s, and each may retry its own connect
// as often: together well within network-timeout, after which the player gives up.
// reconnect_streamed stays off: on a server without byte ranges it fetches the
// file again from its first byte and splices that onto the break.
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
    {"load-unsafe-playlists", "no"},
    {"tls-verify", "yes"},
    {"network-timeout", "20"},
    {"stream-lavf-o", "reconnect=1,reconnect_on_network_error=1,reconnect_delay_max=3"},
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

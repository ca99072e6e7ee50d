#pragma once

#include "PlayerLimits.h"

#include <QByteArray>
#include <utility>

// The options the player starts libmpv with, before mpv_initialize(). The video
// output ("vo"), audio output ("ao") and hardware decoding ("hwdec") are chosen by
// whoever creates the engine, and so are the network timeout (a setting) and the
// volume (PlayerLimits::DefaultVolume).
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
//
// No sound device is no reason to fail a title: when none can be opened the engine
// plays on with its null output (the player reads current-ao to say so), as mpv and
// VLC do; without this the file ends as an error (MPV_ERROR_AO_INIT_FAILED) once
// its picture has played. gapless-audio is off: mpv's default (weak) keeps the
// output of one file open into the next of the same format, the null one too, when a
// title is switched for another; off, each title tries the devices again, and uses
// one that appeared meanwhile.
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
    {"stream-lavf-o", "reconnect=1,reconnect_on_network_error=1,reconnect_delay_max=3"},
    {"idle", "yes"},
    {"keep-open", "no"},
    {"loop-file", "no"},
    {"mute", "no"},
    {"speed", "1"},
    {"video-unscaled", "downscale-big"},
    {"audio-fallback-to-null", "yes"},
    {"gapless-audio", "no"},
};

// Hands every option to `set(name, value)`: the table's, and the figures the player
// names itself; a network title is given `networkTimeout` seconds without any data.
template <typename Set> void setEngineOptions(unsigned int networkTimeout, Set set)
{
    for (const auto &[name, value] : EngineOptions)
        set(name, value);
    set("network-timeout", QByteArray::number(networkTimeout).constData());
    set("volume", QByteArray::number(PlayerLimits::DefaultVolume).constData());
}

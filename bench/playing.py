"""Titles played: the latency to a first frame, the first play after a cold start,
the seek bar's preview, the soak through many titles and the adaptive stream over a
link that drops."""

import os
import subprocess

from harness import cold_start_once, env_with, log, percentile, run_json, stop


PREVIEW_TITLES = [("local", "720p 测试片"), ("http", "720p 测试片 (HTTP)"),
                  ("hls", "720p 测试片 (HLS)")]


def bench_preview(a, fig):
    """The frames over the seek bar: how soon each is shown, what they cost the film,
    and the memory of the preview's engine."""
    env = env_with(VORMILA_DB_NAME="b_play")
    for i in range(a.runs_cpu):
        for name, title in PREVIEW_TITLES:
            got = run_json([a.bin_vormila, "preview", title], env, timeout=240)
            fig.add(("preview_cold", name), got["cold_ms"])
            for key in ("warm", "cached"):
                for value in got[f"{key}_ms"]:
                    fig.add((f"preview_{key}", name), value)
            for key in ("fps_still", "fps_hover", "dropped_still", "dropped_hover", "cpu_still",
                        "cpu_hover"):
                fig.add(("preview", key, name), got[key])
            fig.add(("preview_alive",), got["private_alive_kib"] / 1024)
            fig.add(("preview_after",), got["private_after_kib"] / 1024)
            log(f"preview {name}: first {got['cold_ms']:.0f} ms, new seconds p50 "
                f"{percentile(got['warm_ms'], 0.5):.0f} ms, seen before p50 "
                f"{percentile(got['cached_ms'], 0.5):.1f} ms; film {got['fps_still']:.1f} → "
                f"{got['fps_hover']:.1f} fps, dropped {got['dropped_still']:.0f} → "
                f"{got['dropped_hover']:.0f}, CPU {got['cpu_still']:.2f} → {got['cpu_hover']:.2f}")


def bench_soak(a, fig):
    """顺序播放 through the soak catalogue: what the process holds at rest after a first
    title, and at rest after them all."""
    env = env_with(VORMILA_DB_NAME="b_soak", VORMILA_DB_TLS="off",
                   XDG_STATE_HOME=os.path.join(a.work, "state-soak"))
    got = run_json([a.bin_vormila, "soak"], env, timeout=1900)
    fig.soak = got
    log(f"soak: {got['asked']} of {got['titles']} titles asked for, {got['played']} played, "
        f"{got['wall_s']:.0f} s; private {got['private_kib'][0] / 1024:.1f} → "
        f"{got['private_kib'][1] / 1024:.1f} MiB, threads {got['threads'][0]} → "
        f"{got['threads'][1]}, open files {got['files'][0]} → {got['files'][1]}; every 20 "
        f"titles played (titles, private KiB, threads, files): {got['trace']}")


# What one refill costs at most: a one-second segment of the new rendition on the slow link.
ABR_REFILL_S = 2.0
# The link the adaptive stream is played over: kbit/s and seconds, high, low, high again.
ABR_PROFILE = [(6000, 45), (800, 90), (6000, 65)]
ABR_WAYS = [("自动", "auto"), ("highest fixed", "720"), ("lowest fixed", "240")]


def bench_abr(a, fig):
    """The adaptive stream over a link that drops and recovers, played three ways (自动,
    the highest rendition held, the lowest held), each from a fresh origin so that the
    profile starts with it."""
    seconds = sum(s for _, s in ABR_PROFILE)
    schedule = ",".join(f"{rate}:{s}" for rate, s in ABR_PROFILE)
    fig.abr = {}
    for label, choice in ABR_WAYS:
        origin = subprocess.Popen(
            ["/usr/bin/python3", a.throttle, os.path.join(a.media, "hls"),
             f"--schedule={schedule}"], stdout=subprocess.PIPE, text=True)
        try:
            port = int(origin.stdout.readline())
            url = f"http://127.0.0.1:{port}/ladder/master.m3u8"
            env = env_with(XDG_STATE_HOME=os.path.join(a.work, "state-abr"))
            got = run_json([a.bin_vormila, "abr", choice, url, str(seconds)], env,
                           timeout=seconds + 120)
        finally:
            stop(origin)
        fig.abr[label] = got
        log(f"abr {label}: {got['stalls']} stalls, {got['stalled_s']:.1f} s stalled, mean "
            f"{got['mean_bps'] / 1e6:.2f} Mbit/s, {got['switches']} switches, reached "
            f"{got['reached_s']:.0f} s")


def bench_play(a, fig):
    env = env_with(VORMILA_DB_NAME="b_play")
    sources = [("local", a.local_title, a.local_url), ("http", a.http_title, a.http_url)]
    view = None
    for i in range(a.runs):
        for name, title, url in sources:
            got = run_json([a.bin_vormila, "play", title, "red"], env, timeout=60)
            fig.add(("play", name), got["latency_ms"])
            fig.add(("play_handler", name), got["handler_ms"])
            view = got["view"]
            floor = run_json([a.bin_mpv, "render", url, "red", view], timeout=60)
            fig.add(("play_floor", name), floor["latency_ms"])
            null = run_json([a.bin_mpv, "null", url], timeout=60)
            fig.add(("play_null", name), null["latency_ms"])
            log(f"play {name}: {got['latency_ms']:.0f} ms (of which the double-click handler "
                f"{got['handler_ms']:.1f} ms), engine {floor['latency_ms']:.0f} ms, "
                f"vo=null {null['latency_ms']:.0f} ms")
    bench_first_play(a, fig, view)


def bench_first_play(a, fig, view):
    """The real program, started cold on 1,000 titles that all play the red clip: its
    first row is double-clicked as soon as the list is on screen, while the engine is
    still starting. The floor is libmpv started from nothing and then playing, one
    step after the other: loading the library, the engine, an OpenGL context and the
    render context, then loadfile to the first red frame."""
    cold_start_once(a, [a.player], play=True, db="b_start")  # reads its clip from disk
    for i in range(a.runs):
        events = cold_start_once(a, [a.player], play=True, db="b_start")
        latency = (events["frame"] - events["clicked"]) / 1e6
        fig.add(("first_play",), latency)
        for event in ("window", "list", "engine", "clicked", "frame"):
            fig.add(("timeline", "first play", event), (events[event] - events["start"]) / 1e6)
        # The engine starts at the first click: the longest the window stalled from its
        # first paint until the engine's surface was on screen.
        fig.add(("start_stall",), events["stall"] / 1e6)
        floor = run_json([a.bin_mpv, "cold", a.local_url, "red", view or "800x546"], timeout=60)
        fig.add(("first_play_floor",), floor["startup_ms"] + floor["latency_ms"])
        fig.add(("engine_startup",), floor["startup_ms"])
        log(f"first play after a cold start: {latency:.0f} ms (clicked "
            f"{(events['clicked'] - events['start']) / 1e6:.0f} ms after the start, engine ready "
            f"{(events['engine'] - events['start']) / 1e6:.0f} ms); floor: start-up "
            f"{floor['startup_ms']:.0f} ms + first frame {floor['latency_ms']:.0f} ms")

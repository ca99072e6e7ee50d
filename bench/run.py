#!/usr/bin/python3
"""Runs the benchmark programs and prints one table of figures.

Started by scripts/bench, which provides the database (VORMILA_DB_* and the
catalogues b_1k, b_100k, b_1m, b_play, b_start, b_play720, b_play1080), the clips,
the HTTP server, the display, the session bus and, as root, the ordinary user the other
players (VLC, mpv) run as. Every figure is the median of several runs, with min
and max. Targets are printed beside the figures and never change the exit status:
only a benchmark that could not run at all does. With --charts it also draws
pictures of the figures (python3-matplotlib). The section "peers" sets the program
beside VLC and the mpv command, in a table of its own.
"""

import argparse
import json
import os
import pwd
import signal
import socket
import statistics
import subprocess
import sys
import textwrap
import time

import xwindows

CLK_TCK = os.sysconf("SC_CLK_TCK")
# The frame rate of the playback clip (scripts/bench makes it).
CLIP_FPS = 30
# Listing targets: the wall time of a million titles against the bare fetch (in UTF-8,
# whose floor decodes nothing, a looser one), and the longest stall of the window at any
# size, a million titles' own stricter.
LISTING_RATIO = 1.1
LISTING_RATIO_UTF8 = 1.2
STALL_MS = 20
STALL_1M_MS = 16
# Every match of one word shown, a million titles searched.
FILTER_MS = 100
# Memory at rest: the player, its list shown and nothing played, against the bare Qt
# window with the same list.
REST_EXTRA_MIB = 40


def log(*args):
    print("bench:", *args, file=sys.stderr, flush=True)


def env_with(**extra):
    env = dict(os.environ)
    env.update({k: str(v) for k, v in extra.items()})
    return env


def run_json(cmd, env=None, timeout=900):
    """Runs a program that prints one JSON line last; returns it parsed."""
    done = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, timeout=timeout)
    if done.returncode != 0:
        raise RuntimeError(f"{cmd[0]} exited {done.returncode}: {done.stderr.strip()[-2000:]}")
    lines = [l for l in done.stdout.splitlines() if l.startswith("{")]
    if not lines:
        raise RuntimeError(f"{cmd[0]} printed no figures: {done.stdout!r} {done.stderr[-2000:]}")
    return json.loads(lines[-1])


def cpu_seconds(pid):
    """User plus system time of a process, all its threads, from /proc."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # fields[0] is the state, the 3rd field of the line; utime and stime are the 14th and 15th.
    return (int(fields[11]) + int(fields[12])) / CLK_TCK


def stop(proc, timeout=10):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class Figures:
    def __init__(self):
        self.samples = {}
        self.unfinished = {}  # listing size -> titles listed when it was given up
        self.limit = None

    def add(self, key, value):
        self.samples.setdefault(key, []).append(value)

    def has(self, key):
        return bool(self.samples.get(key))

    def median(self, key):
        return statistics.median(self.samples[key])

    def spread(self, key):
        values = self.samples[key]
        return min(values), max(values), len(values)


# --- the benchmarks ---------------------------------------------------------------

LISTING = [(1000, "b_1k"), (100000, "b_100k"), (1000000, "b_1m")]


def bench_listing(a, fig):
    for rows, db in LISTING:
        runs = a.runs_1m if rows >= 1000000 else a.runs
        # Plain TCP, as the floor connects: the test server offers TLS, which the
        # player would otherwise take.
        env = env_with(VORMILA_DB_NAME=db, VORMILA_DB_TLS="off")
        run_json([a.bin_fetch, str(rows)], env)  # warms the server's buffer pool
        for i in range(runs):
            floor = run_json([a.bin_fetch, str(rows)], env)
            fig.add(("fetch_wall", rows), floor["wall_ms"])
            fig.add(("fetch_rss", rows), floor["hwm_kib"] / 1024)
            got = run_json([a.bin_vormila, "listing", str(rows), str(a.listing_limit)], env,
                           timeout=a.listing_limit + 60)
            fig.add(("list_stall", rows), got["max_stall_ms"])
            fig.add(("list_first_gap", rows), got["first_gap_ms"])
            fig.add(("list_rss", rows), got["hwm_kib"] / 1024)
            if not got["finished"]:
                fig.unfinished[rows] = got["listed"]
                log(f"listing {rows}: gave up after {a.listing_limit} s with {got['listed']} "
                    f"titles listed in {got['turns']} turns; longest stall so far "
                    f"{got['max_stall_ms']:.1f} ms (first gap {got['first_gap_ms']:.1f} ms), "
                    f"peak RSS so far {got['hwm_kib'] / 1024:.0f} MiB; no further runs")
                break
            fig.add(("list_wall", rows), got["wall_ms"])
            log(f"listing {rows}: {got['wall_ms']:.0f} ms (fetch {floor['wall_ms']:.0f} ms), "
                f"longest stall {got['max_stall_ms']:.1f} ms at turn {got['max_stall_turn']} "
                f"of {got['turns']} (first gap {got['first_gap_ms']:.1f} ms, "
                f"last {got['last_gap_ms']:.1f} ms), peak RSS {got['hwm_kib'] / 1024:.0f} MiB")
            if rows == 1000000:
                # The same, every row shown marked: the memory holds its 1,000 titles,
                # the first of the catalogue among them.
                marked = run_json([a.bin_vormila, "listing", str(rows), str(a.listing_limit)],
                                  dict(env, XDG_STATE_HOME=a.marked_state),
                                  timeout=a.listing_limit + 60)
                if marked["finished"]:
                    fig.add(("list_wall_marked",), marked["wall_ms"])
                    fig.add(("list_stall_marked",), marked["max_stall_ms"])
                    log(f"listing {rows} with marks: {marked['wall_ms']:.0f} ms, longest stall "
                        f"{marked['max_stall_ms']:.1f} ms")


def bench_silent(a, fig):
    """The listing from a host that takes the connection and never answers."""
    with socket.socket() as silent:
        silent.bind(("127.0.0.1", 0))
        silent.listen()
        env = env_with(VORMILA_DB_PORT=silent.getsockname()[1], VORMILA_DB_CONNECT_TIMEOUT=2)
        for i in range(a.runs):
            got = run_json([a.bin_vormila, "silent"], env, timeout=60)
            fig.add(("silent_stall",), got["max_stall_ms"])
            log(f"silent host: error box after {got['wall_ms']:.0f} ms, longest stall "
                f"{got['max_stall_ms']:.1f} ms")


FILTER_WORDS = ["inception", "流浪"]


def bench_unicode(a, fig):
    """The million titles again, from a catalogue in utf8mb4: listed, then searched."""
    env = env_with(VORMILA_DB_NAME="b_1m_utf8", VORMILA_DB_TLS="off",
                   VORMILA_DB_CHARSET="utf8mb4")
    run_json([a.bin_fetch, "1000000"], env)  # warms the server's buffer pool
    for i in range(a.runs_1m):
        floor = run_json([a.bin_fetch, "1000000"], env)
        fig.add(("fetch_wall_utf8",), floor["wall_ms"])
        got = run_json([a.bin_vormila, "listing", "1000000", str(a.listing_limit)], env,
                       timeout=a.listing_limit + 60)
        if not got["finished"]:
            log(f"listing utf8mb4: gave up after {a.listing_limit} s; no further runs")
            break
        fig.add(("list_wall_utf8",), got["wall_ms"])
        fig.add(("list_stall_utf8",), got["max_stall_ms"])
        log(f"listing utf8mb4: {got['wall_ms']:.0f} ms (fetch {floor['wall_ms']:.0f} ms), "
            f"longest stall {got['max_stall_ms']:.1f} ms")
    for i in range(a.runs):
        for word in FILTER_WORDS:
            got = run_json([a.bin_vormila, "filter", "1000000", word], env, timeout=120)
            fig.add(("filter_matched_utf8",), got["matched_ms"])
            fig.add(("filter_stall_utf8",), got["max_stall_ms"])
            log(f"filter utf8mb4 {word!r}: {got['matches']} matches {got['matched_ms']:.0f} ms "
                f"after the last key, longest stall {got['max_stall_ms']:.1f} ms")


def bench_filter(a, fig):
    """A word typed into the search field of a listed million titles."""
    env = env_with(VORMILA_DB_NAME="b_1m", VORMILA_DB_TLS="off")
    for i in range(a.runs):
        for word in FILTER_WORDS:
            got = run_json([a.bin_vormila, "filter", "1000000", word], env, timeout=120)
            fig.add(("filter_matched",), got["matched_ms"])
            fig.add(("filter_stall",), got["max_stall_ms"])
            log(f"filter {word!r}: {got['matches']} matches {got['matched_ms']:.0f} ms after the "
                f"last key, longest stall {got['max_stall_ms']:.1f} ms")
            marked = run_json([a.bin_vormila, "filter", "1000000", word],
                              dict(env, XDG_STATE_HOME=a.marked_state), timeout=120)
            fig.add(("filter_matched_marked",), marked["matched_ms"])
            fig.add(("filter_stall_marked",), marked["max_stall_ms"])
            log(f"filter {word!r} with marks: {marked['matched_ms']:.0f} ms, longest stall "
                f"{marked['max_stall_ms']:.1f} ms")


PREVIEW_TITLES = [("local", "720p 测试片"), ("http", "720p 测试片 (HTTP)"),
                  ("hls", "720p 测试片 (HLS)")]


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(share * (len(ordered) - 1))))]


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


def read_events(path):
    """The probe's notes: {event: nanoseconds}, the first of each."""
    events = {}
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                words = line.split()
                if len(words) == 2 and line.endswith("\n"):
                    events.setdefault(words[0], int(words[1]))
    return events


def output(proc):
    """The end of what a program wrote to its standard error."""
    if getattr(proc, "log", None):
        with open(proc.log, errors="replace") as f:
            return f.read()[-2000:]
    return proc.stderr.read().decode(errors="replace")[-2000:] if proc.stderr else ""


def wait_for_event(path, event, proc, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        events = read_events(path)
        if event in events:
            return events
        if proc.poll() is not None:
            raise RuntimeError(f"{proc.args[0]} exited {proc.returncode} before '{event}': "
                               + output(proc))
        time.sleep(0.005)
    raise RuntimeError(f"{proc.args[0]}: no '{event}' within {timeout} s")


def start_shown(a, cmd, rows, quit_when_shown, db="b_1k", play=False, log=None, extra_env=None):
    """Starts a program with the shown probe; returns (process, start time, marker file).
    Its standard error is kept for the message if it fails, or written to the file
    `log` (for a program left running longer than a pipe's buffer would last)."""
    marker = os.path.join(a.work, "shown")
    if os.path.exists(marker):
        os.unlink(marker)
    env = env_with(LD_PRELOAD=a.probe, VORMILA_BENCH_ROWS=rows, VORMILA_BENCH_SHOWN_FILE=marker,
                   VORMILA_BENCH_QUIT=1 if quit_when_shown else 0,
                   VORMILA_BENCH_PLAY=1 if play else 0, VORMILA_DB_NAME=db, **(extra_env or {}))
    started = time.monotonic_ns()
    err = open(log, "w") if log else subprocess.PIPE
    try:
        proc = subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=err)
    finally:
        if log:
            err.close()
    proc.log = log
    return proc, started, marker


def cold_start_once(a, cmd, play=False, db="b_1k", extra_env=None):
    """One start, up to the list shown (or, playing, to the first frame); the probe's
    events with "start", the moment the program was started."""
    proc, started, marker = start_shown(a, cmd, 1000, not play, db=db, play=play,
                                        extra_env=extra_env)
    try:
        events = wait_for_event(marker, "frame" if play else "list", proc, 30)
        proc.wait(30)
    finally:
        stop(proc)
    events["start"] = started
    return events


def settle(pid, quiet=0.5, limit=10):
    """Waits until the process has used no CPU for `quiet` seconds (at most `limit`)."""
    deadline = time.monotonic() + limit
    before = cpu_seconds(pid)
    while time.monotonic() < deadline:
        time.sleep(quiet)
        now = cpu_seconds(pid)
        if now == before:
            return
        before = now


def memory_now(pid):
    """RSS and dirty private memory (MiB) of a process, from /proc/PID/smaps_rollup."""
    with open(f"/proc/{pid}/smaps_rollup") as f:
        kib = {line.split(":")[0]: int(line.split()[1]) for line in f if "kB" in line}
    return kib["Rss"] / 1024, kib["Private_Dirty"] / 1024


# Where dirty private memory is, by mapping: the heap, anonymous maps, or a file's name.
def smaps_breakdown(pid):
    """{mapping: KiB of dirty private memory} of a running process."""
    kib = {}
    name = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            words = line.split()
            if words and "-" in words[0] and not words[0].endswith(":"):
                name = words[5] if len(words) > 5 else "[anonymous]"
            elif words and words[0] == "Private_Dirty:":
                kib[name] = kib.get(name, 0) + int(words[1])
    return kib


def breakdown_text(kib, top=12):
    """The largest parts, one "MiB name" pair each, and the rest in one."""
    parts = sorted(kib.items(), key=lambda item: -item[1])
    shown = [f"{k / 1024:.1f} MiB {os.path.basename(n)}" for n, k in parts[:top] if k >= 64]
    rest = sum(k for _, k in parts[top:])
    return ", ".join(shown + [f"{rest / 1024:.1f} MiB in {len(parts) - top} other mappings"])


def park_pointer():
    """The pointer in the screen's corner, outside the windows the bench opens: over the
    player's list it would be the user reaching for a title, which starts the engine."""
    subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)


def memory_at_rest(a, cmd):
    """RSS and dirty private memory (MiB) once the program has shown its list and gone
    quiet, nothing played and nothing reached for (the player's engine not started). Most
    of the RSS of a program like these is library code and data read from the files,
    which the kernel can drop and read again; the dirty private part (heap, relocated
    data) it cannot. "Private" alone would count a library's clean pages as the
    program's whenever no other process happens to map that library."""
    park_pointer()
    proc, _, marker = start_shown(a, cmd, 1000, False)
    try:
        wait_for_event(marker, "list", proc, 30)
        settle(proc.pid)
        rss, private = memory_now(proc.pid)
        log(f"memory at rest of {os.path.basename(cmd[0])}, dirty private by mapping: "
            + breakdown_text(smaps_breakdown(proc.pid)))
    finally:
        stop(proc)
    return rss, private


def bench_cold(a, fig):
    # The player over a plain connection, as the floor has none to make; and over the
    # TLS the test server offers and a user's default takes, its handshake included.
    programs = [("player", [a.player], {"VORMILA_DB_TLS": "off"}),
                ("player_tls", [a.player], {}), ("bare", [a.bin_bare, a.titles], {})]
    for _, cmd, extra in programs:
        cold_start_once(a, cmd, extra_env=extra)  # the first start reads the libraries
    for i in range(a.runs):
        line = []
        for name, cmd, extra in programs:
            events = cold_start_once(a, cmd, extra_env=extra)
            ms = (events["list"] - events["start"]) / 1e6
            fig.add(("cold", name), ms)
            for event in ("window", "list"):
                fig.add(("timeline", name, event), (events[event] - events["start"]) / 1e6)
            line.append(f"{name} {ms:.0f} ms")
        log("cold start:", ", ".join(line))
    for i in range(a.runs):
        line = []
        for name, cmd in (("player", [a.player]), ("bare", [a.bin_bare, a.titles])):
            rss, private = memory_at_rest(a, cmd)
            fig.add(("rest_rss", name), rss)
            fig.add(("rest_private", name), private)
            line.append(f"{name} {rss:.0f} MiB ({private:.0f} MiB dirty private)")
        log("memory at rest:", ", ".join(line))


def mpv_ipc(path, timeout=10):
    deadline = time.monotonic() + timeout
    while True:
        try:
            s = socket.socket(socket.AF_UNIX)
            s.connect(path)
            return s
        except OSError:
            s.close()
            if time.monotonic() > deadline:
                raise
            time.sleep(0.02)


def playback_cpu_marks(cmd, env=None):
    """CPU per clip second of a program that prints "mark1 POS" and "mark2 POS FRAMES"
    and then waits for a line on stdin; also its frames drawn per clip second and
    the size it printed after "view", if any."""
    proc = subprocess.Popen(cmd, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    try:
        view = mark1 = None
        for line in proc.stdout:
            words = line.split()
            if words[0] == "view":
                view = words[1]
            elif words[0] == "mark1":
                mark1 = (cpu_seconds(proc.pid), float(words[1]))
            elif words[0] == "mark2":
                mark2 = (cpu_seconds(proc.pid), float(words[1]))
                frames = int(words[2])
                proc.stdin.write("done\n")
                proc.stdin.flush()
                break
        else:
            raise RuntimeError(f"{cmd[0]}: {proc.stderr.read()[-2000:]}")
        proc.wait(30)
    finally:
        stop(proc)
    seconds = mark2[1] - mark1[1]
    return (mark2[0] - mark1[0]) / seconds, frames / seconds, view


def playback_cpu_mpv(a, view):
    sock_path = os.path.join(a.work, "mpv.sock")
    if os.path.exists(sock_path):
        os.unlink(sock_path)
    # The player's own engine options where the command-line player has them, and a
    # window the size of the player's video area, drawn with OpenGL as the player's is.
    # --gpu-sw: like the player's render API, accept Mesa's software rasteriser.
    cmd = ["mpv", "--no-config", "--vo=gpu", "--gpu-sw=yes", "--ao=null", "--hwdec=no", "--osc=no",
           "--load-scripts=no", "--ytdl=no", "--video-unscaled=downscale-big",
           "--input-default-bindings=no", "--really-quiet", f"--geometry={view}",
           f"--input-ipc-server={sock_path}", a.clip]
    proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    try:
        s = mpv_ipc(sock_path)
        s.sendall(b'{"command": ["observe_property", 1, "time-pos"]}\n')
        reader = s.makefile("r")
        mark1 = mark2 = None
        deadline = time.monotonic() + 120
        for line in reader:
            if time.monotonic() > deadline:
                raise RuntimeError("mpv took over 2 minutes")
            msg = json.loads(line)
            if msg.get("event") == "property-change" and isinstance(msg.get("data"), float):
                pos = msg["data"]
                if mark1 is None and pos >= a.cpu_from:
                    mark1 = (cpu_seconds(proc.pid), pos)
                elif mark1 is not None and pos >= a.cpu_to:
                    mark2 = (cpu_seconds(proc.pid), pos)
                    s.sendall(b'{"command": ["get_property", "frame-drop-count"], '
                              b'"request_id": 7}\n')
            elif msg.get("request_id") == 7:
                drops = msg.get("data")
                s.sendall(b'{"command": ["quit"]}\n')
                break
            elif msg.get("event") == "end-file":
                raise RuntimeError("mpv ended before the second mark: "
                                   + proc.stderr.read().decode(errors="replace")[-2000:])
        s.close()
        proc.wait(30)
    finally:
        stop(proc)
    return (mark2[0] - mark1[0]) / (mark2[1] - mark1[1]), drops


def idle_cpu(a):
    park_pointer()
    proc, _, marker = start_shown(a, [a.player], 1000, False)
    try:
        wait_for_event(marker, "list", proc, 30)
        time.sleep(1)
        before, t0 = cpu_seconds(proc.pid), time.monotonic()
        time.sleep(a.idle_seconds)
        after, t1 = cpu_seconds(proc.pid), time.monotonic()
    finally:
        stop(proc)
    return 100 * (after - before) / (t1 - t0)


def bench_cpu(a, fig):
    marks = [str(a.cpu_from), str(a.cpu_to)]
    for i in range(a.runs_cpu):
        player, frames, view = playback_cpu_marks(
            [a.bin_vormila, "playcpu", a.clip_title] + marks, env_with(VORMILA_DB_NAME="b_play"))
        fig.add(("cpu", "player"), player)
        fig.add(("fps", "player"), frames)
        mpv, drops = playback_cpu_mpv(a, view)
        fig.add(("cpu", "mpv"), mpv)
        fig.add(("fps", "mpv"), CLIP_FPS - (drops or 0) / (a.cpu_to - a.cpu_from))
        engine, engine_frames, _ = playback_cpu_marks([a.bin_mpv, "playcpu", a.clip, view] + marks)
        fig.add(("cpu", "engine"), engine)
        idle = idle_cpu(a)
        fig.add(("idle",), idle)
        log(f"playback CPU, core-s per clip second: player {player:.3f} ({frames:.1f} frames "
            f"drawn per second), mpv {mpv:.3f} (frames dropped: {drops}), libmpv offscreen "
            f"{engine:.3f} ({engine_frames:.1f} frames per second); idle {idle:.2f} %")


# --- the program beside other players -------------------------------------------------

# The other players, each started as a user would start it, and the program itself.
PEERS = ["Vormila", "VLC", "mpv"]
# mpv: no configuration file, no sound device; --gpu-sw=yes because on a display with
# only Mesa's software rasteriser its normal output (vo=gpu, OpenGL) otherwise steps
# aside for its legacy SDL one, which it does not choose on a real GPU.
MPV_OPTIONS = ["--no-config", "--ao=null", "--gpu-sw=yes"]
# VLC: its Qt interface with no first-run question, no metadata looked up on the
# network, no "continue where you left off?" bar and no sound device.
VLC_OPTIONS = ["--no-qt-privacy-ask", "--no-metadata-network-access", "--qt-continue=0",
               "--aout=adummy"]
# How far into a clip the memory while playing is read, in seconds.
PEER_PLAY_AT_S = 4.0


def is_red(rgb):
    """The red clip's colour, as the shown probe tells it."""
    return rgb is not None and rgb[0] > 195 and rgb[1] < 60 and rgb[2] < 60


class PeerUser:
    """VLC will not run as root: as root, the other players are started as an ordinary
    user made for the bench (scripts/bench makes it), with a home of its own emptied
    for the section and a session bus of its own, as on a desktop. Xvfb started
    without -auth lets any local user in. Otherwise they run as the caller."""

    def __init__(self, a):
        self.root = os.geteuid() == 0
        self.bus = None
        self.home = os.path.join(a.work, "peer-home")
        self.runtime = os.path.join(a.work, "peer-runtime")
        subprocess.run(["rm", "-rf", self.home, self.runtime], check=True)
        os.makedirs(self.home)
        os.makedirs(self.runtime, mode=0o700)
        if self.root:
            user = pwd.getpwnam(a.peer_user)
            self.uid, self.gid = user.pw_uid, user.pw_gid
            for path in (self.home, self.runtime):
                os.chown(path, self.uid, self.gid)
        self.bus = subprocess.Popen(self.wrap(["dbus-daemon", "--session", "--nofork",
                                               "--print-address=1"], bus=False),
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
        self.bus_address = self.bus.stdout.readline().strip()
        if not self.bus_address:
            raise RuntimeError("the bench user's session bus did not start")

    def wrap(self, argv, bus=True):
        """argv as the user runs it: setpriv, which execs it (the process started is
        the player itself, not a parent waiting for it as runuser is), and env -i with
        a desktop's few variables."""
        env = [f"HOME={self.home}", "PATH=/usr/bin:/bin", f"DISPLAY={os.environ['DISPLAY']}",
               f"XDG_RUNTIME_DIR={self.runtime}", f"LANG={os.environ.get('LANG', 'C.UTF-8')}"]
        if bus:
            env.append(f"DBUS_SESSION_BUS_ADDRESS={self.bus_address}")
        if not self.root:
            return ["env", "-i"] + env + argv
        return ["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--init-groups", "--",
                "env", "-i"] + env + argv

    def can_read(self, path):
        done = subprocess.run(self.wrap(["head", "-c", "1", path], bus=False),
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        return done.returncode == 0

    def close(self):
        if self.bus:
            stop(self.bus)


def wait_position(name, position, target, proc, timeout=60):
    """Waits until the clip has played to `target` seconds (`position()` says where it
    is, None before it plays): every 200 ms while it is over a second away, every 10
    ms after that. Returns the position read."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            raise RuntimeError(f"{name} exited {proc.returncode} before {target} s of the clip: "
                               + output(proc))
        pos = position()
        if pos is not None and pos >= target:
            return pos
        time.sleep(0.2 if pos is None or target - pos > 1.2 else 0.01)
    raise RuntimeError(f"{name}: not at {target} s of the clip within {timeout} s")


class MpvPosition:
    """time-pos over mpv's JSON IPC socket."""

    def __init__(self, path):
        self.path, self.sock, self.reader = path, None, None

    def __call__(self):
        if self.sock is None:
            try:
                self.sock = mpv_ipc(self.path, timeout=0)
            except OSError:
                return None
            self.reader = self.sock.makefile("r")
        self.sock.sendall(b'{"command": ["get_property", "time-pos"], "request_id": 1}\n')
        for line in self.reader:
            msg = json.loads(line)
            if msg.get("request_id") == 1:
                data = msg.get("data")
                return data if isinstance(data, float) else None
        return None

    def close(self):
        if self.sock:
            self.sock.close()


class VlcPosition:
    """get_time over VLC's remote control socket (its oldrc interface): whole seconds."""

    def __init__(self, path):
        self.path, self.sock, self.buffer = path, None, b""

    def __call__(self):
        if self.sock is None:
            sock = socket.socket(socket.AF_UNIX)
            try:
                sock.connect(self.path)
            except OSError:
                sock.close()
                return None
            sock.settimeout(0.5)
            self.sock = sock
        self.sock.sendall(b"get_time\n")
        # Status lines come in between; the answer is a line that is a number alone,
        # and nothing comes back before anything plays.
        deadline = time.monotonic() + 0.5
        while time.monotonic() < deadline:
            while b"\n" in self.buffer:
                line, self.buffer = self.buffer.split(b"\n", 1)
                line = line.strip().lstrip(b"> ")
                if line.isdigit():
                    return float(line)
            try:
                got = self.sock.recv(4096)
            except TimeoutError:
                return None
            if not got:
                return None
            self.buffer += got
        return None

    def close(self):
        if self.sock:
            self.sock.close()


class VormilaPosition:
    """The MPRIS Position (µs) the program publishes on the session bus."""

    def __init__(self):
        import gi
        gi.require_version("Gio", "2.0")
        from gi.repository import Gio, GLib
        self.Gio, self.GLib = Gio, GLib
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def __call__(self):
        try:
            reply = self.bus.call_sync(
                "org.mpris.MediaPlayer2.vormila", "/org/mpris/MediaPlayer2",
                "org.freedesktop.DBus.Properties", "Get",
                self.GLib.Variant("(ss)", ("org.mpris.MediaPlayer2.Player", "Position")),
                self.GLib.VariantType("(v)"), self.Gio.DBusCallFlags.NONE, 1000, None)
        except self.GLib.Error:
            return None
        return reply.unpack()[0] / 1e6

    def close(self):
        pass


def start_peer(a, user, name, what, control=False):
    """Starts one of the players on `what`: for VLC and mpv a file, or None for an idle
    window; for Vormila a catalogue, whose first row the shown probe double-clicks
    (VORMILA_BENCH_PLAY) when `control`, with None for b_1k listed and nothing played.
    Returns (process, start ns, position reader or None, probe's marker file or
    None). What it writes to its standard error goes to build/bench/peer-NAME.log."""
    log = os.path.join(a.work, f"peer-{name}.log")
    if name == "Vormila":
        db = what or "b_1k"
        rows = 1000 if db in ("b_1k", "b_start") else 1
        proc, started, marker = start_shown(a, [a.player], rows, False, db=db,
                                            play=what is not None, log=log)
        return proc, started, VormilaPosition() if control else None, marker
    if name == "mpv":
        cmd = ["mpv"] + MPV_OPTIONS + (["--force-window=yes", "--idle=yes"] if what is None else [])
        reader = None
        if control:
            path = os.path.join(a.work, "peer-mpv.sock")
            if os.path.exists(path):
                os.unlink(path)
            cmd.append(f"--input-ipc-server={path}")
            reader = MpvPosition(path)
    else:
        cmd = user.wrap(["vlc"] + VLC_OPTIONS)
        reader = None
        if control:
            path = os.path.join(user.runtime, "vlc-rc.sock")
            cmd += ["--extraintf=oldrc", f"--rc-unix={path}", "--rc-fake-tty"]
            reader = VlcPosition(path)
    if what is not None:
        cmd.append(what)
    with open(log, "w") as err:
        started = time.monotonic_ns()
        proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=err)
    proc.log = log
    return proc, started, reader, None


def peer_first_frame(a, user, x, name):
    """One start on the red clip: (ms to its first window mapped, ms to its first red
    frame on screen). VLC and mpv are opened on the file; Vormila is started on b_start
    and its first row double-clicked as soon as the list is on screen. The window is
    watched from outside (xwindows.Watcher) for all three; the first frame of VLC and
    mpv is the centre of their picture read back from the X server every 5 ms, that of
    Vormila the shown probe's "frame", the centre of its video surface read back from
    the X server after each frame it draws (the probe ends the program right after
    it, before a poll from outside could be sure to see it)."""
    what = "b_start" if name == "Vormila" else a.local_url
    proc, started, _, marker = start_peer(a, user, name, what)
    try:
        mapped, window = x.wait_mapped(proc.pid, 30, proc.poll)
        if name == "Vormila":
            frame = wait_for_event(marker, "frame", proc, 30)["frame"]
        else:
            frame, point, placed = None, None, 0
            deadline = time.monotonic() + 30
            while frame is None:
                if time.monotonic() > deadline:
                    raise RuntimeError(f"{name}: no red frame within 30 s")
                if proc.poll() is not None:
                    raise RuntimeError(f"{name} exited {proc.returncode} before its first "
                                       f"frame: " + output(proc))
                # The picture can move while the window settles: found again every 50 ms.
                if point is None or time.monotonic() - placed > 0.05:
                    point, placed = x.video_point(window), time.monotonic()
                if point is not None and is_red(x.pixel(*point)):
                    frame = time.monotonic_ns()
                else:
                    time.sleep(0.005)
    finally:
        stop(proc)
    return (mapped - started) / 1e6, (frame - started) / 1e6


def peer_at_rest(a, user, x, name):
    """One start with nothing to play: (ms to its first window mapped, RSS, dirty
    private MiB) once it has gone quiet (settle). Vormila with the 1,000 titles of b_1k
    listed (the probe's "list"; its engine, which starts on a first sign that a title
    is wanted, is not waited for); VLC with no file; mpv with --force-window=yes
    --idle=yes. The pointer is parked in the screen's corner first, for all three."""
    park_pointer()
    proc, started, _, marker = start_peer(a, user, name, None)
    try:
        mapped, _ = x.wait_mapped(proc.pid, 30, proc.poll)
        if name == "Vormila":
            wait_for_event(marker, "list", proc, 30)
        settle(proc.pid)
        rss, private = memory_now(proc.pid)
    finally:
        stop(proc)
    return (mapped - started) / 1e6, rss, private


def peer_playing(a, user, x, name, clip):
    """One play of a clip of `clip` lines (720 or 1080) from its start: the CPU, user
    plus system of the whole process, per clip second from a.cpu_from to a.cpu_to, the
    frames put on screen per clip second over the same seconds, and (RSS, dirty private
    MiB) at PEER_PLAY_AT_S seconds into it. VLC and mpv are opened on the file, Vormila
    on a catalogue of that one title, double-clicked. Where the clip is comes from each
    player: mpv's time-pos over its IPC socket, VLC's get_time (whole seconds, read
    every 10 ms near a mark, so the mark is at most that late) over its remote control
    socket, Vormila's MPRIS Position. The frames are counted from outside, in the
    window where the picture is (xwindows.FrameCounter)."""
    what = f"b_play{clip}" if name == "Vormila" else os.path.join(a.media, f"play{clip}.mp4")
    proc, _, position, _ = start_peer(a, user, name, what, control=True)
    frames = None
    try:
        _, window = x.wait_mapped(proc.pid, 30, proc.poll)
        wait_position(name, position, a.cpu_from / 2, proc)
        point = x.video_point(window)
        if point is None:
            raise RuntimeError(f"{name}: its picture is not on the screen")
        frames = xwindows.FrameCounter(point[0])
        attributes = x.attributes(point[0])
        view = f"{attributes.width}×{attributes.height}" if attributes else "?"
        pos1 = wait_position(name, position, a.cpu_from, proc)
        cpu1, frames1 = cpu_seconds(proc.pid), frames.count()
        wait_position(name, position, PEER_PLAY_AT_S, proc)
        rss, private = memory_now(proc.pid)
        pos2 = wait_position(name, position, a.cpu_to, proc)
        cpu2, frames2 = cpu_seconds(proc.pid), frames.count()
    finally:
        if frames:
            frames.close()
        position.close()
        stop(proc)
    seconds = pos2 - pos1
    return (cpu2 - cpu1) / seconds, (frames2 - frames1) / seconds, rss, private, view


def peer_versions(user):
    """The versions of the players and of the libraries under the program."""
    def first_line(cmd):
        done = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True)
        return done.stdout.splitlines()[0] if done.stdout else "?"

    def package(name):
        done = subprocess.run(["dpkg-query", "-W", "-f=${Version}", name],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        return done.stdout or "?"

    vlc = first_line(user.wrap(["vlc", "--version"], bus=False)).split(" (")[0]
    mpv = first_line(["mpv", "--version"]).split(" Copyright")[0]
    return (f"{vlc} (its Qt 5 interface, Qt {package('libqt5core5a')}); {mpv}; Vormila: Qt "
            f"{package('libqt6core6')}, libmpv {package('libmpv2')}")


def bench_peers(a, fig):
    """The program beside two other players, VLC and the mpv command, each started the
    way a user starts it, in a window, on the same clips, one after the other."""
    user = PeerUser(a)
    try:
        for clip in [a.local_url] + [os.path.join(a.media, f"play{n}.mp4") for n in (720, 1080)]:
            if not user.can_read(clip):
                raise RuntimeError(f"{clip}: the bench user {a.peer_user} cannot read it")
        fig.peer_versions = peer_versions(user)
        fig.peer_views = {}
        fig.peer_seconds = (a.cpu_from, a.cpu_to)
        log("peers:", fig.peer_versions)
        with xwindows.Watcher() as x:
            for name in PEERS:
                peer_first_frame(a, user, x, name)  # the first start reads it all from disk
                peer_at_rest(a, user, x, name)
            for i in range(a.runs):
                line = []
                for name in PEERS:
                    mapped, frame = peer_first_frame(a, user, x, name)
                    fig.add(("peer", "mapped_file", name), mapped)
                    fig.add(("peer", "first_frame", name), frame)
                    mapped_idle, rss, private = peer_at_rest(a, user, x, name)
                    fig.add(("peer", "mapped_idle", name), mapped_idle)
                    fig.add(("peer", "rest_rss", name), rss)
                    fig.add(("peer", "rest_private", name), private)
                    line.append(f"{name} mapped {mapped:.0f} ms, first frame {frame:.0f} ms, "
                                f"idle mapped {mapped_idle:.0f} ms, at rest {private:.1f} MiB "
                                f"dirty private (RSS {rss:.0f} MiB)")
                log("peers:", "; ".join(line))
            for i in range(a.runs_cpu):
                for clip in (720, 1080):
                    line = []
                    for name in PEERS:
                        cpu, fps, rss, private, view = peer_playing(a, user, x, name, clip)
                        fig.peer_views[(clip, name)] = view
                        fig.add(("peer", f"cpu{clip}", name), cpu)
                        fig.add(("peer", f"fps{clip}", name), fps)
                        fig.add(("peer", f"play_rss{clip}", name), rss)
                        fig.add(("peer", f"play_private{clip}", name), private)
                        line.append(f"{name} {cpu:.3f} core-s per clip second, {fps:.1f} "
                                    f"frames drawn per clip second in {view}, {private:.1f} MiB "
                                    f"dirty private (RSS {rss:.0f} MiB)")
                    log(f"peers, playing {clip}p:", "; ".join(line))
    finally:
        user.close()


# --- the table ----------------------------------------------------------------------

def fmt(value, unit):
    if unit == "ms":
        return f"{value:.0f} ms" if value >= 100 else f"{value:.1f} ms"
    if unit == "MiB":
        return f"{value:.0f} MiB"
    if unit == "%":
        return f"{value:.2f} %"
    if unit == "cpu":
        return f"{value:.3f}"
    if unit == "fps":
        return f"{value:.1f}"
    return f"{value}"


def cell(fig, key, unit):
    if not fig.has(key):
        return "-"
    lo, hi, n = fig.spread(key)
    return f"{fmt(fig.median(key), unit)} [{fmt(lo, unit)}–{fmt(hi, unit)}] n={n}"


def table(fig):
    rows = []

    def ratio_row(label, key, floor_key, unit, limit=None):
        if not fig.has(key):
            return
        ratio = fig.median(key) / fig.median(floor_key) if fig.has(floor_key) else None
        target = f"≤ {limit}×" if limit else ""
        result = ""
        if limit and ratio is not None:
            result = "met" if ratio <= limit else "MISSED"
        rows.append([label, cell(fig, key, unit), cell(fig, floor_key, unit),
                     f"{ratio:.2f}×" if ratio is not None else "-", target, result])

    def limit_row(label, key, unit, limit, text, strict=False):
        if not fig.has(key):
            return
        value = fig.median(key)
        ok = value < limit if strict else value <= limit
        rows.append([label, cell(fig, key, unit), "", "", text, "met" if ok else "MISSED"])

    for n, _ in LISTING:
        if n in fig.unfinished:
            floor = fig.median(("fetch_wall", n))
            rows.append([f"listing {n:,} titles: wall time",
                         f"> {fig.limit} s, gave up with {fig.unfinished[n]:,} listed",
                         cell(fig, ("fetch_wall", n), "ms"), f"> {fig.limit * 1000 / floor:.0f}×",
                         f"≤ {LISTING_RATIO}×" if n == 1000000 else "",
                         "MISSED" if n == 1000000 else ""])
        else:
            ratio_row(f"listing {n:,} titles: wall time", ("list_wall", n), ("fetch_wall", n),
                      "ms", LISTING_RATIO if n == 1000000 else None)
    for n, _ in LISTING:
        if fig.has(("list_stall", n)):
            value = fig.median(("list_stall", n))
            # A listing that was given up had not had all its stalls yet: what it had
            # is a lower bound, which can miss the target but not meet it.
            unfinished = n in fig.unfinished
            limit = STALL_1M_MS if n == 1000000 else STALL_MS
            result = "MISSED" if value > limit else ("unknown" if unfinished else "met")
            rows.append([f"listing {n:,}: longest stall",
                         ("≥ " if unfinished else "") + cell(fig, ("list_stall", n), "ms"),
                         "", "", f"≤ {limit} ms", result])
    for n, _ in LISTING:
        if fig.has(("list_rss", n)):
            value = fig.median(("list_rss", n))
            at_least = "≥ " if n in fig.unfinished else ""
            rows.append([f"listing {n:,}: peak RSS", at_least + cell(fig, ("list_rss", n), "MiB"),
                         cell(fig, ("fetch_rss", n), "MiB"), "", "≤ 300 MiB",
                         "met" if value <= 300 and n not in fig.unfinished else
                         ("MISSED" if value > 300 else "unknown")])
    ratio_row("listing 1,000,000 titles in utf8mb4: wall time", ("list_wall_utf8",),
              ("fetch_wall_utf8",), "ms", LISTING_RATIO_UTF8)
    limit_row("listing 1,000,000 in utf8mb4: longest stall", ("list_stall_utf8",), "ms",
              STALL_MS, f"≤ {STALL_MS} ms")
    limit_row("catalogue host that never answers: longest stall", ("silent_stall",), "ms",
              STALL_MS, f"≤ {STALL_MS} ms")
    limit_row("filter 1,000,000 titles, one word: every match shown", ("filter_matched",), "ms",
              FILTER_MS, f"≤ {FILTER_MS} ms")
    limit_row("filter 1,000,000 titles: longest stall while typing", ("filter_stall",), "ms",
              STALL_MS, f"≤ {STALL_MS} ms")
    ratio_row("listing 1,000,000 titles, every row shown marked: wall time",
              ("list_wall_marked",), ("list_wall", 1000000), "ms")
    limit_row("  longest stall, with marks", ("list_stall_marked",), "ms", STALL_MS,
              f"≤ {STALL_MS} ms")
    ratio_row("filter 1,000,000 titles with marks: every match shown", ("filter_matched_marked",),
              ("filter_matched",), "ms")
    limit_row("  longest stall while typing, with marks", ("filter_stall_marked",), "ms",
              STALL_MS, f"≤ {STALL_MS} ms")
    limit_row("filter 1,000,000 titles in utf8mb4: every match shown", ("filter_matched_utf8",),
              "ms", FILTER_MS, f"≤ {FILTER_MS} ms")
    limit_row("filter 1,000,000 titles in utf8mb4: longest stall while typing",
              ("filter_stall_utf8",), "ms", STALL_MS, f"≤ {STALL_MS} ms")
    ratio_row("play latency, local file", ("play", "local"), ("play_floor", "local"), "ms", 1.2)
    ratio_row("play latency, http://127.0.0.1", ("play", "http"), ("play_floor", "http"), "ms",
              1.2)
    ratio_row("  same, against vo=null (lower bound)", ("play", "local"), ("play_null", "local"),
              "ms")
    ratio_row("  same, http, against vo=null", ("play", "http"), ("play_null", "http"), "ms")
    ratio_row("first play after a cold start, local file", ("first_play",),
              ("first_play_floor",), "ms", 1.2)
    if fig.has(("engine_startup",)):
        rows.append(["  of the floor, the engine's own start-up", "",
                     cell(fig, ("engine_startup",), "ms"), "", "", ""])
    ratio_row("cold start to 1,000 titles shown (a plain connection)", ("cold", "player"),
              ("cold", "bare"), "ms", 1.3)
    ratio_row("  same, over TLS (its handshake included)", ("cold", "player_tls"),
              ("cold", "bare"), "ms")
    limit_row("  longest stall from the window shown to the engine ready", ("start_stall",), "ms",
              STALL_MS, f"≤ {STALL_MS} ms")

    def extra_row(label, key, floor_key, unit, limit=None):
        if not fig.has(key) or not fig.has(floor_key):
            return
        extra = fig.median(key) - fig.median(floor_key)
        rows.append([label, cell(fig, key, unit), cell(fig, floor_key, unit),
                     f"+{extra:.0f} {unit}", f"≤ floor + {limit} {unit}" if limit else "",
                     ("met" if extra <= limit else "MISSED") if limit else ""])

    extra_row("memory at rest, 1,000 titles shown (RSS)", ("rest_rss", "player"),
              ("rest_rss", "bare"), "MiB", REST_EXTRA_MIB)
    extra_row("  of which dirty private (heap, relocated data)", ("rest_private", "player"),
              ("rest_private", "bare"), "MiB")
    ratio_row("playback CPU, core-s per clip second", ("cpu", "player"), ("cpu", "mpv"), "cpu",
              1.1)
    if fig.has(("fps", "player")):
        # Fewer frames drawn is less work, not a cheaper player: such a run has no verdict.
        dropped = min(fig.median(("fps", "player")), fig.median(("fps", "mpv"))) < CLIP_FPS - 0.5
        if dropped and rows[-1][0].startswith("playback CPU"):
            rows[-1][5] = "unknown: frames dropped"
        rows.append(["  frames drawn per clip second", cell(fig, ("fps", "player"), "fps"),
                     cell(fig, ("fps", "mpv"), "fps"), "", f"{CLIP_FPS}",
                     "frames dropped" if dropped else "all drawn"])
    ratio_row("  same, against libmpv alone (offscreen)", ("cpu", "player"), ("cpu", "engine"),
              "cpu")
    limit_row("idle CPU, nothing playing", ("idle",), "%", 1, "< 1 % of a core", strict=True)
    for name, _ in PREVIEW_TITLES:
        if not fig.has(("preview_warm", name)):
            continue
        for key, label in (("preview_cold", "first hover"), ("preview_warm", "a new second"),
                           ("preview_cached", "a second seen before")):
            values = fig.samples[(key, name)]
            goal = name == "local" and key == "preview_warm"
            p50 = percentile(values, 0.5)
            rows.append([f"seek preview, {name}, {label}: p50 / p95",
                         f"{p50:.0f} / {percentile(values, 0.95):.0f} ms", "", "",
                         "p50 < 150 ms" if goal else "",
                         ("met" if p50 < 150 else "MISSED") if goal else ""])
        rows.append([f"  film while hovering, {name}: fps / dropped / CPU",
                     f"{fig.median(('preview', 'fps_hover', name)):.1f} fps / "
                     f"{fig.median(('preview', 'dropped_hover', name)):.0f} / "
                     f"{fig.median(('preview', 'cpu_hover', name)):.2f}",
                     f"{fig.median(('preview', 'fps_still', name)):.1f} fps / "
                     f"{fig.median(('preview', 'dropped_still', name)):.0f} / "
                     f"{fig.median(('preview', 'cpu_still', name)):.2f}", "", "", ""])
    extra_row("memory, the preview's engine alive (dirty private)", ("preview_alive",),
              ("preview_after",), "MiB")
    abr = getattr(fig, "abr", None)
    if abr:
        profile = " → ".join(f"{rate / 1000:g} Mbit/s {s} s" for rate, s in ABR_PROFILE)
        rows.append([f"adaptive stream, link {profile}: stalls (count, s) / mean bit rate / "
                     "switches", "", "", "", "", ""])
        for label, _ in ABR_WAYS:
            got = abr[label]
            rows.append([f"  {label}", f"{got['stalls']}, {got['stalled_s']:.1f} s / "
                         f"{got['mean_bps'] / 1e6:.2f} Mbit/s / {got['switches']}", "", "",
                         "", ""])
        auto, low = abr["自动"], abr["lowest fixed"]
        # One refill per switch: a switch waits at most for a segment of the new rendition.
        stalls_ok = auto["stalled_s"] <= low["stalled_s"] + auto["switches"] * ABR_REFILL_S
        rows.append(["  自动 against the lowest: stall seconds", f"{auto['stalled_s']:.1f} s",
                     f"{low['stalled_s']:.1f} s", "",
                     f"≤ lowest + {ABR_REFILL_S:g} s a switch", "met" if stalls_ok else "MISSED"])
        ratio = auto["mean_bps"] / low["mean_bps"] if low["mean_bps"] else 0
        rows.append(["  自动 against the lowest: mean bit rate", f"{auto['mean_bps'] / 1e6:.2f} Mbit/s",
                     f"{low['mean_bps'] / 1e6:.2f} Mbit/s", f"{ratio:.2f}×", "≥ 2×",
                     "met" if ratio >= 2 else "MISSED"])
    soak = getattr(fig, "soak", None)
    if soak:
        label = (f"soak, 顺序播放 through {soak['titles']} titles ({soak['played']} played, "
                 f"the rest refused or cut off): at rest after one title → after them all")
        rows.append([label, "", "", "", "", ""])
        for name, key, unit, scale in (("  dirty private memory", "private_kib", "MiB", 1024),
                                       ("  threads", "threads", "", 1),
                                       ("  open files", "files", "", 1)):
            before, after = (v / scale for v in soak[key])
            text = f"{before:.1f} → {after:.1f} {unit}" if scale > 1 else f"{before:.0f} → {after:.0f}"
            rows.append([name, text.strip(), "", "", "", ""])
        # Flat: nothing grows with the titles played, once the first 20 have been (the
        # engine's first titles of each kind, local and HTTP, fill its heaps and pools).
        # A sample is taken while a title plays, when buffers come and go: the peak of
        # the samples of the first half against the peak of the second.
        trace = soak["trace"][1:]
        if len(trace) >= 2:
            half = len(trace) // 2
            for name, i, unit, scale, slack in (("dirty private memory", 1, "MiB", 1024, 2),
                                                ("threads", 2, "", 1, 0),
                                                ("open files", 3, "", 1, 0)):
                a_ = max(t[i] for t in trace[:half]) / scale
                b_ = max(t[i] for t in trace[half:]) / scale
                text = (f"{a_:.1f} → {b_:.1f} {unit}" if scale > 1 else f"{a_:.0f} → {b_:.0f}")
                rows.append([f"  {name} while playing, peak of titles {trace[0][0]}–"
                             f"{trace[half - 1][0]} → {trace[half][0]}–{trace[-1][0]}",
                             text.strip(), "", "", "flat",
                             "met" if b_ - a_ <= slack else "MISSED"])
    return rows


FLOORS = """Floors: listing = bench_fetch (Connector/C: connect, set names gbk or utf8mb4, query,
mysql_store_result, walk the rows; same TCP loopback); play = bench_mpv, libmpv with the
player's options and vo=libmpv, render API into an offscreen framebuffer, loadfile to the
first frame of the clip's colour; first play after a cold start = bench_mpv cold, libmpv
loaded, started with an OpenGL context and render context, then playing, one step after
the other; cold start and memory at rest = bench_bare_qt (QListView + QStringListModel
of the same titles), both timed from process start to the list painted with 1,000 rows;
playback = the mpv command-line player, --vo=gpu in a window of the player's video size;
"libmpv alone" = bench_mpv drawing every frame into an offscreen framebuffer of that size,
nothing put on screen."""


# The peers' table: a figure a row, a column a program.
PEER_ROWS = [("window mapped, started to play the red clip", "mapped_file", "ms"),
             ("window mapped, started with nothing to play", "mapped_idle", "ms"),
             ("first frame of the red clip on screen", "first_frame", "ms"),
             ("memory at rest: dirty private", "rest_private", "MiB"),
             ("  RSS", "rest_rss", "MiB"),
             ("memory playing the 720p clip: dirty private", "play_private720", "MiB"),
             ("  RSS", "play_rss720", "MiB"),
             ("memory playing the 1080p clip: dirty private", "play_private1080", "MiB"),
             ("  RSS", "play_rss1080", "MiB"),
             ("playback CPU, 720p H.264: core-s per clip second", "cpu720", "cpu"),
             (f"  frames drawn per clip second (of {CLIP_FPS})", "fps720", "fps"),
             ("playback CPU, 1080p H.264: core-s per clip second", "cpu1080", "cpu"),
             (f"  frames drawn per clip second (of {CLIP_FPS})", "fps1080", "fps")]


def peers_table(fig):
    """The rows of the peers' table, one per figure taken; none when the section did not
    run."""
    rows = []
    for label, key, unit in PEER_ROWS:
        if any(fig.has(("peer", key, name)) for name in PEERS):
            rows.append([label] + [cell(fig, ("peer", key, name), unit) for name in PEERS])
        clip = key[3:] if key.startswith("fps") else None
        if clip and hasattr(fig, "peer_views") and any((int(clip), name) in fig.peer_views for name in PEERS):
            # Each in its own normal window: the picture is drawn at that size.
            rows.append(["  the picture drawn at (last run)"] +
                        [fig.peer_views.get((int(clip), name), "-") for name in PEERS])
    return rows


def peers_note(fig):
    """How the peers' figures are taken, one paragraph, and the versions, under their
    table."""
    note = f"""Peers: each started as a user starts it and timed from the process's start, its
window watched from outside (an X client told of each window mapped: the first of the
process's own that is not a menu or tooltip). VLC and mpv are opened on a file; Vormila
has no file argument: it is started on a catalogue and its first row double-clicked as
soon as the list is on screen (the shown probe), so "first frame" is a peer opened on a
file against the program double-clicking a local title (b_start: 1,000 titles, each the
red clip). The first frame is the centre of the picture read back from the X server
(every 5 ms for the peers, after each frame drawn for Vormila). At rest: Vormila with
1,000 titles (b_1k) listed, nothing played; VLC with no file; mpv --force-window=yes
--idle=yes; each once it has used no CPU for 0.5 s. Playing: {PEER_PLAY_AT_S:g} s into the
clip (Vormila on a catalogue of that one title). CPU: user + system of the whole process
over clip seconds {fig.peer_seconds[0]:g} to {fig.peer_seconds[1]:g}, and the frames put into the window where the picture is
over the same seconds (the X server's DAMAGE extension; fewer frames drawn is less work,
not a cheaper player). mpv {' '.join(MPV_OPTIONS)}; VLC {' '.join(VLC_OPTIONS)}, as an
ordinary user, with a home and a session bus of its own."""
    return " ".join(note.split()), f"Versions: {fig.peer_versions}"


def print_columns(head, rows, out):
    """A table as plain text: the head, a rule, the rows, each column as wide as it needs."""
    widths = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]
    line = "  ".join(h.ljust(w) for h, w in zip(head, widths))
    print(line, file=out)
    print("-" * len(line), file=out)
    for r in rows:
        print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip(), file=out)


def print_peers(rows, fig, out):
    print_columns(["figure"] + [f"{name}: median [min–max]" for name in PEERS], rows, out)
    note, versions = peers_note(fig)
    print(file=out)
    print(textwrap.fill(note, 88, break_on_hyphens=False), file=out)
    print(versions, file=out)


def markdown_columns(head, rows):
    """A table in Markdown, an empty cell as a space."""
    text = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for r in rows:
        text.append("| " + " | ".join(c if c else " " for c in r) + " |")
    return "\n".join(text) + "\n"


def markdown_peers(rows, fig):
    note, versions = peers_note(fig)
    return (markdown_columns(["Figure"] + [f"{name}: median [min–max]" for name in PEERS], rows)
            + "\n" + note + "\n\n" + versions + "\n")


def bar_figures(fig, keys, slot, slots):
    """Bars for the figures of `keys` the run has, one group a key, in place `slot` of
    `slots` in each: (positions, medians, medians less the mins, maxes less the medians)."""
    width = 0.8 / slots
    at, medians, lows, highs = [], [], [], []
    for position, key in enumerate(keys):
        if fig.has(key):
            lo, hi, _ = fig.spread(key)
            at.append(position - 0.4 + width * (slot + 0.5))
            medians.append(fig.median(key))
            lows.append(medians[-1] - lo)
            highs.append(hi - medians[-1])
    return at, medians, lows, highs


def draw_charts(fig, directory):
    """listing.png: listing time and longest stall against catalogue size; startup.png:
    the start-up timeline of the player beside the bare Qt window. Each is drawn only
    when the sections it shows were run. Returns the files written."""
    import matplotlib
    matplotlib.use("Agg")  # files only, whatever the display
    import matplotlib.pyplot as plt
    # The labels' Chinese words from a font that has them.
    matplotlib.rcParams["font.family"] = ["DejaVu Sans", "WenQuanYi Micro Hei"]

    written = []
    sizes = [n for n, _ in LISTING if fig.has(("list_wall", n)) and fig.has(("fetch_wall", n))]
    if sizes:
        figure, (wall, stall) = plt.subplots(1, 2, figsize=(10, 4))

        def errorbars(axes, key_of, label, style):
            medians = [fig.median(key_of(n)) for n in sizes]
            lows = [m - fig.spread(key_of(n))[0] for n, m in zip(sizes, medians)]
            highs = [fig.spread(key_of(n))[1] - m for n, m in zip(sizes, medians)]
            axes.errorbar(sizes, medians, yerr=[lows, highs], fmt=style, capsize=3, label=label)

        errorbars(wall, lambda n: ("list_wall", n), "Vormila", "o-")
        errorbars(wall, lambda n: ("fetch_wall", n), "floor: the bare fetch", "s--")
        wall.set(xscale="log", yscale="log", xlabel="titles in the catalogue",
                 ylabel="ms", title="Listing: wall time (median, min–max)")
        wall.legend()
        errorbars(stall, lambda n: ("list_stall", n), "Vormila", "o-")
        stall.axhline(STALL_MS, color="red", linestyle=":", label=f"target ≤ {STALL_MS} ms")
        highest = max(fig.spread(("list_stall", n))[1] for n in sizes)
        stall.set(xscale="log", xlabel="titles in the catalogue", ylabel="ms",
                  ylim=(0, max(STALL_MS * 1.5, highest * 1.1)),
                  title="Listing: longest stall (the floor has no window)")
        stall.legend(loc="upper left")
        figure.tight_layout()
        written.append(os.path.join(directory, "listing.png"))
        figure.savefig(written[-1], dpi=100)
        plt.close(figure)

    # The player as the first-play runs saw it, from start to first frame; else as the
    # cold starts did.
    player = "first play" if fig.has(("timeline", "first play", "frame")) else "player"
    events = [("window", "window painted"), ("list", "list painted\n(1,000 titles)"),
              ("engine", "engine ready"), ("frame", "first frame\n(double-clicked at\nlist painted)")]
    programs = [(label, program, colour) for label, program, colour in
                (("Vormila", player, "tab:blue"), ("bare Qt floor", "bare", "tab:grey"))
                if fig.has(("timeline", program, "list"))]
    if programs:
        figure, axes = plt.subplots(figsize=(9, 4.5))
        height = 0.8 / len(programs)
        for i, (label, program, colour) in enumerate(programs):
            ys, medians, lows, highs = bar_figures(
                fig, [("timeline", program, event) for event, _ in events], i, len(programs))
            axes.barh(ys, medians, height=height * 0.9, xerr=[lows, highs], capsize=3,
                      color=colour, label=label)
            for y, m in zip(ys, medians):
                axes.annotate(f"{m:.0f} ms", (m, y), xytext=(4, -3), textcoords="offset points",
                              fontsize=8)
        axes.set_yticks(range(len(events)), [name for _, name in events])
        axes.invert_yaxis()
        axes.set(xlabel="ms after the process was started (median, min–max)", xlim=(0, None),
                 title="Start-up: when each thing reaches the screen")
        axes.legend(loc="upper right")
        figure.tight_layout()
        written.append(os.path.join(directory, "startup.png"))
        figure.savefig(written[-1], dpi=100)
        plt.close(figure)
    abr = getattr(fig, "abr", None)
    if abr:
        figure, (link, cache) = plt.subplots(2, 1, figsize=(10, 6), sharex=True)
        edges, rates, at = [], [], 0
        for rate, s in ABR_PROFILE:
            edges += [at, at + s]
            rates += [rate / 1000, rate / 1000]
            at += s
        link.plot(edges, rates, color="black", linewidth=2, label="link")
        for (label, _), colour in zip(ABR_WAYS, ("tab:blue", "tab:orange", "tab:green")):
            samples = abr[label]["samples"]
            times = [t for t, *_ in samples]
            link.step(times, [b / 1e6 for _, _, b, _, _ in samples], where="post", color=colour,
                      label=f"{label}: rendition played")
            cache.plot(times, [c for *_, c, _ in samples], color=colour, label=label)
            stalled = [t for t, *_, w in samples if w]
            cache.plot(stalled, [0] * len(stalled), "|", color=colour, markersize=12)
        link.set(ylabel="Mbit/s", title="Adaptive stream over a link that drops and recovers")
        link.legend(loc="upper right", fontsize=8)
        cache.set(xlabel="seconds", ylabel="cache ahead, s (ticks: waiting)")
        cache.legend(loc="upper right", fontsize=8)
        figure.tight_layout()
        written.append(os.path.join(directory, "abr.png"))
        figure.savefig(written[-1], dpi=100)
        plt.close(figure)
    if any(fig.has(("peer", key, name)) for _, key, _ in PEER_ROWS for name in PEERS):
        written.append(draw_peers(fig, plt, os.path.join(directory, "peers.png")))
    return written


def draw_peers(fig, plt, path):
    """peers.png: the three programs' bars side by side for each figure, median with
    min–max, a panel for each unit."""
    panels = [("Start-up (ms after the process started)",
               [("window mapped,\nstarted to play", "mapped_file"),
                ("window mapped,\nnothing to play", "mapped_idle"),
                ("first frame\n(red clip)", "first_frame")], "ms"),
              ("Dirty private memory (MiB)",
               [("at rest", "rest_private"), ("playing 720p", "play_private720"),
                ("playing 1080p", "play_private1080")], "MiB"),
              ("Playback CPU (core-s per clip second)",
               [("720p H.264", "cpu720"), ("1080p H.264", "cpu1080")], "core-s")]
    colours = {"Vormila": "tab:blue", "VLC": "tab:orange", "mpv": "tab:green"}
    figure, axes = plt.subplots(1, len(panels), figsize=(14, 4.5))
    width = 0.8 / len(PEERS)
    for ax, (title, figures, unit) in zip(axes, panels):
        for i, name in enumerate(PEERS):
            xs, medians, lows, highs = bar_figures(
                fig, [("peer", key, name) for _, key in figures], i, len(PEERS))
            ax.bar(xs, medians, width=width * 0.9, yerr=[lows, highs], capsize=3,
                   color=colours[name], label=name)
            for x, m, hi in zip(xs, medians, highs):
                ax.annotate(f"{m:.2f}" if unit == "core-s" else f"{m:.0f}", (x, m + hi),
                            xytext=(0, 2), textcoords="offset points", ha="center", fontsize=7)
        ax.set_xticks(range(len(figures)), [label for label, _ in figures], fontsize=8)
        ax.set(title=title, ylabel=unit)
        ax.set_ylim(0, ax.get_ylim()[1] * 1.08)  # room for the figures over the bars
    # Each in its own normal window: the size the picture is drawn at.
    views = getattr(fig, "peer_views", {})
    if views:
        sizes = [f"{name} {views.get((720, name), '-')} / {views.get((1080, name), '-')}"
                 for name in PEERS]
        axes[-1].set_xlabel("the picture drawn at (720p / 1080p):\n" + "; ".join(sizes[:2])
                            + ";\n" + "; ".join(sizes[2:]), fontsize=7)
    figure.legend(*axes[0].get_legend_handles_labels(), loc="upper right", ncol=len(PEERS),
                  fontsize=8)
    figure.suptitle("Vormila beside VLC and mpv (median, min–max); Vormila double-clicks a "
                    "local title, the others are opened on the file", fontsize=10, x=0.02,
                    ha="left")
    figure.tight_layout()
    figure.savefig(path, dpi=100)
    plt.close(figure)
    return path


def machine():
    """The date and what the figures were taken on."""
    model = "unknown CPU"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        mem_kib = int(f.readline().split()[1])
    date = subprocess.run(["date"], stdout=subprocess.PIPE, text=True).stdout.strip()
    return f"{date}; {os.cpu_count()} cores ({model}), {mem_kib / 1024 / 1024:.1f} GiB memory"


def print_table(rows, out):
    print_columns(["figure", "Vormila: median [min–max]", "floor: median [min–max]", "ratio",
                   "target", "result"], rows, out)
    print(file=out)
    print(FLOORS, file=out)


def markdown(rows):
    return markdown_columns(["Figure", "Vormila: median [min–max]", "Floor: median [min–max]",
                             "Ratio", "Target", "Result"], rows)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--bin", required=True, help="the build directory")
    p.add_argument("--work", required=True)
    p.add_argument("--clip", required=True, help="the 720p clip, a local path")
    p.add_argument("--local-url", required=True)
    p.add_argument("--http-url", required=True)
    p.add_argument("--titles", required=True, help="the 1,000 titles, UTF-8, one a line")
    p.add_argument("--only",
                   default="listing,unicode,silent,filter,play,cold,cpu,preview,soak,abr,peers")
    p.add_argument("--marked-state", required=True,
                   help="an XDG_STATE_HOME whose memory marks the first 1,000 titles of b_1m")
    p.add_argument("--peer-user", default="vormila-bench",
                   help="the ordinary user the other players run as, when run as root")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--runs-1m", type=int, default=3)
    p.add_argument("--runs-cpu", type=int, default=3)
    p.add_argument("--idle-seconds", type=float, default=10)
    p.add_argument("--listing-limit", type=int, default=60,
                   help="seconds after which a listing is given up (and not run again)")
    p.add_argument("--cpu-from", type=float, default=1.0)
    p.add_argument("--cpu-to", type=float, default=11.0)
    p.add_argument("--markdown", help="also write the table here, as Markdown")
    p.add_argument("--charts", help="draw the charts (listing.png, startup.png, abr.png, "
                   "peers.png) of the sections run in this directory")
    a = p.parse_args()
    a.player = os.path.join(a.bin, "app", "vormila-player")
    a.bin_vormila = os.path.join(a.bin, "bench", "bench_vormila")
    a.bin_fetch = os.path.join(a.bin, "bench", "bench_fetch")
    a.bin_mpv = os.path.join(a.bin, "bench", "bench_mpv")
    a.bin_bare = os.path.join(a.bin, "bench", "bench_bare_qt")
    a.probe = os.path.join(a.bin, "bench", "libbench_shown_probe.so")
    a.throttle = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                              "support", "throttleserver.py")
    a.media = os.path.dirname(a.clip)
    a.local_title, a.http_title, a.clip_title = "Red 红色 (local)", "Red 红色 (HTTP)", "720p 测试片"

    fig = Figures()
    fig.limit = a.listing_limit
    sections = {"listing": bench_listing, "unicode": bench_unicode, "silent": bench_silent,
                "filter": bench_filter,
                "play": bench_play, "cold": bench_cold, "cpu": bench_cpu, "preview": bench_preview,
                "soak": bench_soak, "abr": bench_abr, "peers": bench_peers}
    for name in a.only.split(","):
        started = time.monotonic()
        log(f"--- {name} ---")
        sections[name](a, fig)
        log(f"{name} took {time.monotonic() - started:.0f} s")

    rows = table(fig)
    where = machine()
    print()
    print(where)
    peers = peers_table(fig)
    if rows or not peers:
        print_table(rows, sys.stdout)
    if peers:
        print_peers(peers, fig, sys.stdout)
    if a.markdown:
        with open(a.markdown, "w") as f:
            parts = [markdown(rows)] if rows or not peers else []
            if peers:
                parts.append(markdown_peers(peers, fig))
            f.write(where + "\n\n" + "\n".join(parts))
    if a.charts:
        for path in draw_charts(fig, a.charts):
            print(f"chart: {path}")


if __name__ == "__main__":
    main()

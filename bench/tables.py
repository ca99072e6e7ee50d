"""The figures as tables, plain text and Markdown, each against its floor and its
target, with the notes on how they were taken."""

import os
import subprocess
import textwrap

from harness import CLIP_FPS, percentile
from listing import LISTING
from peers import MPV_OPTIONS, PEER_PLAY_AT_S, PEERS, VLC_OPTIONS
from playing import ABR_PROFILE, ABR_REFILL_S, ABR_WAYS, PREVIEW_TITLES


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
    for key, charset in [("gbk", "GBK"), ("utf8", "utf8mb4")]:
        for text in ["b", "bw", "bwbj", "bawangbieji", "霸王"]:
            limit_row(f"search 1,000,000 in {charset}, {text}: every match shown, p50",
                      ("search_p50", key, text), "ms", FILTER_MS, f"≤ {FILTER_MS} ms")
        limit_row(f"search 1,000,000 in {charset}: longest stall", ("search_stall", key), "ms",
                  STALL_MS, f"≤ {STALL_MS} ms")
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

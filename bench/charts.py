"""The figures as pictures (python3-matplotlib): listing.png, startup.png, abr.png and
peers.png."""

import os

from listing import LISTING
from peers import PEERS
from playing import ABR_PROFILE, ABR_WAYS
from tables import PEER_ROWS, STALL_MS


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

    def save(figure, name):
        figure.tight_layout()
        written.append(os.path.join(directory, name))
        figure.savefig(written[-1], dpi=100)
        plt.close(figure)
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
        save(figure, "listing.png")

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
        save(figure, "startup.png")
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
        save(figure, "abr.png")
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

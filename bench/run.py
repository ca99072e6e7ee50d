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

This file is the entry: the command line and the order of the sections. Beside it, a
module for each group of benchmarks (listing, playing, startup, cpu, peers), what they
share (harness), and what is made of the figures (tables, charts).
"""

import argparse
import os
import sys
import time

from charts import draw_charts
from cpu import bench_cpu
from harness import Figures, log
from listing import bench_filter, bench_listing, bench_search, bench_silent, bench_unicode
from peers import bench_peers
from playing import bench_abr, bench_play, bench_preview, bench_soak
from startup import bench_cold
from tables import machine, markdown, markdown_peers, peers_table, print_peers, print_table, table


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--bin", required=True, help="the build directory")
    p.add_argument("--work", required=True)
    p.add_argument("--clip", required=True, help="the 720p clip, a local path")
    p.add_argument("--local-url", required=True)
    p.add_argument("--http-url", required=True)
    p.add_argument("--titles", required=True, help="the 1,000 titles, UTF-8, one a line")
    p.add_argument("--only",
                   default="listing,unicode,silent,filter,search,play,cold,cpu,preview,soak,abr,peers")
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
                "filter": bench_filter, "search": bench_search,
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

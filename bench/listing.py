"""The catalogue listed and searched: a thousand to a million titles, in GBK and in
UTF-8, and a host that never answers."""

import os
import socket

from harness import env_with, log, run_json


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


def filter_once(a, fig, env, word, key, label):
    """`word` typed into the search field of a listed million titles: how soon every
    match is shown and the longest stall while typing, as filter_matched and filter_stall
    with `key` after them."""
    got = run_json([a.bin_vormila, "filter", "1000000", word], env, timeout=120)
    fig.add((f"filter_matched{key}",), got["matched_ms"])
    fig.add((f"filter_stall{key}",), got["max_stall_ms"])
    log(f"filter {label}{word!r}: {got['matches']} matches {got['matched_ms']:.0f} ms after the "
        f"last key, longest stall {got['max_stall_ms']:.1f} ms")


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
            filter_once(a, fig, env, word, "_utf8", "utf8mb4 ")


def bench_filter(a, fig):
    """A word typed into the search field of a listed million titles."""
    env = env_with(VORMILA_DB_NAME="b_1m", VORMILA_DB_TLS="off")
    for i in range(a.runs):
        for word in FILTER_WORDS:
            filter_once(a, fig, env, word, "", "")
            filter_once(a, fig, dict(env, XDG_STATE_HOME=a.marked_state), word, "_marked",
                        "with marks ")


SEARCH_TEXTS = ["b", "bw", "bwbj", "bawangbieji", "霸王"]


def bench_search(a, fig):
    """Chinese searches in a listed million titles, in GBK and in utf8mb4: each text put
    into the field at once, the time until every title is matched and the longest stall;
    and the search alone, without the window (bench_search), with the time and memory of
    its tables."""
    alone = os.path.join(a.bin, "bench", "bench_search")
    for charset, db, key in [("gbk", "b_1m", "gbk"), ("utf8mb4", "b_1m_utf8", "utf8")]:
        env = env_with(VORMILA_DB_NAME=db, VORMILA_DB_TLS="off", VORMILA_DB_CHARSET=charset)
        for i in range(a.runs):
            got = run_json([a.bin_vormila, "search", "1000000"] + SEARCH_TEXTS, env, timeout=180)
            fig.add(("search_stall", key), got["max_stall_ms"])
            for text, t in got["texts"].items():
                fig.add(("search_p50", key, text), t["p50_ms"])
                fig.add(("search_max", key, text), t["max_ms"])
            log(f"search {charset}: " + ", ".join(
                f"{text!r} {t['matches']} matches p50 {t['p50_ms']:.0f} ms (max {t['max_ms']:.0f})"
                for text, t in got["texts"].items()) + f"; longest stall {got['max_stall_ms']:.1f} ms")
        got = run_json([alone, charset] + SEARCH_TEXTS, env, timeout=180)
        fig.add(("search_tables_ms", key), got["tables_ms"])
        fig.add(("search_tables_kib", key), got["tables_kib"])
        for text in SEARCH_TEXTS:
            fig.add(("search_alone", key, text), got[text]["median_ms"])
        log(f"search {charset} without the window: tables {got['tables_ms']:.1f} ms, "
            f"{got['tables_kib']} KiB; " +
            ", ".join(f"{text!r} {got[text]['median_ms']:.0f} ms" for text in SEARCH_TEXTS))
        if "keys_ms" in got:  # a build whose search keys the titles
            fig.add(("search_keys_ms", key), got["keys_ms"])
            fig.add(("search_keys_kib", key), got["keys_kib"])
            for text in SEARCH_TEXTS:
                fig.add(("search_alone_keyed", key, text), got[text]["keyed_ms"])
            log(f"search {charset} without the window, by keys: keys of a million titles "
                f"{got['keys_ms']:.0f} ms, {got['keys_kib'] / 1024:.1f} MiB; " +
                ", ".join(f"{text!r} {got[text]['keyed_ms']:.0f} ms" for text in SEARCH_TEXTS))

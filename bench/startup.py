"""The cold start to the list shown, and the memory at rest after it, beside the bare Qt
window listing the same titles."""

import os

from harness import (cold_start_once, log, memory_now, park_pointer, settle, start_shown, stop,
                     wait_for_event)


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

"""What every benchmark uses: running the programs and reading what they print, their
CPU and memory from /proc, the shown probe's notes, and the figures collected."""

import json
import os
import signal
import socket
import statistics
import subprocess
import sys
import time


CLK_TCK = os.sysconf("SC_CLK_TCK")
# The frame rate of the playback clip (scripts/bench makes it).
CLIP_FPS = 30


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


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(share * (len(ordered) - 1))))]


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


def park_pointer():
    """The pointer in the screen's corner, outside the windows the bench opens: over the
    player's list it would be the user reaching for a title, which starts the engine."""
    subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)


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

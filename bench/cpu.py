"""Playback CPU of the player beside the mpv command and libmpv alone, and the CPU of
the player at rest."""

import json
import os
import subprocess
import time

from harness import (CLIP_FPS, cpu_seconds, env_with, log, mpv_ipc, park_pointer, start_shown,
                     stop, wait_for_event)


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

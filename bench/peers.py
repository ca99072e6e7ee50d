"""The program beside two other players, VLC and the mpv command, each started as a
user starts it: its window, its first frame, its memory and its CPU, watched from
outside (xwindows)."""

import json
import os
import pwd
import socket
import subprocess
import time

import xwindows
from harness import (cpu_seconds, log, memory_now, mpv_ipc, output, park_pointer, settle,
                     start_shown, stop, wait_for_event)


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

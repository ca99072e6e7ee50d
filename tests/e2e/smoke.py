#!/usr/bin/python3
"""Smoke test of the real player executable, read through AT-SPI.

usage: smoke.py PLAYER_BINARY

Needs the environment from scripts/testdb's env file (VORMILA_DB_* and
VORMILA_TEST_DB_SOCKET), a DISPLAY with a window manager and VORMILA_TEST_MEDIA,
the directory of clips from scripts/media; tests/e2e/run-smoke provides them all.
Screenshots and the player's output go to $VORMILA_ARTIFACTS, or to a fresh
temporary directory.
"""

import hashlib
import http.server
import json
import os
import shlex
import socket
import subprocess
import sys
import tempfile
import threading
import time

# Keep the source tree free of __pycache__ when a11y is imported.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import a11y  # noqa: E402
import pyatspi  # noqa: E402

TITLE = a11y.MAIN_TITLE
DATABASE = "e2e_smoke"
# The catalogue's table, as every fixture makes it.
MOVIE_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "movie.sql")
HOME_URL = "http://127.0.0.1:9/vormila-home"

# Seeded in this order; the list must show exactly these names in this order.
# Chinese titles go through the table's gbk columns; the apostrophe must
# survive the program's own quoting.
MOVIES = [
    ("大话西游", "http://127.0.0.1:9/smoke/1.mp4"),
    ("Tom's Holiday", "http://127.0.0.1:9/smoke/2.mp4"),
    ("卧虎藏龙", "/nonexistent/smoke/3.mp4"),
    ("Alien", "http://127.0.0.1:9/smoke/4.mp4"),
    ("霸王别姬 1993", "http://127.0.0.1:9/smoke/5.mp4"),
]
TITLES = [name for name, _ in MOVIES]

# The playback scenario has a catalogue of its own, made once its HTTP server
# has a port: a clip from a file, a clip over http, and an address the player
# must refuse to hand to its engine.
PLAY_DATABASE = "e2e_play"
RED_TITLE = "红色 Red"
BLUE_TITLE = "蓝色 Blue (http)"
REFUSED_TITLE = "拒绝 av://"
# Were it opened, the engine would draw a green picture.
REFUSED_URL = "av://lavfi:color=c=green:size=320x240"

# The scenario without a sound device: two clips played one after the other
# (顺序播放), named in ASCII so that their raw bytes, which the memory keys them
# by, are the names' own.
SILENT_DATABASE = "e2e_silent"
SILENT_TITLES = ["Silent Red", "Silent Blue"]
SILENT_NOTICE = "没有可用的声音设备，静音播放"

CAPTION_PREFIX = "Vormila视频播放器 - "
PLAYING = "正在播放"
RED = (255, 0, 0)
BLUE = (0, 0, 255)
GREEN = (0, 255, 0)
# Per channel: the clips are exact primaries, but go through yuv420p and back.
TOLERANCE = 40
CLIP_SIZE = (320, 240)
# How far inside and outside the clip's edges the geometry is sampled.
EDGE_MARGIN = 12

REQUIRED_ENV = ["DISPLAY", "VORMILA_DB_HOST", "VORMILA_DB_PORT", "VORMILA_DB_USER",
                "VORMILA_DB_PASSWORD", "VORMILA_TEST_DB_SOCKET", "VORMILA_TEST_MEDIA"]


class Results:
    """The checks' verdicts. A failed check also prints the output of the program the
    scenario runs (its log file, set in log): the sanitizer's report whole, and the
    last lines, as they are at that moment; the same output is not printed twice."""

    def __init__(self):
        self.passed = 0
        self.failed = 0
        self.log = None
        self._printed = None

    def check(self, name, ok, detail=""):
        if ok:
            self.passed += 1
            print(f"PASS  {name}")
        else:
            self.failed += 1
            print(f"FAIL  {name}" + (f": {detail}" if detail else ""))
            self.print_output()
        return ok

    def print_output(self):
        output = a11y.program_output(self.log) if self.log else ""
        if output and (self.log, output) != self._printed:
            self._printed = (self.log, output)
            print(f"--- the player's output ({self.log}):", output, "---", sep="\n")

    def equal(self, name, actual, expected):
        return self.check(name, actual == expected, f"got {actual!r}, expected {expected!r}")


def sql_text(value):
    return "'" + value.replace("\\", "\\\\").replace("'", "''") + "'"


def root_sql(sql):
    """Runs UTF-8 SQL as root over the test server's socket; returns stdout."""
    result = subprocess.run(
        ["mariadb", "--no-defaults", "--socket=" + os.environ["VORMILA_TEST_DB_SOCKET"],
         "--user=root", "--default-character-set=utf8mb4", "--batch", "--skip-column-names"],
        input=sql.encode("utf-8"), capture_output=True)
    if result.returncode != 0:
        raise RuntimeError("mariadb: " + result.stderr.decode("utf-8", "replace").strip())
    return result.stdout.decode("utf-8")


def seed_database(database, movies):
    rows = ",\n".join(f"({sql_text(name)}, {sql_text(url)})" for name, url in movies)
    with open(MOVIE_TABLE, encoding="utf-8") as f:
        table = f.read()
    root_sql(f"""
DROP DATABASE IF EXISTS {database};
CREATE DATABASE {database};
USE {database};
{table}
INSERT INTO movie VALUES
{rows};
""")
    # A broken fixture must not pass for a broken player.
    stored = root_sql(f"SELECT movie_name, movie_url FROM {database}.movie;").splitlines()
    expected = [f"{name}\t{url}" for name, url in movies]
    if stored != expected:
        raise RuntimeError(f"fixture did not round-trip through gbk: {stored!r}")


class MediaServer:
    """Serves a directory over HTTP on 127.0.0.1 and records every request ("GET /path")."""

    def __init__(self, directory):
        self.directory = directory
        self._requests = []
        self._lock = threading.Lock()

    def __enter__(self):
        server = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=server.directory, **kwargs)

            def send_head(self):
                with server._lock:
                    server._requests.append(f"{self.command} {self.path}")
                return super().send_head()

            def log_message(self, *args):
                pass

        class Server(http.server.ThreadingHTTPServer):
            daemon_threads = True

            def handle_error(self, request, client_address):
                # The player hanging up in the middle of a clip (it stopped, or
                # moved on to another title) is no error of the server's.
                pass

        self.httpd = Server(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()
        self.thread.join()
        return False

    def url(self, name):
        return f"http://127.0.0.1:{self.httpd.server_address[1]}/{name}"

    def requests(self):
        with self._lock:
            return list(self._requests)


class FakeXdgOpen:
    """An xdg-open first on PATH that only records what it was asked to open."""

    def __init__(self, workdir):
        self.bindir = os.path.join(workdir, "bin")
        self.calls_path = os.path.join(workdir, "xdg-open.calls")
        os.makedirs(self.bindir, exist_ok=True)
        script = os.path.join(self.bindir, "xdg-open")
        with open(script, "w") as f:
            f.write("#!/bin/sh\n"
                    f"printf '%s\\n' \"$*\" >> {shlex.quote(self.calls_path)}\n")
        os.chmod(script, 0o755)

    def reset(self):
        if os.path.exists(self.calls_path):
            os.remove(self.calls_path)

    def calls(self):
        if not os.path.exists(self.calls_path):
            return []
        with open(self.calls_path, encoding="utf-8") as f:
            return f.read().splitlines()


def player_env(fake, **overrides):
    env = dict(os.environ)
    env["PATH"] = fake.bindir + os.pathsep + env.get("PATH", "")
    env["VORMILA_DB_NAME"] = DATABASE
    env["VORMILA_HOME_URL"] = HOME_URL
    env["VORMILA_AUDIO_OUTPUT"] = "null"  # no sound device here
    if "ASAN_OPTIONS" in env:
        # Mesa unloads its renderer before the leak check runs at exit, so the check
        # cannot tell its leaks from the program's: they are looked for in the unit
        # tests, where it can. Memory errors still end the program here.
        env["ASAN_OPTIONS"] += ":detect_leaks=0"
    env.update(overrides)
    return env


def close_and_expect_clean_exit(results, player, xid=None):
    a11y.close_window(player.xid(TITLE) if xid is None else xid)
    results.equal("closing the window ends the program with status 0", player.wait_exit(), 0)


def scenario_listing(results, binary, fake, artifacts, log):
    """A reachable server: the titles are listed and the publisher's page is opened once."""
    env = player_env(fake)
    with a11y.Player([binary], env, log) as player:
        window = player.window(TITLE)
        names = a11y.wait_for(f"{len(TITLES)} list items", lambda: a11y.list_item_names(window),
                              until=lambda names: len(names) >= len(TITLES))
        results.equal("the list shows the seeded titles in row order", names, TITLES)
        results.equal("no message box after a successful listing",
                      [a11y.alert_text(a) for a in a11y.showing_alerts(player.application())], [])
        a11y.wait_for("xdg-open to be called", fake.calls)
        shot = a11y.screenshot(os.path.join(artifacts, "listing.png"))
        print(f"screenshot: {shot}")
        close_and_expect_clean_exit(results, player)
    # Read after the exit, so a late second call would be counted too.
    results.equal("the home page is opened exactly once, with the configured URL",
                  fake.calls(), [HOME_URL])


def scenario_unreachable(results, binary, fake, artifacts, log):
    """No server behind the port: two error boxes, an empty list, no web page."""
    # Bound but not listening: connections are refused, and no other process
    # can start listening on this port while we hold it.
    with socket.socket() as closed:
        closed.bind(("127.0.0.1", 0))
        env = player_env(fake, VORMILA_DB_PORT=str(closed.getsockname()[1]))
        with a11y.Player([binary], env, log) as player:
            app = player.application()
            for n, code in enumerate(["00", "02"]):
                alert = a11y.wait_alert(app)
                results.equal(f"error box {n + 1} text", a11y.alert_text(alert),
                              f"连接服务器失败，错误代码：{code}")
                if n == 0:
                    shot = a11y.screenshot(os.path.join(artifacts, "unreachable.png"))
                    print(f"screenshot: {shot}")
                a11y.press(alert, "OK")
                a11y.wait_gone(alert, f"error box {n + 1} to close")
            window = player.window(TITLE)
            results.equal("the list is empty", a11y.list_item_names(window), [])
            results.equal("no further message box",
                          [a11y.alert_text(a) for a in a11y.showing_alerts(app)], [])
            close_and_expect_clean_exit(results, player)
    results.equal("the home page is not opened", fake.calls(), [])


def scenario_silent_host(results, binary, fake, artifacts, log):
    """A host that takes the connection and never answers: the window says so and closes at once."""
    silent_host(results, binary, fake, log, wake_after=None)


def scenario_silent_host_wakes_at_exit(results, binary, fake, artifacts, log):
    """The silent host lets go of the connection while the player is on its way out.

    The program waits a moment for its catalogue workers, then ends without them: a
    worker whose connect fails only then must find nothing of the program torn down
    (under the sanitizers, a report ends the run with another status).
    """
    for wake_after in (0.2, 0.55, 0.7):
        silent_host(results, binary, fake, log, wake_after)


def silent_host(results, binary, fake, log, wake_after):
    # The kernel completes the connection on a listening socket that nobody accepts
    # from, and nothing is ever sent: the player waits for the server's greeting.
    silent = socket.socket()
    try:
        silent.bind(("127.0.0.1", 0))
        silent.listen()
        # Far longer than the hang guard: closing must not wait for the connect.
        env = player_env(fake, VORMILA_DB_PORT=str(silent.getsockname()[1]),
                         VORMILA_DB_CONNECT_TIMEOUT="600")
        with a11y.Player([binary], env, log) as player:
            window = player.window(TITLE)
            status_label = a11y.find_described(window, pyatspi.ROLE_LABEL, "状态")
            eventually(results, player, "the status says the server is being contacted",
                       lambda: a11y.label_text(status_label),
                       lambda text: text == "正在连接服务器…")
            a11y.close_window(player.xid(TITLE))
            if wake_after is not None:
                # Closed, the queued connection is reset: the worker's connect fails.
                time.sleep(wake_after)
                silent.close()
            what = "" if wake_after is None else f" (the host lets go {wake_after:g} s after)"
            results.equal("closing the window ends the program with status 0" + what,
                          player.wait_exit(), 0)
    finally:
        silent.close()
    results.equal("the home page is not opened", fake.calls(), [])


def eventually(results, player, name, probe, until):
    """Records whether until(probe()) comes true within the hang guard.

    Returns the value that satisfied it, or None after recording a failure. A
    player that has died ends the scenario instead.
    """
    try:
        value = a11y.wait_for(name, probe, until=until)
    except a11y.Failure as e:
        player.check_running()
        results.check(name, False, str(e))
        return None
    results.check(name, True)
    return value


def near(actual, expected):
    return all(abs(a - e) <= TOLERANCE for a, e in zip(actual, expected))


def video_centre(window):
    """The centre of the video surface, relative to the window's client area."""
    surfaces = [a for a in a11y.descendants(window) if a.name == "视频"]
    if len(surfaces) != 1:
        raise LookupError(f"expected one video surface '视频', found {len(surfaces)}")
    _, _, width, height = a11y.extents(surfaces[0])
    return a11y.relative_point(window, surfaces[0], width // 2, height // 2)


def check_clip_geometry(results, frame, centre, colour, what):
    """The clip fills exactly its own size around the centre: shown unscaled and centred."""
    cx, cy = centre
    half_w, half_h = CLIP_SIZE[0] // 2, CLIP_SIZE[1] // 2
    inside = [(cx + dx * (half_w - EDGE_MARGIN), cy + dy * (half_h - EDGE_MARGIN))
              for dx in (-1, 1) for dy in (-1, 1)]
    outside = [(cx - half_w - EDGE_MARGIN, cy), (cx + half_w + EDGE_MARGIN, cy),
               (cx, cy - half_h - EDGE_MARGIN), (cx, cy + half_h + EDGE_MARGIN)]
    results.check(f"{what}: the clip's corners are {colour}",
                  all(near(frame.pixel(*p), colour) for p in inside),
                  f"pixels at {inside}: {[frame.pixel(*p) for p in inside]}")
    results.check(f"{what}: beyond the clip's edges the picture is not {colour} (not scaled up)",
                  not any(near(frame.pixel(*p), colour) for p in outside),
                  f"pixels at {outside}: {[frame.pixel(*p) for p in outside]}")


def listed_window(player, count):
    """The window once its list holds `count` titles: it, its X window, its list items by
    name and its status line."""
    window = player.window(TITLE)
    xid = player.xid(TITLE)
    a11y.wait_for(f"{count} list items", lambda: a11y.list_item_names(window),
                  until=lambda names: len(names) == count)
    items = {item.name: item for item in a11y.children(a11y.find_list(window))}
    return window, xid, items, a11y.find_described(window, pyatspi.ROLE_LABEL, "状态")


def scenario_playback(results, binary, fake, artifacts, log):
    """Enter or a double-click plays a file or an http clip; a refused address is reported."""
    media = os.path.abspath(os.environ["VORMILA_TEST_MEDIA"])
    with MediaServer(media) as server:
        seed_database(PLAY_DATABASE, [
            (RED_TITLE, os.path.join(media, "red.mp4")),
            (BLUE_TITLE, server.url("blue.mp4")),
            (REFUSED_TITLE, REFUSED_URL),
        ])
        env = player_env(fake, VORMILA_DB_NAME=PLAY_DATABASE)
        with a11y.Player([binary], env, log) as player:
            window, xid, items, status_label = listed_window(player, 3)

            def status():
                player.check_running()
                return a11y.label_text(status_label)

            def centre_pixel():
                """(colour at the video's centre, that centre, the whole frame)."""
                player.check_running()
                centre = video_centre(window)
                frame = a11y.grab(xid)
                return frame.pixel(*centre), centre, frame

            def play(title, keys=None):
                """Double-clicks title in the list, or presses keys; the caption must then
                name the title exactly."""
                before = a11y.window_name(xid)
                if keys:
                    a11y.press_keys(xid, *keys)
                else:
                    a11y.double_click_item(window, xid, items[title])
                caption = a11y.wait_for(f"the window title to change from {before!r}",
                                        lambda: (player.check_running(), a11y.window_name(xid))[1],
                                        until=lambda name: name != before)
                results.equal(f"{title}: the window title", caption, CAPTION_PREFIX + title)

            # From a file, then over http (the last red frame may still be on screen
            # when the blue clip starts: wait for blue).
            # The first with the keyboard alone: the list has it from the start, Down
            # selects the first title and Enter plays it.
            for title, colour, keys in ((RED_TITLE, RED, ["Down", "Return"]),
                                        (BLUE_TITLE, BLUE, None)):
                play(title, keys)
                eventually(results, player, f"{title}: the status says {PLAYING!r}",
                           status, lambda text: text == PLAYING)
                seen = eventually(results, player, f"{title}: the clip's colour at the centre",
                                  centre_pixel, lambda seen, c=colour: near(seen[0], c))
                if seen:
                    _, centre, frame = seen
                    check_clip_geometry(results, frame, centre, colour, title)
                    if title == RED_TITLE:
                        print(f"screenshot: {frame.save_png(os.path.join(artifacts, 'playing.png'))}")
            requests = server.requests()
            print(f"http requests: {requests}")
            results.check("the clip was fetched from the http server, and nothing else",
                          requests and set(requests) == {"GET /blue.mp4"}, f"requests: {requests}")

            # An address the player refuses: reported, and never fetched or handed on.
            play(REFUSED_TITLE)
            eventually(results, player, f"{REFUSED_TITLE}: the status reports the refused address",
                       status, lambda text: text == "不支持的地址：" + REFUSED_URL)
            results.check("the player is still running after the refused address",
                          player.process.poll() is None)
            # Long enough for the engine to have opened it and drawn it, had it been
            # handed the address.
            seen = []
            for _ in range(10):
                time.sleep(0.3)
                seen.append(centre_pixel()[0])
            results.check("the engine never draws the refused address's picture",
                          not any(near(colour, GREEN) for colour in seen), f"centre: {seen}")
            close_and_expect_clean_exit(results, player, xid)


def no_sound_device(directory):
    """The environment in which the engine finds no sound device, whatever the machine
    has: no sound server answers, and ALSA's default is a card that is not there."""
    alsa = os.path.join(directory, "alsa.conf")
    with open(alsa, "w") as f:
        f.write("pcm.!default { type hw card 31 }\n")
    return {"PIPEWIRE_RUNTIME_DIR": directory,
            "PULSE_SERVER": "unix:" + os.path.join(directory, "none"),
            "JACK_NO_START_SERVER": "1", "ALSA_CONFIG_PATH": alsa}


def scenario_no_sound_device(results, binary, fake, artifacts, log):
    """Without a sound device titles play to their end, silent, saying so, and 顺序播放 goes on."""
    media = os.path.abspath(os.environ["VORMILA_TEST_MEDIA"])
    seed_database(SILENT_DATABASE, [(SILENT_TITLES[0], os.path.join(media, "red.mp4")),
                                    (SILENT_TITLES[1], os.path.join(media, "blue.mp4"))])
    with tempfile.TemporaryDirectory(prefix="vormila-silent-") as work:
        # A memory of its own, in which the play mode is 顺序播放, as the program keeps it.
        state = os.path.join(work, "state")
        memory = os.path.join(state, "vormila", "state.json")
        subprocess.run([binary, "--remember-play-mode", "next"], check=True,
                       env=dict(os.environ, XDG_STATE_HOME=state), timeout=60)
        env = player_env(fake, VORMILA_DB_NAME=SILENT_DATABASE, XDG_STATE_HOME=state,
                         **no_sound_device(work))
        # The output left for the engine to choose, as a user has it.
        del env["VORMILA_AUDIO_OUTPUT"]
        with a11y.Player([binary], env, log) as player:
            window, xid, items, status_label = listed_window(player, 2)
            said = []

            def status():
                player.check_running()
                text = a11y.label_text(status_label)
                if not said or said[-1] != text:
                    said.append(text)
                return text

            a11y.double_click_item(window, xid, items[SILENT_TITLES[0]])
            for title in SILENT_TITLES:
                eventually(results, player, f"{title}: the window title",
                           lambda: (player.check_running(), a11y.window_name(xid))[1],
                           lambda name, t=title: name == CAPTION_PREFIX + t)
                eventually(results, player, f"{title}: the status says it plays without sound",
                           status, lambda text: text == f"{PLAYING} · {SILENT_NOTICE}")
            eventually(results, player, "the last title ends as an end", status,
                       lambda text: text == "播放结束")
            results.check("no title failed or was skipped",
                          not any("无法播放" in text or "已跳过" in text for text in said),
                          f"the status said: {said}")
            close_and_expect_clean_exit(results, player, xid)
        with open(memory, encoding="utf-8") as f:
            kept = {title["key"]: title for title in json.load(f)["titles"]}
        for title in SILENT_TITLES:
            key = hashlib.sha256(title.encode("ascii")).hexdigest()
            results.check(f"{title}: remembered as finished, to start from its beginning",
                          kept.get(key, {}).get("finished") is True
                          and kept[key].get("position") == 0, f"memory: {kept.get(key)}")


def scenario_exposed_password(results, binary, fake, artifacts, log):
    """A settings file others can read: its password is not used, and the program says why."""
    with tempfile.TemporaryDirectory(prefix="vormila-config-") as config:
        folder = os.path.join(config, "vormila")
        os.makedirs(folder)
        conf = os.path.join(folder, "player.conf")
        with open(conf, "w", encoding="utf-8") as f:
            f.write(f"[catalogue]\npassword={os.environ['VORMILA_DB_PASSWORD']}\n")
        # The file holds the one password the server takes, and the environment none.
        env = player_env(fake, XDG_CONFIG_HOME=config)
        del env["VORMILA_DB_PASSWORD"]

        os.chmod(conf, 0o644)
        with a11y.Player([binary], env, log) as player:
            app = player.application()
            # The built-in password is refused: the catalogue's boxes, as for any refusal.
            boxes = 0
            while True:
                try:
                    alert = a11y.wait_alert(app, timeout=10 if boxes else a11y.TIMEOUT)
                except a11y.Timeout:
                    break
                boxes += 1
                a11y.press(alert, "OK")
                a11y.wait_gone(alert, f"error box {boxes} to close")
            results.check("a readable file's password is not used: the server refuses", boxes > 0)
            window = player.window(TITLE)
            status = a11y.label_text(a11y.find_described(window, pyatspi.ROLE_LABEL, "状态"))
            results.check("the status line says why", f"设置文件 {conf} 可被其他用户读取" in status
                          and "chmod 600" in status, status)
            close_and_expect_clean_exit(results, player)
        with open(log, encoding="utf-8", errors="replace") as f:
            said = [line for line in f if "can be read by other users" in line]
        results.check("one line on stderr says why", len(said) == 1 and conf in said[0], said)

        os.chmod(conf, 0o600)
        with a11y.Player([binary], env, log) as player:
            window = player.window(TITLE)
            names = a11y.wait_for(f"{len(TITLES)} list items", lambda: a11y.list_item_names(window),
                                  until=lambda names: len(names) >= len(TITLES))
            results.equal("the same file, private, lists the catalogue", names, TITLES)
            close_and_expect_clean_exit(results, player)


def run_scenarios(results, scenarios, program, fake, artifacts, failed=None, after=None):
    """Runs each scenario in turn on the program, its output in ARTIFACTS/NAME.log; one
    that stops short is a failure, after which failed(name) runs, when given, and
    after() runs after each, when given."""
    for scenario in scenarios:
        name = scenario.__name__.removeprefix("scenario_")
        print(f"--- {name}: {scenario.__doc__.splitlines()[0]}")
        log = os.path.join(artifacts, name + ".log")
        results.log = log
        fake.reset()
        try:
            scenario(results, program, fake, artifacts, log)
        except (a11y.Failure, LookupError, RuntimeError, subprocess.CalledProcessError) as e:
            results.check(f"{name} ran to the end", False, str(e))
            if failed:
                failed(name)
        if after:
            after()


SCENARIOS = [scenario_listing, scenario_unreachable, scenario_silent_host,
             scenario_silent_host_wakes_at_exit, scenario_playback, scenario_no_sound_device,
             scenario_exposed_password]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    binary = os.path.abspath(sys.argv[1])
    missing = [name for name in REQUIRED_ENV if not os.environ.get(name)]
    if missing:
        sys.exit(f"smoke: missing environment: {' '.join(missing)} "
                 "(source the env file from scripts/testdb and set DISPLAY)")
    a11y.ensure_session_bus()
    a11y.exit_on_sigterm()

    artifacts = os.environ.get("VORMILA_ARTIFACTS") or tempfile.mkdtemp(prefix="vormila-smoke-")
    os.makedirs(artifacts, exist_ok=True)
    print(f"artifacts: {artifacts}")
    seed_database(DATABASE, MOVIES)
    results = Results()
    with tempfile.TemporaryDirectory(prefix="vormila-xdg-") as fake_dir, a11y.A11yBus():
        run_scenarios(results, SCENARIOS, binary, FakeXdgOpen(fake_dir), artifacts)
    print(f"{results.passed} passed, {results.failed} failed")
    return 1 if results.failed or not results.passed else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Smoke test of the real player executable, read through AT-SPI.

usage: smoke.py PLAYER_BINARY

Needs the environment from scripts/testdb's env file (VORMILA_DB_* and
VORMILA_TEST_DB_SOCKET) and a DISPLAY with a window manager; tests/e2e/run-smoke
provides both. Screenshots and the player's output go to $VORMILA_ARTIFACTS,
or to a fresh temporary directory.
"""

import os
import shlex
import socket
import subprocess
import sys
import tempfile

# Keep the source tree free of __pycache__ when a11y is imported.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import a11y  # noqa: E402

TITLE = a11y.MAIN_TITLE
DATABASE = "e2e_smoke"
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

REQUIRED_ENV = ["DISPLAY", "VORMILA_DB_HOST", "VORMILA_DB_PORT", "VORMILA_DB_USER",
                "VORMILA_DB_PASSWORD", "VORMILA_TEST_DB_SOCKET"]


class Results:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, name, ok, detail=""):
        if ok:
            self.passed += 1
            print(f"PASS  {name}")
        else:
            self.failed += 1
            print(f"FAIL  {name}" + (f": {detail}" if detail else ""))
        return ok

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


def seed_database():
    rows = ",\n".join(f"({sql_text(name)}, {sql_text(url)})" for name, url in MOVIES)
    root_sql(f"""
DROP DATABASE IF EXISTS {DATABASE};
CREATE DATABASE {DATABASE};
CREATE TABLE {DATABASE}.movie (movie_name VARCHAR(255), movie_url MEDIUMTEXT) CHARACTER SET gbk;
INSERT INTO {DATABASE}.movie VALUES
{rows};
""")
    # A broken fixture must not pass for a broken player.
    stored = root_sql(f"SELECT movie_name FROM {DATABASE}.movie;").splitlines()
    if stored != TITLES:
        raise RuntimeError(f"fixture did not round-trip through gbk: {stored!r}")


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
    env.update(overrides)
    return env


def close_and_expect_clean_exit(results, player):
    a11y.close_window(player.xid(TITLE))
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


SCENARIOS = [scenario_listing, scenario_unreachable]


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
    seed_database()
    fake = FakeXdgOpen(tempfile.mkdtemp(prefix="vormila-xdg-"))

    results = Results()
    with a11y.A11yBus():
        for scenario in SCENARIOS:
            name = scenario.__name__.removeprefix("scenario_")
            print(f"--- {name}: {scenario.__doc__.splitlines()[0]}")
            log = os.path.join(artifacts, name + ".log")
            fake.reset()
            try:
                scenario(results, binary, fake, artifacts, log)
            except (a11y.Failure, LookupError) as e:
                results.check(f"{name} ran to the end", False, str(e))
                if os.path.exists(log):
                    with open(log, "rb") as f:
                        tail = f.read().decode("utf-8", "replace").splitlines()[-30:]
                    print("--- player output (last lines):", *tail, sep="\n")
    print(f"{results.passed} passed, {results.failed} failed")
    return 1 if results.failed or not results.passed else 0


if __name__ == "__main__":
    sys.exit(main())

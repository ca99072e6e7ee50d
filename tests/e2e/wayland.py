#!/usr/bin/python3
"""The real player executable natively on Wayland, read through AT-SPI.

usage: wayland.py PLAYER_BINARY

Started by tests/e2e/run-wayland: Weston's output is a window of a private X display
($VORMILA_WESTON_WINDOW), so what xdotool types and clicks there reaches the player
through the compositor, and what the compositor shows is read back from there; the
desktop is one flat colour ($VORMILA_WESTON_DESKTOP). The player is started with
Wayland as its only display: it lists, plays by Enter, and exits with status 0 when
its window is closed by its own close button.
"""

import os
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import a11y  # noqa: E402
import pyatspi  # noqa: E402
from smoke import (CAPTION_PREFIX, CLIP_SIZE, PLAYING, RED, RED_TITLE, TITLE,  # noqa: E402
                   FakeXdgOpen, Results, near, player_env, seed_database)

DATABASE = "e2e_wayland"


# More pixels than the compositor's pointer has, across or down.
POINTER_SIZE = 40


def boxes(frame, desktop):
    """(the box of what is not the desktop, the box of the red pixels), as (x0, y0, x1, y1).

    The compositor draws its pointer over the desktop too, wherever it was left: the
    window's box is made of the rows and columns with more of it than a pointer has."""
    red = None
    rgb = frame.rgb
    rows = [0] * frame.height
    columns = [0] * frame.width
    for y in range(frame.height):
        row = y * frame.width * 3
        for x in range(frame.width):
            i = row + x * 3
            pixel = (rgb[i], rgb[i + 1], rgb[i + 2])
            if pixel == desktop:
                continue
            rows[y] += 1
            columns[x] += 1
            if near(pixel, RED):
                red = grow(red, x, y)
    wide = [y for y, n in enumerate(rows) if n > POINTER_SIZE]
    tall = [x for x, n in enumerate(columns) if n > POINTER_SIZE]
    window = (tall[0], wide[0], tall[-1], wide[-1]) if wide and tall else None
    return window, red


def grow(box, x, y):
    if box is None:
        return (x, y, x, y)
    return (min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y))


def scenario(results, binary, fake, log, weston, desktop):
    env = player_env(fake, VORMILA_DB_NAME=DATABASE, QT_QPA_PLATFORM="wayland")
    # Wayland or nothing: no X display to fall back to.
    env.pop("DISPLAY", None)
    with a11y.Player([binary], env, log) as player:
        window = player.window(TITLE)
        names = a11y.wait_for("2 list items", lambda: a11y.list_item_names(window),
                              until=lambda names: len(names) == 2)
        results.equal("the list shows the catalogue's titles", names, [RED_TITLE, "Alien"])

        # Found first: the clip lasts 5 s, less than finding things over the bus can take.
        status = a11y.find_described(window, pyatspi.ROLE_LABEL, "状态")
        # The compositor gave the new window the keyboard; the list has the focus in it.
        a11y.press_keys(weston, "Down", "Return")
        seen = a11y.wait_for(f"the status to say {PLAYING!r}",
                             lambda: (player.check_running(), a11y.label_text(status))[1],
                             until=lambda text: text == PLAYING)
        results.equal("the status says it plays", seen, PLAYING)
        played = player.window(CAPTION_PREFIX + RED_TITLE)
        results.check("Enter played the first title: the caption names it", played is not None)

        # On the compositor's screen: the clip, red, at its own size, inside the window.
        def shown():
            player.check_running()
            return boxes(a11y.grab(weston), desktop)
        box, red = a11y.wait_for("the red clip on the compositor's screen", shown,
                                 until=lambda b: b[0] is not None and b[1] is not None and
                                 b[1][2] - b[1][0] + 1 >= CLIP_SIZE[0] - 2)
        size = (red[2] - red[0] + 1, red[3] - red[1] + 1)
        results.check("the clip is on the screen at its own size",
                      all(abs(a - b) <= 2 for a, b in zip(size, CLIP_SIZE)), f"red box {red}")
        results.check("the clip is inside the window",
                      box[0] < red[0] and box[1] < red[1] and red[2] < box[2] and red[3] < box[3],
                      f"window {box}, red {red}")

        # Closed as a user closes it: Weston leaves the window's frame to the program, and
        # Qt draws its close button at the frame's top right corner. The pointer is
        # brought there first and the click comes once the compositor has had the move;
        # a click the compositor took before the move (it once did, under load: its
        # pointer was still in the corner) is made again, as a user would.
        x, y = str(box[2] - 16), str(box[1] + 15)
        # Weston's X11 backend follows the pointer by adding up its moves, and learns
        # where it is only as it enters the compositor's window: a pointer that was
        # inside from the start would be off by where Weston put it first. Out of the
        # window first, then (entering) onto the button.
        screen = subprocess.run(["xdotool", "getdisplaygeometry"], check=True,
                                stdout=subprocess.PIPE, text=True).stdout.split()
        subprocess.run(["xdotool", "mousemove", str(int(screen[0]) - 1), str(int(screen[1]) - 1)],
                       check=True)
        time.sleep(0.2)
        subprocess.run(["xdotool", "mousemove", "--window", str(weston), x, y], check=True)
        for _ in range(3):
            time.sleep(0.5)
            subprocess.run(["xdotool", "mousemove", "--window", str(weston), x, y, "click", "1"],
                           check=True)
            try:
                player.process.wait(10)
                break
            except subprocess.TimeoutExpired:
                continue
        results.equal("closing the window ends the program with status 0", player.wait_exit(), 0)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    binary = os.path.abspath(sys.argv[1])
    weston = int(os.environ["VORMILA_WESTON_WINDOW"])
    colour = os.environ["VORMILA_WESTON_DESKTOP"]
    desktop = tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))
    a11y.ensure_session_bus()
    a11y.exit_on_sigterm()

    artifacts = os.environ.get("VORMILA_ARTIFACTS") or tempfile.mkdtemp(prefix="vormila-wayland-")
    os.makedirs(artifacts, exist_ok=True)
    media = os.path.abspath(os.environ["VORMILA_TEST_MEDIA"])
    seed_database(DATABASE, [(RED_TITLE, os.path.join(media, "red.mp4")),
                             ("Alien", "http://127.0.0.1:9/alien.mp4")])
    results = Results()
    log = os.path.join(artifacts, "wayland.log")
    results.log = log
    with tempfile.TemporaryDirectory(prefix="vormila-xdg-") as fake_dir, a11y.A11yBus():
        try:
            scenario(results, binary, FakeXdgOpen(fake_dir), log, weston, desktop)
        except (a11y.Failure, LookupError, RuntimeError, subprocess.CalledProcessError) as e:
            results.check("the scenario ran to the end", False, str(e))
            a11y.grab(weston).save_png(os.path.join(artifacts, "wayland-failed.png"))
    print(f"{results.passed} passed, {results.failed} failed")
    return 1 if results.failed or not results.passed else 0


if __name__ == "__main__":
    sys.exit(main())

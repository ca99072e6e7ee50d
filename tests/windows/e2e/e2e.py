#!/usr/bin/python3
"""The Windows program end to end under Wine: put in place by its installer, then run
from where it was installed, read from outside as a user and a screen reader see it.

usage: e2e.py SETUP STAGE

tests/windows/e2e/run-e2e gives it what it needs: WINEPREFIX (a fresh prefix), DISPLAY
(with a window manager), scripts/testdb's environment (VORMILA_DB_* and root's socket),
VORMILA_E2E_MEDIA_URL (where red.mp4 and blue.mp4 are served) and VORMILA_E2E_HTTP_LOG
(that server's log). It reads what X11 shows of the program, on which Wine draws its
windows: their captions and geometry, and the screen's pixels.
"""

import glob
import os
import re
import socket
import subprocess
import struct
import sys
import tempfile

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import a11y  # noqa: E402
from smoke import FakeXdgOpen, Results, run_scenarios, seed_database  # noqa: E402

PRODUCT = "Vormila视频播放器"
PUBLISHER = "Vormila developers"
PROGRAM = "vormila-player.exe"
UNINSTALLER = "uninstall.exe"
UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\Vormila Player"
MAIN_TITLE = a11y.MAIN_TITLE
CAPTION_PREFIX = PRODUCT + " - "
HOME_URL = "http://127.0.0.1:9/vormila-home"
DATABASE = "windows_e2e"

RED = (255, 0, 0)
BLUE = (0, 0, 255)
# Per channel: the clips are exact primaries, but go through yuv420p and back.
TOLERANCE = 40
CLIP_SIZE = (320, 240)

REQUIRED_ENV = ["WINEPREFIX", "DISPLAY", "VORMILA_DB_HOST", "VORMILA_DB_PORT",
                "VORMILA_DB_USER", "VORMILA_DB_PASSWORD", "VORMILA_TEST_DB_SOCKET",
                "VORMILA_E2E_MEDIA_URL", "VORMILA_E2E_HTTP_LOG"]


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"^project\(\S+ VERSION ([0-9.]+)", f.read(), re.M).group(1)


# --- Wine ----------------------------------------------------------------------

def wine(*argv, timeout=300):
    """Runs a Windows program in the prefix to its end; returns the CompletedProcess."""
    return subprocess.run(["wine", *argv], stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=timeout)


def settle():
    """Waits until nothing runs in the prefix any more: an uninstaller goes on in a copy
    of itself after the one started has exited."""
    subprocess.run(["wineserver", "-w"], check=True, timeout=300)


def unix_path(path):
    result = subprocess.run(["winepath", "-u", path], capture_output=True, text=True,
                            check=True)
    return result.stdout.strip()


def windows_path(path):
    result = subprocess.run(["winepath", "-w", path], capture_output=True, text=True,
                            check=True)
    return result.stdout.strip()


def pictures_folder():
    """Where the player saves its screenshots, on this side: the user's Pictures folder's
    Vormila folder."""
    profile = wine("cmd", "/c", "echo %USERPROFILE%").stdout.decode("ascii").strip()
    return os.path.join(unix_path(profile + "\\Pictures"), "Vormila")


def picture_colour(path):
    """The colour of the middle pixel of an image file, as (r, g, b)."""
    result = subprocess.run(["convert", path, "-gravity", "center", "-crop", "1x1+0+0",
                             "-depth", "8", "rgb:-"], capture_output=True, check=True)
    return tuple(result.stdout[:3])


def known_folders():
    """The folders an installer puts things in, for this prefix's user."""
    names = ["LOCALAPPDATA", "APPDATA", "ProgramData", "ProgramW6432"]
    # A character no Windows path holds, and none that cmd reads as its own.
    result = wine("cmd", "/c", "echo " + "*".join(f"%{n}%" for n in names))
    return dict(zip(names, result.stdout.decode("ascii").strip().split("*")))


# The registry's view the installer writes in: a 32-bit installer's HKLM\Software is
# the 32-bit programs' part of it on 64-bit Windows. Set from the program installed.
registry_view = "/reg:64"


def is_32bit(program):
    """Whether a Windows program is for 32-bit Windows, by its PE header's machine."""
    with open(program, "rb") as f:
        data = f.read(4096)
    header = struct.unpack_from("<I", data, 0x3C)[0]
    return struct.unpack_from("<H", data, header + 4)[0] == 0x14C


def registry_key(root, key):
    """The values of registry key root\\key as a dict (strings and DWORDs), or None."""
    with tempfile.TemporaryDirectory(prefix="vormila-reg-") as work:
        out = os.path.join(work, "key.reg")
        if wine("reg", "export", f"{root}\\{key}", "Z:" + out.replace("/", "\\"),
                "/y", registry_view).returncode != 0 or not os.path.exists(out):
            return None
        with open(out, encoding="utf-16") as f:
            text = f.read()
    values = {}
    for name, string, dword in re.findall(
            r'^"((?:[^"\\]|\\.)*)"=(?:"((?:[^"\\]|\\.)*)"|dword:([0-9a-f]{8}))$', text, re.M):
        unescape = lambda s: re.sub(r"\\(.)", r"\1", s)  # noqa: E731
        values[unescape(name)] = int(dword, 16) if dword else unescape(string)
    return values


def link_target(path):
    """A shell link's (.lnk's) target and working folder: the LinkInfo's local base path,
    in the ANSI code page (a name outside it is written with ?s), and the folder, in
    UTF-16, from its strings."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x4c\x00\x00\x00":
        raise ValueError(f"{path} is not a shell link")
    flags = int.from_bytes(data[20:24], "little")
    offset = 76
    if flags & 0x1:  # HasLinkTargetIDList
        offset += 2 + int.from_bytes(data[offset:offset + 2], "little")
    if not flags & 0x2:  # HasLinkInfo
        raise ValueError(f"{path} has no LinkInfo")
    base = offset + int.from_bytes(data[offset + 16:offset + 20], "little")
    target = data[base:data.index(b"\0", base)].decode("cp1252")
    offset += int.from_bytes(data[offset:offset + 4], "little")
    folder = None
    # The strings that follow, each a count of UTF-16 units and the units: the name,
    # the relative path, the working folder, in this order, each only where its flag is.
    for flag in (0x4, 0x8, 0x10):
        if flags & flag:
            count = int.from_bytes(data[offset:offset + 2], "little")
            text = data[offset + 2:offset + 2 + 2 * count].decode("utf-16-le")
            offset += 2 + 2 * count
            if flag == 0x10:
                folder = text.rstrip("\0")
    return target, folder


# --- the installer --------------------------------------------------------------

class Install:
    """One way to install: the installer's arguments and where things must land."""

    def __init__(self, name, arguments, root, folder, programs):
        self.name, self.arguments, self.root = name, arguments, root
        self.folder, self.programs = folder, programs

    @property
    def other_root(self):
        return "HKLM" if self.root == "HKCU" else "HKCU"

    @property
    def link(self):
        return self.programs + "\\" + PRODUCT + ".lnk"


def installs(folders):
    start_menu = r"Microsoft\Windows\Start Menu\Programs"
    return [
        # As a user installs it for himself, as the test then runs it.
        Install("per user", ["/CurrentUser"], "HKCU",
                folders["LOCALAPPDATA"] + r"\Programs\Vormila Player",
                folders["APPDATA"] + "\\" + start_menu),
        # For everybody, into a folder chosen with a name in Chinese and a space.
        Install("per machine, in a chosen folder", ["/AllUsers", r"/D=C:\视频 Vormila"],
                "HKLM", r"C:\视频 Vormila", folders["ProgramData"] + "\\" + start_menu),
    ]


def tree_files(folder):
    found = set()
    for parent, _, files in os.walk(folder):
        found.update(os.path.relpath(os.path.join(parent, f), folder) for f in files)
    return found


def tree_kib(folder):
    return sum(os.path.getsize(os.path.join(folder, f)) for f in tree_files(folder)) // 1024


def install(results, setup, stage, case):
    """Runs the installer silently; checks the files, the link and the registry."""
    print(f"--- install {case.name}: {' '.join(case.arguments)}")
    # /D= takes the rest of the line as it is, spaces and all, and no quotes: the
    # line goes through cmd, as wine would quote an argument with a space.
    result = wine("cmd", "/c", " ".join([windows_path(setup), "/S", *case.arguments]))
    settle()
    results.equal(f"{case.name}: the installer's exit status", result.returncode, 0)
    folder = unix_path(case.folder)
    expected = tree_files(stage) | {UNINSTALLER}
    results.equal(f"{case.name}: the installed files",
                  sorted(tree_files(folder)) if os.path.isdir(folder) else None, sorted(expected))
    differing = [f for f in tree_files(stage) if os.path.exists(os.path.join(folder, f))
                 and open(os.path.join(folder, f), "rb").read()
                 != open(os.path.join(stage, f), "rb").read()]
    results.equal(f"{case.name}: files installed differ from the stage's", differing, [])

    link = unix_path(case.link)
    target = link_target(link) if os.path.exists(link) else None
    program = case.folder + "\\" + PROGRAM
    results.equal(f"{case.name}: the Start menu link's target and folder", target,
                  (program.encode("cp1252", "replace").decode("cp1252"), case.folder))

    key = registry_key(case.root, UNINSTALL_KEY) or {}
    shown = {name: key.get(name) for name in ("DisplayName", "DisplayVersion", "Publisher",
                                              "InstallLocation", "UninstallString")}
    results.equal(f"{case.name}: Add/Remove Programs in {case.root}", shown, {
        "DisplayName": PRODUCT, "DisplayVersion": project_version(), "Publisher": PUBLISHER,
        "InstallLocation": case.folder,
        "UninstallString": f'"{case.folder}\\{UNINSTALLER}" /{case.arguments[0][1:]}'})
    # NSIS sums the files' sizes and rounds each down.
    size = key.get("EstimatedSize")
    results.check(f"{case.name}: the size in Add/Remove Programs is the folder's",
                  size is not None and abs(size - tree_kib(folder)) <= len(expected),
                  f"EstimatedSize {size} KiB, the folder {tree_kib(folder)} KiB")
    results.equal(f"{case.name}: nothing in {case.other_root}",
                  registry_key(case.other_root, UNINSTALL_KEY), None)
    return key


def uninstall(results, case, key):
    """Runs the uninstaller as Add/Remove Programs does, silently; checks all is gone."""
    print(f"--- uninstall {case.name}")
    quiet = key.get("QuietUninstallString", "")
    match = re.fullmatch(r'"([^"]+)"\s*(.*)', quiet)
    if not results.check(f"{case.name}: a quiet uninstall command", match is not None, quiet):
        return
    result = wine(match.group(1), *match.group(2).split())
    settle()
    results.equal(f"{case.name}: the uninstaller's exit status", result.returncode, 0)
    results.equal(f"{case.name}: the folder is gone", os.path.exists(unix_path(case.folder)),
                  False)
    results.equal(f"{case.name}: the Start menu link is gone",
                  os.path.exists(unix_path(case.link)), False)
    results.equal(f"{case.name}: the Add/Remove Programs entry is gone",
                  registry_key(case.root, UNINSTALL_KEY), None)


# --- what the program shows --------------------------------------------------------
#
# Qt 6 answers a screen reader through UI Automation, and Wine 8's is not enough to read
# it from another process: the window's root element is all there is (its children do
# not come, its place on the screen neither), and MSAA's AccessibleObjectFromWindow
# finds no IAccessible. What the program shows is read from X11 instead: the captions
# of its windows, their geometry, and the screen's pixels.

def dark_bands(frame, left, right, top, bottom):
    """The runs of rows (top, bottom) between top and bottom in which some pixel between
    left and right is dark: the lines of text on a light background."""
    bands, start = [], None
    for y in range(top, bottom):
        dark = any(sum(frame.pixel(x, y)) < 384 for x in range(left, right))
        if dark and start is None:
            start = y
        elif not dark and start is not None:
            bands.append((start, y))
            start = None
    return [band for band in bands if band[1] - band[0] >= 6]


def list_rows(xid):
    """Where the list's titles are on the screen: (x, y) a few pixels into each one's
    text. The list is the light column at the window's right."""
    x, y, width, height = geometry(xid)
    frame = screenshot()
    # The column of the list, inside its frame: light from top to bottom.
    column = [cx for cx in range(x + width // 2, x + width)
              if sum(frame.pixel(cx, y + height // 2)) > 3 * 230]
    if not column:
        raise LookupError("no light list at the window's right")
    left, right = column[0] + 4, column[-1] - 4
    bands = dark_bands(frame, left, right, y + 2, y + height - 2)
    if not bands:
        return []
    text_left = min(cx for cx in range(left, right) for cy in range(*bands[0])
                    if sum(frame.pixel(cx, cy)) < 384)
    return [(text_left + 4, (top + bottom) // 2) for top, bottom in bands]


def other_windows(pid=None):
    """The visible X windows with a caption that are not the main window's."""
    result = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--name", "."],
                            capture_output=True, text=True)
    found = []
    for xid in (int(line) for line in result.stdout.split()):
        try:
            name = a11y.window_name(xid)
        except LookupError:
            continue
        if name and name != MAIN_TITLE and not name.startswith(CAPTION_PREFIX) \
                and name != "Default IME":
            found.append((xid, name))
    return found


def click(x, y, times=1):
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "--repeat",
                    str(times), "--delay", "80", "1"], check=True)


def geometry(xid):
    result = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(xid)],
                            capture_output=True, text=True, check=True)
    values = dict(line.split("=", 1) for line in result.stdout.split())
    return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def screen_size():
    result = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True,
                            check=True)
    return tuple(int(n) for n in result.stdout.split())


def screenshot():
    """The whole screen as it is now, as a user sees it."""
    data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                          capture_output=True,
                          check=True).stdout
    match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    width, height = int(match.group(1)), int(match.group(2))
    return a11y.Frame(width, height, data[match.end():match.end() + width * height * 3])


def near(actual, expected):
    return all(abs(a - e) <= TOLERANCE for a, e in zip(actual, expected))


def coloured_area(frame, colour, step=2):
    """The bounding box (left, top, right, bottom) of the pixels of this colour, sampled
    every `step` pixels, and the share of that box they fill; None where there are none."""
    left = top = right = bottom = None
    count = 0
    for y in range(0, frame.height, step):
        for x in range(0, frame.width, step):
            if near(frame.pixel(x, y), colour):
                count += 1
                left = x if left is None else min(left, x)
                right = x if right is None else max(right, x)
                top = y if top is None else min(top, y)
                bottom = y if bottom is None else max(bottom, y)
    if left is None:
        return None
    cells = ((right - left) // step + 1) * ((bottom - top) // step + 1)
    return (left, top, right + step, bottom + step), count / cells


def shows_clip(colour, size=CLIP_SIZE):
    """Where the screen shows a clip of this colour and size, whole and unscaled: its
    box, or None."""
    area = coloured_area(screenshot(), colour)
    if area is None:
        return None
    (left, top, right, bottom), filled = area
    if filled < 0.95 or abs(right - left - size[0]) > 4 or abs(bottom - top - size[1]) > 4:
        return None
    return left, top, right, bottom


def centre(box):
    return (box[0] + box[2]) // 2, (box[1] + box[3]) // 2


# --- the program --------------------------------------------------------------------

def program_env(fake, **overrides):
    env = dict(os.environ)
    env["PATH"] = fake.bindir + os.pathsep + env.get("PATH", "")
    env["VORMILA_DB_NAME"] = DATABASE
    env["VORMILA_HOME_URL"] = HOME_URL
    env["VORMILA_AUDIO_OUTPUT"] = "null"  # no sound device here
    env.update(overrides)
    return env


def main_xid(player):
    def probe():
        player.check_running()
        return a11y.x_windows(MAIN_TITLE)
    return a11y.wait_for(f"an X window titled {MAIN_TITLE!r}", probe,
                         until=lambda ids: len(ids) == 1)[0]


def eventually(results, player, name, probe, until):
    """Records whether until(probe()) comes true within the hang guard; returns the value
    that satisfied it, or None. A program that has died ends the scenario instead."""
    def checked():
        player.check_running()
        return probe()
    try:
        value = a11y.wait_for(name, checked, until=until)
    except a11y.Failure as e:
        player.check_running()
        results.check(name, False, str(e))
        return None
    results.check(name, True)
    return value


def scenario_playing(results, program, fake, artifacts, log):
    """The catalogue listed in row order; a double-click plays a title, full screen and
    back; closing."""
    media = os.environ["VORMILA_E2E_MEDIA_URL"]
    # Titles in Chinese go through the table's gbk columns; the apostrophe through the
    # program's own quoting.
    movies = [("大话西游", media + "/red.mp4"), ("卧虎藏龙", media + "/blue.mp4"),
              ("Tom's Holiday", media + "/red.mp4"), ("霸王别姬 1993", media + "/red.mp4")]
    titles = [name for name, _ in movies]
    seed_database(DATABASE, movies)
    with a11y.Player(["wine", program], program_env(fake), log) as player:
        xid = main_xid(player)
        rows = eventually(results, player, f"the list shows {len(titles)} lines",
                          lambda: list_rows(xid), lambda rows: len(rows) == len(titles))
        if rows is None:
            return
        eventually(results, player, "the home page is opened", fake.calls,
                   lambda calls: calls == [HOME_URL])

        # Which title each line is: Down, then Enter, plays the next one, and the
        # caption names what plays.
        played = []
        for _ in titles:
            before = a11y.window_name(xid)
            a11y.press_keys(xid, "Down", "Return")
            played.append(a11y.wait_for("the caption to change", lambda: a11y.window_name(xid),
                                        until=lambda caption, b=before: caption != b))
        results.equal("the lines are the catalogue's titles, in row order", played,
                      [CAPTION_PREFIX + title for title in titles])

        # The second title, double-clicked where a user would: a few pixels into its text.
        title = titles[1]
        click(*rows[1], times=2)
        eventually(results, player, "a double-click: the caption names the title",
                   lambda: a11y.window_name(xid),
                   lambda caption: caption == CAPTION_PREFIX + title)
        clip = shows_clip(BLUE)
        with open(os.environ["VORMILA_E2E_HTTP_LOG"], encoding="utf-8") as f:
            fetched = re.findall(r'"GET (\S+) HTTP', f.read())
        results.check("the clip came from the web server", "/blue.mp4" in fetched, fetched)
        if os.environ.get("VORMILA_SCREENSHOT"):
            subprocess.run(["import", "-window", str(xid), os.environ["VORMILA_SCREENSHOT"]],
                           check=True)
            print(f"screenshot: {os.environ['VORMILA_SCREENSHOT']}")

        # A double-click on the picture: the window covers the screen, the clip in its
        # middle; another brings it back where it was. Without a picture to aim at, the
        # video's part of the window: its left and upper part.
        placed = geometry(xid)
        x, y, width, height = placed
        click(*(centre(clip) if clip else (x + width * 2 // 5, y + height * 2 // 5)), times=2)
        width, height = screen_size()
        eventually(results, player, "a double-click on the video goes full screen",
                   lambda: geometry(xid), lambda g: g == (0, 0, width, height))
        if clip:
            eventually(results, player, "full screen, the clip is in the middle of the screen",
                       lambda: shows_clip(BLUE),
                       lambda box: box is not None and centre(box) == (width // 2, height // 2))
        click(width // 2, height // 2, times=2)
        # Its size as it was; its place within the window manager's border of it, which
        # Wine counts in once the window is managed again.
        eventually(results, player, "another double-click brings the window back",
                   lambda: geometry(xid),
                   lambda g: g[2:] == placed[2:]
                   and all(abs(a - b) <= 2 for a, b in zip(g[:2], placed[:2])))

        # What plays, read back from the player's own screenshot (截图, Shift+S) in the
        # Pictures folder: Wine 8 does not show what OpenGL draws in a child window (the
        # picture's part of the window stays black on the screen), so the screen cannot
        # tell. The frame the engine hands over is the one the window would show.
        # The double-clicks on the video gave it the keyboard (in the list, a letter
        # searches). Pressed again until a picture is saved: before the first frame it
        # saves none.
        def saved_pictures():
            found = glob.glob(os.path.join(pictures_folder(), "*.png"))
            if not found:
                a11y.press_keys(xid, "shift+s")
            return found
        saved = eventually(results, player, "截图 saves a picture of what plays",
                           saved_pictures, lambda found: len(found) >= 1)
        if saved:
            colour = picture_colour(saved[0])
            results.check("the picture saved is the title's clip, blue", near(colour, BLUE),
                          f"the middle pixel is {colour}")
        a11y.close_window(xid)
        results.equal("closing the window ends the program with status 0",
                      player.wait_exit(), 0)


def scenario_unreachable(results, program, fake, artifacts, log):
    """No server behind the port: two message boxes one after the other; the list empty;
    closing."""
    # Bound but not listening: connections are refused, and no other process can
    # start listening on this port while it is held.
    with socket.socket() as closed:
        closed.bind(("127.0.0.1", 0))
        env = program_env(fake, VORMILA_DB_PORT=str(closed.getsockname()[1]))
        with a11y.Player(["wine", program], env, log) as player:
            xid = main_xid(player)
            for n in (1, 2):
                shown = eventually(results, player, f"message box {n} shows", other_windows,
                                   lambda found: len(found) == 1)
                if shown is None:
                    return
                box, caption = shown[0]
                print(f"message box {n}: {caption!r}")
                if n == 1:
                    subprocess.run(["import", "-window", "root",
                                    os.path.join(artifacts, "unreachable.png")], check=True)
                a11y.press_keys(box, "Return")
                eventually(results, player, f"message box {n} closes", other_windows,
                           lambda found, b=box: all(xid != b for xid, _ in found))
            results.equal("no further box", other_windows(), [])
            results.equal("the list is empty", list_rows(xid), [])
            a11y.close_window(xid)
            results.equal("closing the window ends the program with status 0",
                          player.wait_exit(), 0)
    results.equal("the home page is not opened", fake.calls(), [])


SCENARIOS = [scenario_playing, scenario_unreachable]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    setup, stage = (os.path.abspath(a) for a in sys.argv[1:])
    global registry_view
    if is_32bit(os.path.join(stage, PROGRAM)):
        registry_view = "/reg:32"
    missing = [name for name in REQUIRED_ENV if not os.environ.get(name)]
    if missing:
        sys.exit(f"e2e: missing environment: {' '.join(missing)} (tests/windows/e2e/run-e2e)")
    a11y.exit_on_sigterm()
    artifacts = os.environ.get("VORMILA_ARTIFACTS") or tempfile.mkdtemp(prefix="vormila-wine-")
    os.makedirs(artifacts, exist_ok=True)
    print(f"artifacts: {artifacts}")
    results = Results()
    per_user, per_machine = installs(known_folders())

    # Per machine first, and away again: what the program runs from is the per-user one.
    key = install(results, setup, stage, per_machine)
    uninstall(results, per_machine, key)
    key = install(results, setup, stage, per_user)
    program = per_user.folder + "\\" + PROGRAM
    with tempfile.TemporaryDirectory(prefix="vormila-xdg-") as fake_dir:
        run_scenarios(results, SCENARIOS, program, FakeXdgOpen(fake_dir), artifacts,
                      failed=lambda name: a11y.screenshot(
                          os.path.join(artifacts, name + "-failed.png")),
                      after=settle)
    results.log = None
    uninstall(results, per_user, key)
    print(f"{results.passed} passed, {results.failed} failed")
    return 1 if results.failed or not results.passed else 0


if __name__ == "__main__":
    sys.exit(main())

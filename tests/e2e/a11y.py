"""Reads a running player the way a screen reader does, for end-to-end tests.

Runs under Debian's /usr/bin/python3 (python3-pyatspi). Typical use:

    a11y.ensure_session_bus()            # re-execs under dbus-run-session if needed
    with a11y.A11yBus(), a11y.Player([binary], env=env, log_path=log) as player:
        window = player.window("Vormila在线视频")
        names = a11y.wait_for("the list to fill", lambda: a11y.list_item_names(window),
                              until=lambda names: len(names) == 3)
        a11y.close_window(player.xid("Vormila在线视频"))
        status = player.wait_exit()

Waiting is polling with a generous timeout; the timeout only keeps a hung
program from hanging the test, it never judges speed.

Run as a script, it takes a screenshot of the player once its list is filled
(the headless demo uses this):

    a11y.py snapshot --rows 12 --out shot.png -- build/dev/app/vormila-player
"""

import argparse
import ctypes
import ctypes.util
import os
import re
import signal
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402
import pyatspi  # noqa: E402

TIMEOUT = 30.0
POLL = 0.2
MAIN_TITLE = "Vormila在线视频"


class Failure(AssertionError):
    """A test failure that ends a wait at once (for example, the program died)."""


class Timeout(Failure):
    pass


def wait_for(what, probe, until=bool, timeout=TIMEOUT):
    """Polls probe() until until(value) holds and returns that value.

    An exception from probe (an object that vanished, a D-Bus error) counts as
    "not yet", except Failure, which ends the wait. On timeout, raises Timeout naming `what` and the last value or
    error seen, which is usually the most useful line of a failed test.
    """
    deadline = time.monotonic() + timeout
    last, error = None, None
    while True:
        pump()
        try:
            last, error = probe(), None
            if until(last):
                return last
        except Failure:
            raise
        except Exception as e:  # noqa: BLE001 - any failure here just means "not yet"
            error = e
        if time.monotonic() >= deadline:
            seen = f"last error: {error!r}" if error is not None else f"last value: {last!r}"
            raise Timeout(f"timed out after {timeout:g} s waiting for {what} ({seen})")
        time.sleep(POLL)


def pump():
    """Lets libatspi handle the D-Bus signals that keep its view of the tree current."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


# --- sessions --------------------------------------------------------------

def exit_on_sigterm():
    """Turns SIGTERM into SystemExit, so the with-blocks stop what they started."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))


def ensure_session_bus():
    """Re-executes this script under dbus-run-session unless a session bus exists."""
    if os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        return
    if os.environ.get("VORMILA_A11Y_REEXEC"):
        sys.exit("a11y: still no session bus after re-executing under dbus-run-session")
    os.environ["VORMILA_A11Y_REEXEC"] = "1"
    argv = ["dbus-run-session", "--", sys.executable, *sys.argv]
    os.execvp(argv[0], argv)


def _stop(process, timeout=10):
    """SIGTERM, then SIGKILL after a bounded wait. Returns the exit status."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    return process.returncode


class A11yBus:
    """The accessibility bus (at-spi-bus-launcher) for the current session bus."""

    def __enter__(self):
        self.process = subprocess.Popen(
            ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
            stdin=subprocess.DEVNULL)
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)

        def owned():
            reply = session.call_sync(
                "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "NameHasOwner", GLib.Variant("(s)", ("org.a11y.Bus",)),
                GLib.VariantType("(b)"), Gio.DBusCallFlags.NONE, -1, None)
            return reply.unpack()[0]

        try:
            wait_for("the accessibility bus launcher", owned)
        except BaseException:
            _stop(self.process)
            raise
        return self

    def __exit__(self, *exc):
        _stop(self.process)
        return False


class Player:
    """The program under test, started with accessibility on; stopped on exit.

    env replaces os.environ for the child (QT_LINUX_ACCESSIBILITY_ALWAYS_ON is
    added); stdout and stderr go to log_path, or are inherited without one.
    """

    def __init__(self, argv, env=None, log_path=None):
        self.argv = list(argv)
        self.env = dict(os.environ if env is None else env)
        self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        self.log_path = log_path
        self.killed = False

    def __enter__(self):
        log = open(self.log_path, "wb") if self.log_path else None
        try:
            self.process = subprocess.Popen(
                self.argv, env=self.env, stdin=subprocess.DEVNULL,
                stdout=log, stderr=subprocess.STDOUT if log else None)
        finally:
            if log:
                log.close()
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.killed = True
            _stop(self.process)
        return False

    @property
    def pid(self):
        return self.process.pid

    def application(self, timeout=TIMEOUT):
        """The player's accessible application, found by its process id."""
        def probe():
            self.check_running()
            return find_application(self.pid)
        return wait_for(f"process {self.pid} on the accessibility bus", probe,
                        until=lambda app: app is not None, timeout=timeout)

    def window(self, title, timeout=TIMEOUT):
        """The player's showing top-level window with this exact name."""
        app = self.application(timeout)
        def probe():
            self.check_running()
            return find_window(app, title)
        return wait_for(f"a window named {title!r}", probe,
                        until=lambda w: w is not None, timeout=timeout)

    def xid(self, title, timeout=TIMEOUT):
        """The X window id of the player's window with this exact title."""
        def probe():
            self.check_running()
            return x_windows(title, self.pid)
        return wait_for(f"an X window titled {title!r}", probe,
                        until=lambda ids: len(ids) == 1, timeout=timeout)[0]

    def wait_exit(self, timeout=TIMEOUT):
        """The exit status; raises Timeout if it is still running after timeout."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Timeout(f"the player was still running {timeout:g} s after being closed")

    def output(self, lines=30):
        """What a failed check shows of the program's output (see program_output)."""
        return program_output(self.log_path, lines) if self.log_path else ""

    def check_running(self):
        """Raises Failure if the player has exited; for probes that wait on it."""
        if self.process.poll() is not None:
            raise Failure(f"the player exited early, with status {self.process.returncode}")


# A sanitizer's report, from its first line (ASan's and LSan's "==PID==ERROR:", UBSan's
# "file:line:col: runtime error:") to its summary, and the shadow memory ASan shows
# after it up to its "==PID==ABORTING"; UBSan's, which ends the program with no
# summary, to the end of its stack.
_REPORT_START = re.compile(r"^==\d+==(ERROR|WARNING): \w*Sanitizer|^\S+:\d+:\d+: runtime error: ")
_REPORT_END = re.compile(r"^SUMMARY: \w*Sanitizer")
_AFTER_SUMMARY = re.compile(r"^(Shadow bytes|\s|=>|==\d+==ABORTING)")
_FRAME = re.compile(r"^\s+#\d+ |^\s*$")


def program_output(log_path, lines=30):
    """The program's output in log_path as a failed check shows it: every sanitizer
    report in it whole, however long, and its last lines, in the order written.
    Empty when there is no such file or nothing in it."""
    try:
        with open(log_path, "rb") as f:
            text = f.read().decode("utf-8", "replace").splitlines()
    except OSError:
        return ""
    shown = set(range(max(0, len(text) - lines), len(text)))
    start, stack_only, summarised = None, False, False
    for n, line in enumerate(text):
        if start is not None and (summarised and not _AFTER_SUMMARY.search(line) or
                                  stack_only and not _FRAME.search(line)
                                  and not _REPORT_END.search(line)):
            shown.update(range(start, n))
            start = None
        if start is None:
            if _REPORT_START.search(line):
                start, stack_only, summarised = n, "runtime error:" in line, False
        elif _REPORT_END.search(line):
            summarised, stack_only = True, False
    if start is not None:
        # Cut short (the program was killed in the middle of it): all that was written.
        shown.update(range(start, len(text)))
    out, last = [], -1
    for n in sorted(shown):
        if n != last + 1:
            out.append(f"[... {n - last - 1} lines ...]")
        out.append(text[n])
        last = n
    return "\n".join(out)


# --- reading the tree --------------------------------------------------------

def children(acc):
    return [acc.getChildAtIndex(i) for i in range(acc.getChildCount())]


def is_showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def find_application(pid):
    """The accessible application of process pid, or None."""
    desktop = pyatspi.Registry.getDesktop(0)
    desktop.clearCache()
    for app in children(desktop):
        try:
            if app is None or app.get_process_id() != pid:
                continue
        except GLib.Error:
            continue  # an application that has just gone away
        # Read everything live: the cache follows the program only while the
        # GLib loop runs, and a test mostly sleeps between polls.
        app.set_cache_mask(Atspi.Cache.NONE)
        return app
    return None


def descendants(acc, prune=(pyatspi.ROLE_LIST,)):
    """Every descendant, depth first, not looking inside roles in prune.

    Lists are pruned by default so that a long catalogue does not turn every
    search for a button into thousands of D-Bus calls.
    """
    for child in children(acc):
        yield child
        if child.getRole() not in prune:
            yield from descendants(child, prune)


def find_all(root, role, name=None, prune=(pyatspi.ROLE_LIST,)):
    return [a for a in descendants(root, prune)
            if a.getRole() == role and (name is None or a.name == name)]


def find_window(app, title):
    for w in children(app):
        if w.name == title and is_showing(w):
            return w
    return None


def find_list(root):
    """The only accessible list under root (a window or the application)."""
    lists = find_all(root, pyatspi.ROLE_LIST)
    if len(lists) != 1:
        raise LookupError(f"expected one list, found {len(lists)}")
    return lists[0]


def list_item_names(root):
    """Names of the list items of the only list under root, in row order."""
    lst = root if root.getRole() == pyatspi.ROLE_LIST else find_list(root)
    return [item.name for item in children(lst) if item.getRole() == pyatspi.ROLE_LIST_ITEM]


def find_described(root, role, description):
    """The only showing object of this role under root with this exact description.

    A label that shows changing text is told apart by its description; its
    name is what it says.
    """
    found = [a for a in find_all(root, role) if a.description == description]
    if len(found) != 1:
        raise LookupError(f"expected one {role} described as {description!r}, found {len(found)}")
    return found[0]


def label_text(acc):
    """The text a screen reader reads out for a label: its Text interface, else its name."""
    try:
        return acc.queryText().getText(0, -1)
    except NotImplementedError:
        return acc.name


def extents(acc):
    """(x, y, width, height) of acc on the screen, as the accessibility tree places it."""
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def relative_point(window, acc, x, y):
    """The point (x, y) of acc, relative to window's client area.

    Both are read from the same tree, so an offset in how the toolkit knows its
    window's position on the screen cancels out.
    """
    wx, wy, _, _ = extents(window)
    ax, ay, _, _ = extents(acc)
    return ax - wx + x, ay - wy + y


def showing_alerts(app):
    """Message boxes the application shows right now."""
    return [a for a in find_all(app, pyatspi.ROLE_ALERT) if is_showing(a)]


def alert_text(alert):
    """The text of a message box: its non-empty labels, joined by newlines."""
    return "\n".join(label.name for label in find_all(alert, pyatspi.ROLE_LABEL) if label.name)


def wait_alert(app, timeout=TIMEOUT):
    """The one message box the application shows, waiting for it to appear."""
    return wait_for("a message box", lambda: showing_alerts(app),
                    until=lambda alerts: len(alerts) == 1, timeout=timeout)[0]


def wait_gone(acc, what, timeout=TIMEOUT):
    """Waits until acc is no longer showing (closed, hidden or destroyed)."""
    def gone():
        try:
            state = acc.getState()
        except GLib.Error:
            return True
        return state.contains(pyatspi.STATE_DEFUNCT) or not state.contains(pyatspi.STATE_SHOWING)
    wait_for(what, gone, timeout=timeout)


def press(root, name):
    """Presses the push button under root with this exact name through its action."""
    buttons = find_all(root, pyatspi.ROLE_PUSH_BUTTON, name)
    if len(buttons) != 1:
        raise LookupError(f"expected one push button {name!r}, found {len(buttons)}")
    action = buttons[0].queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for i, action_name in enumerate(names):
        if action_name.lower() in ("press", "click"):
            action.doAction(i)
            return
    raise LookupError(f"push button {name!r} has no press action (actions: {names})")


# --- X11 ---------------------------------------------------------------------

def x_windows(title, pid=None):
    """Visible X windows whose title is exactly `title` (and owned by pid, if given)."""
    # xdotool matches a case-insensitive extended regular expression.
    pattern = "^" + re.sub(r"([][.(){}*+?|^$\\])", r"\\\1", title) + "$"
    argv = ["xdotool", "search", "--all", "--onlyvisible", "--name", pattern]
    if pid is not None:
        argv[2:2] = ["--pid", str(pid)]
    result = subprocess.run(argv, capture_output=True, text=True)
    return [int(line) for line in result.stdout.split()]


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class _XEvent(ctypes.Union):
    # Xlib's XEvent is a union padded to 24 longs; XSendEvent copies all of it.
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


_CLIENT_MESSAGE = 33
_NO_EVENT_MASK = 0


def _xlib():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                               ctypes.c_long, ctypes.POINTER(_XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


def close_window(xid):
    """Asks window xid to close with WM_DELETE_WINDOW, as a window manager's close button does.

    Unlike `xdotool windowclose`, which destroys the window, this lets the
    program run its normal close handling.
    """
    x11 = _xlib()
    display = x11.XOpenDisplay(None)
    if not display:
        raise RuntimeError(f"cannot open X display {os.environ.get('DISPLAY')!r}")
    try:
        event = _XEvent()
        event.xclient.type = _CLIENT_MESSAGE
        event.xclient.window = xid
        event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", False)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", False)
        event.xclient.data[1] = 0  # CurrentTime
        if not x11.XSendEvent(display, xid, False, _NO_EVENT_MASK, ctypes.byref(event)):
            raise RuntimeError(f"XSendEvent to window {xid:#x} failed")
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


def window_name(xid):
    """The current title of X window xid."""
    result = subprocess.run(["xdotool", "getwindowname", str(xid)],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise LookupError(f"no title for window {xid:#x}: {result.stderr.strip()}")
    return result.stdout.rstrip("\n")


def double_click(xid, x, y):
    """Moves the pointer to (x, y) of window xid and double-clicks the left button."""
    subprocess.run(["xdotool", "mousemove", "--window", str(xid), str(x), str(y),
                    "click", "--repeat", "2", "--delay", "80", "1"], check=True)


def press_keys(xid, *keys):
    """Gives window xid the keyboard and presses keys (xdotool names: Down, Return)."""
    subprocess.run(["xdotool", "windowactivate", "--sync", str(xid)], check=True)
    subprocess.run(["xdotool", "key", "--delay", "80", *keys], check=True)


def double_click_item(window, xid, item):
    """Double-clicks a list item where a user would: a few pixels into its text.

    An item can be much wider than its list (as wide as its text), so its
    centre may lie outside the list; its start never does.
    """
    _, _, width, height = extents(item)
    x, y = relative_point(window, item, min(8, width // 2), height // 2)
    double_click(xid, x, y)


class _XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.c_void_p),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
        ("red_mask", ctypes.c_ulong),
        ("green_mask", ctypes.c_ulong),
        ("blue_mask", ctypes.c_ulong),
        ("obdata", ctypes.c_void_p),
        # create_image, destroy_image, get_pixel, put_pixel, sub_image, add_pixel
        ("funcs", ctypes.c_void_p * 6),
    ]


_Z_PIXMAP = 2
_LSB_FIRST = 0
_ALL_PLANES = ctypes.c_ulong(-1).value


class Frame:
    """What a window showed at one moment: width x height RGB pixels."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def __repr__(self):
        return f"<{self.width}x{self.height} frame>"

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"({x}, {y}) is outside the {self.width}x{self.height} frame")
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def save_png(self, path):
        subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                        "-f", "rawvideo", "-pix_fmt", "rgb24",
                        "-s", f"{self.width}x{self.height}", "-i", "-",
                        "-frames:v", "1", path],
                       input=bytes(self.rgb), check=True)
        return path


_ignore_x_errors = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
    lambda display, event: 0)


def grab(xid):
    """The pixels window xid shows right now (its client area, without the frame)."""
    x11 = _xlib()
    x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] + \
        [ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
    x11.XGetImage.restype = ctypes.POINTER(_XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    # Xlib's default error handler ends the process; a window that has just gone
    # away must only make the calls below fail.
    x11.XSetErrorHandler.restype = ctypes.c_void_p
    x11.XSetErrorHandler(_ignore_x_errors)
    display = x11.XOpenDisplay(None)
    if not display:
        raise RuntimeError(f"cannot open X display {os.environ.get('DISPLAY')!r}")
    try:
        root = ctypes.c_ulong()
        x, y = ctypes.c_int(), ctypes.c_int()
        width, height, border, depth = (ctypes.c_uint() for _ in range(4))
        if not x11.XGetGeometry(display, xid, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                                ctypes.byref(width), ctypes.byref(height),
                                ctypes.byref(border), ctypes.byref(depth)):
            raise LookupError(f"no X window {xid:#x}")
        image_ptr = x11.XGetImage(display, xid, 0, 0, width.value, height.value,
                                  _ALL_PLANES, _Z_PIXMAP)
        if not image_ptr:
            raise LookupError(f"XGetImage of window {xid:#x} failed (not viewable?)")
        image = image_ptr.contents
        try:
            masks = (image.red_mask, image.green_mask, image.blue_mask)
            if (image.bits_per_pixel != 32 or image.byte_order != _LSB_FIRST
                    or masks != (0xFF0000, 0xFF00, 0xFF)):
                raise RuntimeError(f"unexpected X image format: {image.bits_per_pixel} bpp, "
                                   f"byte order {image.byte_order}, masks {masks}")
            w, h, stride = image.width, image.height, image.bytes_per_line
            raw = ctypes.string_at(image.data, stride * h)
        finally:
            destroy = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(_XImage))(image.funcs[1])
            destroy(image_ptr)
    finally:
        x11.XCloseDisplay(display)
    # Each pixel is B, G, R, unused in memory; keep R, G, B.
    rgb = bytearray(w * h * 3)
    for row in range(h):
        line = raw[row * stride:row * stride + w * 4]
        out = row * w * 3
        rgb[out:out + w * 3:3] = line[2::4]
        rgb[out + 1:out + w * 3:3] = line[1::4]
        rgb[out + 2:out + w * 3:3] = line[0::4]
    return Frame(w, h, rgb)


def screenshot(path, xid=None):
    """Saves the whole screen, or only window xid, to a PNG at path."""
    argv = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
            "-f", "x11grab", "-draw_mouse", "0"]
    if xid is not None:
        argv += ["-window_id", str(xid)]
    argv += ["-i", os.environ["DISPLAY"], "-frames:v", "1", path]
    subprocess.run(argv, check=True, stdin=subprocess.DEVNULL)
    return path


# --- command line --------------------------------------------------------------

def _snapshot(args):
    """Starts the player, waits for `rows` list items, optionally double-clicks
    item `play` and lets it play a moment, saves a screenshot, closes it."""
    with A11yBus(), Player(args.command) as player:
        window = player.window(args.title)
        xid = player.xid(args.title)
        wait_for(f"{args.rows} items in the list", lambda: list_item_names(window),
                 until=lambda names: len(names) == args.rows)
        if args.play is not None:
            items = find_all(find_list(window), pyatspi.ROLE_LIST_ITEM, prune=())
            double_click_item(window, xid, items[args.play])
            caption = "Vormila视频播放器 - " + items[args.play].name
            wait_for("the title playing", lambda: window_name(xid),
                     until=lambda name: name == caption)
            time.sleep(2)  # a few frames into the clip
        screenshot(args.out, xid)
        print(os.path.abspath(args.out))
        close_window(xid)
        return player.wait_exit()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="verb", required=True)
    snap = commands.add_parser("snapshot", help=_snapshot.__doc__)
    snap.add_argument("--rows", type=int, required=True)
    snap.add_argument("--out", required=True)
    snap.add_argument("--play", type=int, help="double-click this list item (from 0) first")
    snap.add_argument("--title", default=MAIN_TITLE)
    snap.add_argument("command", nargs="+", help="the player and its arguments (after --)")
    args = parser.parse_args()
    ensure_session_bus()
    exit_on_sigterm()
    try:
        status = _snapshot(args)
    except (Failure, LookupError) as e:
        print(f"a11y: {e}", file=sys.stderr)
        return 1
    if status != 0:
        print(f"a11y: the player exited with status {status}", file=sys.stderr)
    return status


if __name__ == "__main__":
    sys.exit(main())

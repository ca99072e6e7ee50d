"""The bench's eye on the X display, through libX11 (ctypes): when a process's window
is mapped, and what colour a point of a window shows. It watches from outside, as
another client of the same X server, so the player and the other players it is
measured against are timed the same way, none of them changed or preloaded.

    with Watcher() as x:          # before the program is started
        proc = subprocess.Popen(...)
        mapped_ns, window = x.wait_mapped(proc.pid, 30, alive=proc.poll)
        x.pixel(window, 10, 10)   # (r, g, b), or None once the window has gone
    frames = FrameCounter(window)  # counts the frames put into it from now on
"""

import ctypes
import ctypes.util
import os
import select
import threading
import time

_CREATE_NOTIFY = 16
_MAP_NOTIFY = 19
_STRUCTURE_NOTIFY_MASK = 1 << 17
_SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
_IS_UNMAPPED = 0
_IS_VIEWABLE = 2
_Z_PIXMAP = 2
_ALL_PLANES = ctypes.c_ulong(-1).value
_XA_CARDINAL = 6
_DAMAGE_REPORT_NON_EMPTY = 3


class _XCreateWindowEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("parent", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("override_redirect", ctypes.c_int)]


class _XMapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("override_redirect", ctypes.c_int)]


class _XEvent(ctypes.Union):
    # Xlib's XEvent is a union padded to 24 longs.
    _fields_ = [("type", ctypes.c_int), ("xcreatewindow", _XCreateWindowEvent),
                ("xmap", _XMapEvent), ("pad", ctypes.c_long * 24)]


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int),
                ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong),
                ("class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
                ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("screen", ctypes.c_void_p)]


def _xlib():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    vp, ul, i = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int
    x11.XOpenDisplay.restype = vp
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [vp]
    x11.XDefaultRootWindow.restype = ul
    x11.XDefaultRootWindow.argtypes = [vp]
    x11.XConnectionNumber.argtypes = [vp]
    x11.XSelectInput.argtypes = [vp, ul, ctypes.c_long]
    x11.XPending.argtypes = [vp]
    x11.XNextEvent.argtypes = [vp, ctypes.POINTER(_XEvent)]
    x11.XFlush.argtypes = [vp]
    x11.XSync.argtypes = [vp, i]
    x11.XInternAtom.restype = ul
    x11.XInternAtom.argtypes = [vp, ctypes.c_char_p, i]
    x11.XGetWindowProperty.argtypes = [vp, ul, ul, ctypes.c_long, ctypes.c_long, i, ul,
                                       ctypes.POINTER(ul), ctypes.POINTER(i),
                                       ctypes.POINTER(ul), ctypes.POINTER(ul),
                                       ctypes.POINTER(ctypes.c_void_p)]
    x11.XFree.argtypes = [vp]
    x11.XGetWindowAttributes.argtypes = [vp, ul, ctypes.POINTER(_XWindowAttributes)]
    x11.XQueryTree.argtypes = [vp, ul, ctypes.POINTER(ul), ctypes.POINTER(ul),
                               ctypes.POINTER(ctypes.POINTER(ul)), ctypes.POINTER(ctypes.c_uint)]
    x11.XTranslateCoordinates.argtypes = [vp, ul, ul, i, i, ctypes.POINTER(i), ctypes.POINTER(i),
                                          ctypes.POINTER(ul)]
    x11.XGetImage.restype = vp
    x11.XGetImage.argtypes = [vp, ul, i, i, ctypes.c_uint, ctypes.c_uint, ul, i]
    x11.XGetPixel.restype = ul
    x11.XGetPixel.argtypes = [vp, i, i]
    x11.XDestroyImage.argtypes = [vp]
    x11.XSetErrorHandler.restype = vp
    return x11


# Xlib's default error handler ends the process; a window that has just gone away
# must only make the calls on it fail.
_ignore_x_errors = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
    lambda display, event: 0)


class Watcher:
    """A connection to $DISPLAY that is told of every top-level window created and
    mapped from the moment it opens."""

    def __init__(self):
        self.x11 = _xlib()
        self.x11.XSetErrorHandler(_ignore_x_errors)
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError(f"cannot open X display {os.environ.get('DISPLAY')!r}")
        self.root = self.x11.XDefaultRootWindow(self.display)
        self.pid_atom = self.x11.XInternAtom(self.display, b"_NET_WM_PID", False)
        self.x11.XSelectInput(self.display, self.root, _SUBSTRUCTURE_NOTIFY_MASK)
        self.x11.XSync(self.display, False)
        self.fd = self.x11.XConnectionNumber(self.display)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self.display:
            self.x11.XCloseDisplay(self.display)
            self.display = None

    def _events(self, timeout):
        """The events that came within `timeout` seconds, each with the moment
        (CLOCK_MONOTONIC ns) it was read."""
        if not self.x11.XPending(self.display):
            select.select([self.fd], [], [], timeout)
        now = time.monotonic_ns()
        events = []
        while self.x11.XPending(self.display):
            event = _XEvent()
            self.x11.XNextEvent(self.display, ctypes.byref(event))
            events.append((now, event))
        return events

    def pid_of(self, window):
        """The window's _NET_WM_PID, or None."""
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if self.x11.XGetWindowProperty(self.display, window, self.pid_atom, 0, 1, False,
                                       _XA_CARDINAL, ctypes.byref(kind), ctypes.byref(fmt),
                                       ctypes.byref(count), ctypes.byref(after),
                                       ctypes.byref(data)) != 0:
            return None
        try:
            if count.value < 1 or fmt.value != 32 or not data.value:
                return None
            return ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0]
        finally:
            if data.value:
                self.x11.XFree(data)

    def attributes(self, window):
        attributes = _XWindowAttributes()
        if not self.x11.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)):
            return None
        return attributes

    def wait_mapped(self, pid, timeout, alive=lambda: None):
        """The first top-level window of process `pid` (not a menu or tooltip, which
        bypass the window manager) mapped: (ns when the X server said so, window).
        `alive` returns None while the program runs."""
        deadline = time.monotonic() + timeout
        created = set()
        while time.monotonic() < deadline:
            for now, event in self._events(0.05):
                if event.type == _CREATE_NOTIFY and not event.xcreatewindow.override_redirect \
                        and event.xcreatewindow.parent == self.root:
                    window = event.xcreatewindow.window
                    created.add(window)
                    # Its own MapNotify from now on; one mapped before this took
                    # effect is seen mapped here.
                    self.x11.XSelectInput(self.display, window, _STRUCTURE_NOTIFY_MASK)
                    attributes = self.attributes(window)
                    if attributes and attributes.map_state != _IS_UNMAPPED \
                            and self.pid_of(window) == pid:
                        return now, window
                elif event.type == _MAP_NOTIFY and event.xmap.window in created \
                        and self.pid_of(event.xmap.window) == pid:
                    return now, event.xmap.window
            if alive() is not None:
                raise RuntimeError(f"process {pid} exited before mapping a window")
        raise RuntimeError(f"process {pid} mapped no window within {timeout} s")

    def children(self, window):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        kids, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x11.XQueryTree(self.display, window, ctypes.byref(root), ctypes.byref(parent),
                                   ctypes.byref(kids), ctypes.byref(count)):
            return []
        try:
            return [kids[i] for i in range(count.value)]
        finally:
            if kids:
                self.x11.XFree(kids)

    def _visible_centre(self, window, attributes, screen):
        """The centre of the part of `window` that is on the screen, in its own
        coordinates, and that part's area; a window is not clipped by the screen,
        and XGetImage fails outside it."""
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        if not self.x11.XTranslateCoordinates(self.display, window, self.root, 0, 0,
                                              ctypes.byref(x), ctypes.byref(y),
                                              ctypes.byref(child)):
            return None, 0
        left, top = max(x.value, 0), max(y.value, 0)
        right = min(x.value + attributes.width, screen.width)
        bottom = min(y.value + attributes.height, screen.height)
        if right <= left or bottom <= top:
            return None, 0
        return ((left + right) // 2 - x.value, (top + bottom) // 2 - y.value), \
            (right - left) * (bottom - top)

    def video_point(self, window):
        """Where a player shows its picture, as (window, x, y): the centre of the
        largest viewable window inside `window` (a video surface the program made a
        window of its own; the innermost of several as large), or of `window`
        itself when it has none; of the part on the screen in either case. None
        while nothing of it is on the screen."""
        screen = self.attributes(self.root)
        top = self.attributes(window)
        if screen is None or top is None:
            return None
        centre, area = self._visible_centre(window, top, screen)
        best, least = (window, centre), 1
        todo = self.children(window)
        while todo:
            child = todo.pop()
            attributes = self.attributes(child)
            if attributes is None or attributes.map_state != _IS_VIEWABLE:
                continue
            centre, area = self._visible_centre(child, attributes, screen)
            if centre is not None and area >= least:
                best, least = (child, centre), area
            todo += self.children(child)
        window, centre = best
        return None if centre is None else (window, *centre)

    def pixel(self, window, x, y):
        """The (r, g, b) the X server holds at (x, y) of `window`, or None."""
        image = self.x11.XGetImage(self.display, window, x, y, 1, 1, _ALL_PLANES, _Z_PIXMAP)
        if not image:
            return None
        try:
            value = self.x11.XGetPixel(image, 0, 0)
        finally:
            self.x11.XDestroyImage(image)
        # A 24-bit TrueColor screen, as Xvfb's is: 0xRRGGBB.
        return (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF


class FrameCounter:
    """Counts the frames put into a window, from outside, on a connection and a thread
    of its own: the X server's DAMAGE extension says when the window's content
    changes, once each time after it is told it has been seen; changes less than
    8 ms apart (the strips of one frame) count once."""

    def __init__(self, window):
        self.x11 = _xlib()
        self.x11.XSetErrorHandler(_ignore_x_errors)
        damage = ctypes.CDLL(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")
        vp, ul, i = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int
        damage.XDamageQueryExtension.argtypes = [vp, ctypes.POINTER(i), ctypes.POINTER(i)]
        damage.XDamageCreate.restype = ul
        damage.XDamageCreate.argtypes = [vp, ul, i]
        damage.XDamageSubtract.argtypes = [vp, ul, ul, ul]
        self.damage_lib = damage
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError(f"cannot open X display {os.environ.get('DISPLAY')!r}")
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not damage.XDamageQueryExtension(self.display, ctypes.byref(event_base),
                                            ctypes.byref(error_base)):
            self.x11.XCloseDisplay(self.display)
            raise RuntimeError("the X server has no DAMAGE extension")
        self.notify = event_base.value  # XDamageNotify is its first event
        self.damage = damage.XDamageCreate(self.display, window, _DAMAGE_REPORT_NON_EMPTY)
        self.x11.XSync(self.display, False)
        self.frames = 0
        self.last = 0
        self.done = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        fd = self.x11.XConnectionNumber(self.display)
        event = _XEvent()
        while not self.done.is_set():
            if not self.x11.XPending(self.display):
                select.select([fd], [], [], 0.1)
            now = time.monotonic_ns()
            seen = False
            while self.x11.XPending(self.display):
                self.x11.XNextEvent(self.display, ctypes.byref(event))
                seen = seen or event.type == self.notify
            if seen:
                self.damage_lib.XDamageSubtract(self.display, self.damage, 0, 0)
                self.x11.XFlush(self.display)
                if now - self.last > 8_000_000:
                    self.frames += 1
                self.last = now

    def count(self):
        return self.frames

    def close(self):
        self.done.set()
        self.thread.join()
        self.x11.XCloseDisplay(self.display)

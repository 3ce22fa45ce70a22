#!/usr/bin/env python3
"""Starts the real window program in the X server named by DISPLAY (the test
runs under xvfb-run) with a fresh database and application data folder; waits
for the window titled "Merivane", checks its size and minimum size, takes a
screenshot that must not be blank, starts a second copy, which must find the
first and leave its database alone, closes both windows the way a window
manager does (WM_DELETE_WINDOW) and expects exit code 0.

Usage: window_test.py PATH/TO/merivane
"""
import ctypes
import ctypes.util
import os
import re
import subprocess
import sys
import tempfile
import time

BINARY = sys.argv[1]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)
    return condition


def find_windows():
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    found = []
    for line in tree.splitlines():
        m = re.match(r'\s*(0x[0-9a-f]+) "Merivane": .*?\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)', line)
        if m:
            found.append((int(m.group(1), 16), int(m.group(2)), int(m.group(3)), int(m.group(4)),
                          int(m.group(5))))
    return found


def wait_for_window(proc, skip=None):
    """The first Merivane window other than `skip`, once it appears; None when
    the program ends or a minute passes first."""
    deadline = time.time() + 60
    while time.time() < deadline and proc.poll() is None:
        time.sleep(0.5)
        window = next((w for w in find_windows() if w[0] != skip), None)
        if window is not None:
            return window
    return None


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def close_window(window_id):
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        return False
    event = XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window_id
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime
    x11.XSendEvent(display, window_id, 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)
    return True


def colours_in(shot, w, h, x, y):
    out = subprocess.run(["convert", shot, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-format", "%k", "info:"],
                         capture_output=True, text=True).stdout.strip()
    return int(out) if out.isdigit() else 0


def second_copy(first_env, work, first_window):
    """A second copy started while the first runs finds it at start-up and
    leaves its own (fresh) database alone; closing it ends it with 0."""
    env = dict(first_env)
    env["MERIVANE_DB"] = os.path.join(work, "db2", "plan.db")
    env["XDG_DATA_HOME"] = os.path.join(work, "data-home-2")
    proc = subprocess.Popen([BINARY], env=env, stderr=subprocess.DEVNULL)
    try:
        window = wait_for_window(proc, skip=first_window)
        if not check(window is not None, "the second copy's window appears"):
            return
        # The start-up gate runs before the window is shown.
        check(not os.path.exists(env["MERIVANE_DB"]), "the blocked second copy built no database")
        check(close_window(window[0]), "the X display can be opened to close the second window")
        code = proc.wait(timeout=30)
        check(code == 0, f"closing the second copy's window ends it with 0, not {code}")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


with tempfile.TemporaryDirectory() as work:
    env = dict(os.environ)
    env["MERIVANE_DB"] = os.path.join(work, "db", "plan.db")
    env["XDG_DATA_HOME"] = os.path.join(work, "data-home")
    # GTK and WebKit hold memory until the process ends.
    env["ASAN_OPTIONS"] = "detect_leaks=0"
    log = open(os.path.join(work, "stderr.txt"), "w+")
    proc = subprocess.Popen([BINARY], env=env, stderr=log)
    try:
        window = wait_for_window(proc)
        if check(window is not None, "a window titled Merivane appears"):
            wid, w, h, x, y = window
            check((w, h) == (1280, 800), f"the window is 1280 x 800, not {w} x {h}")
            # GTK may write the size hints again once the page has laid out,
            # and on a busy machine the first copy of them can lack the minimum.
            hints = ""
            deadline = time.time() + 20
            while "minimum size" not in hints and time.time() < deadline:
                hints = subprocess.run(["xprop", "-id", hex(wid), "WM_NORMAL_HINTS"], capture_output=True,
                                       text=True).stdout
                if "minimum size" not in hints:
                    time.sleep(0.5)
            check("minimum size: 900 by 600" in hints, f"the window may not shrink below 900 x 600: {hints!r}")
            shot = os.path.join(work, "shot.png")
            colours = 0
            deadline = time.time() + 60
            while colours < 2 and time.time() < deadline:
                time.sleep(1)
                subprocess.run(["import", "-window", "root", shot], check=True)
                colours = colours_in(shot, w, h, max(x, 0), max(y, 0))
            check(colours >= 2, f"the window shows something (colours: {colours})")
            check(os.path.exists(env["MERIVANE_DB"]), "the start-up step built the database")
            check(os.path.isdir(os.path.join(work, "data-home", "com.merivane", "webview")),
                  "the webview keeps its data in the application data folder")
            second_copy(env, work, wid)
            check(close_window(wid), "the X display can be opened to close the window")
        code = proc.wait(timeout=30)
        check(code == 0, f"closing the window ends the program with 0, not {code}")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        log.seek(0)
        errors = log.read()
        if failures and errors:
            print("program's standard error:\n" + errors[-4000:], file=sys.stderr)

sys.exit(1 if failures else 0)

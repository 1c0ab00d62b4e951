#!/usr/bin/python3
"""Brannix debugs a real `vsrun --debug` run under an X server (xvfb-run),
driven by xdotool: F7 steps (the blue stop line moves), a watch is added
and changes, F5 marks a line red, F9 runs to the breakpoint and to the end,
and the debug window closes. A window manager (openbox, when installed)
frames the windows as on a desktop. Screenshots go to SHOT_DIR.

    xvfb-run -a brannix_xvfb_test.py BRANNIX VSRUN SCRIPT SHOT_DIR
"""

import fcntl
import os
import shutil
import socket
import tempfile
import subprocess
import sys
import time

from PIL import Image

BRANNIX, VSRUN, SCRIPT, SHOTS = sys.argv[1:5]
os.makedirs(SHOTS, exist_ok=True)


def xdo(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.strip()


def wait_window(name, timeout=15):
    end = time.time() + timeout
    while time.time() < end:
        ids = xdo("search", "--name", name).split()
        if ids:
            return ids[0]
        time.sleep(0.2)
    raise AssertionError("no window %r" % name)


def key(window, *keys):
    xdo("windowfocus", "--sync", window)
    for k in keys:
        xdo("key", k)
        time.sleep(0.15)
    time.sleep(0.8)


def shot(name):
    path = os.path.join(SHOTS, name + ".png")
    subprocess.run(["import", "-window", "root", path], check=True)
    return Image.open(path).convert("RGB")


def until(name, predicate, timeout=10):
    """Screenshots until predicate(image) holds; the last one stays."""
    end = time.time() + timeout
    while True:
        image = shot(name)
        if predicate(image) or time.time() > end:
            return image
        time.sleep(0.3)


def lock_held(runtime):
    with open(os.path.join(runtime, "brannix.lock"), "rb") as f:
        try:
            fcntl.flock(f, fcntl.LOCK_SH | fcntl.LOCK_NB)
            return False
        except OSError:
            return True


RED, BLUE = (255, 0, 0), (0, 0, 255)


def rows_of(image, colour):
    """The screen rows that hold a wide run of the colour (a marked line)."""
    w, h = image.size
    px = image.load()
    return [y for y in range(h) if sum(1 for x in range(0, w, 4) if px[x, y] == colour) > 40]


def main():
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    runtime = tempfile.mkdtemp()
    manager = None
    if shutil.which("openbox"):
        manager = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)
    # Real windows on the X server, whatever the test environment says.
    env = dict(os.environ, BRANNIX_PORT=str(port), XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb")
    brannix = subprocess.Popen([BRANNIX], env=env)
    failures = []
    try:
        main_window = wait_window("Ostrel Debugger")
        if not lock_held(runtime):
            failures.append("the open window holds no lock file")
        host = subprocess.Popen([VSRUN, "--debug", "127.0.0.1:%d" % port, SCRIPT],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        # The debug window is a child of the frame: wait for its blue line.
        first = until("1_first_stop", lambda i: rows_of(i, BLUE), 15)
        blue_first = rows_of(first, BLUE)
        if not blue_first:
            failures.append("no blue stop line at the first stop")
        key(main_window, "F7")
        second = until("2_after_F7", lambda i: rows_of(i, BLUE) and rows_of(i, BLUE) != blue_first)
        blue_second = rows_of(second, BLUE)
        if not blue_second or min(blue_second) <= min(blue_first or [0]):
            failures.append("F7 did not move the blue line down: %r -> %r" % (blue_first[:1], blue_second[:1]))
        # A watch on i.
        key(main_window, "ctrl+F5")
        dialog = wait_window("Neue Überwachung")
        xdo("windowfocus", "--sync", dialog)
        xdo("type", "i")
        xdo("key", "Return")
        time.sleep(1)
        shot("3_watch_added")
        # Caret seven lines down (line 26, the call of Bump), then F5.
        key(main_window, *(["Down"] * 7), "F5")
        marked = until("4_breakpoint", lambda i: rows_of(i, RED))
        if not rows_of(marked, RED):
            failures.append("F5 marked no line red")
        key(main_window, "F9")  # runs to the breakpoint: blue over red
        at_break = until("5_at_breakpoint", lambda i: rows_of(i, BLUE) and not rows_of(i, RED))
        if not rows_of(at_break, BLUE) or rows_of(at_break, RED):
            failures.append("F9 did not stop at the breakpoint line")
        key(main_window, "F7", "F7")  # into Bump, back to the PrintLn line: i changed
        shot("6_watch_changed")
        key(main_window, "F9")
        end = until("7_after_run", lambda i: not rows_of(i, BLUE) and not rows_of(i, RED))
        if rows_of(end, BLUE):
            failures.append("a blue line is left after the run")
        out, err = host.communicate(timeout=15)
        if host.returncode != 0 or out != b"4\n":
            failures.append("host exit %d, output %r, %r" % (host.returncode, out, err))
        # Closing the window ends the program and frees the lock.
        key(main_window, "alt+d", "b")  # Datei, Beenden
        if brannix.wait(timeout=10) != 0:
            failures.append("Brannix ended with %d" % brannix.returncode)
        if lock_held(runtime):
            failures.append("the lock outlived the window")
    finally:
        if brannix.poll() is None:
            brannix.terminate()
            brannix.wait(timeout=10)
        if manager:
            manager.terminate()
            manager.wait(timeout=10)
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

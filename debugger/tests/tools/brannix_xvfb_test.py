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
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../platform/tests/tools"))
from xdesktop import BLUE, RED, Shots, rows_of, window_manager, xdo  # noqa: E402
import xdesktop  # noqa: E402

BRANNIX, VSRUN, SCRIPT, SHOTS = sys.argv[1:5]
shots = Shots(SHOTS)
shot, until = shots.shot, shots.until


def wait_window(name, timeout=15):
    return xdesktop.wait_window(name, timeout, first=True, visible=False)


def key(window, *keys):
    xdesktop.keys(window, *keys, pause=0.15, settle=0.8, clear=False)


def lock_held(runtime):
    with open(os.path.join(runtime, "brannix.lock"), "rb") as f:
        try:
            fcntl.flock(f, fcntl.LOCK_SH | fcntl.LOCK_NB)
            return False
        except OSError:
            return True


def walk():
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    runtime = tempfile.mkdtemp()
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
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


def main():
    with window_manager():
        return walk()


if __name__ == "__main__":
    sys.exit(main())

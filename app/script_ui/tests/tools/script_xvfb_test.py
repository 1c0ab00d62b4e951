#!/usr/bin/python3
"""The script commands of the real main program on an X server (xvfb-run),
driven with real keys and mouse clicks by xdotool:

1. "&Script ausführen..." runs a script: its message box appears and the
   file it writes is there.
2. A script with a compile error in line 12 opens the editor with line 12
   bold red and the caret's one-character selection on the error's column
   (the column vsrun reports for the same file); a click on the second
   message moves the mark down to its line.
3. New on the changed text asks "Script wurde geändert. Speichern?":
   Cancel keeps the file name, No empties it.
4. With "&Aktiv" on and no debugger running, a run starts brannix from the
   program's folder, which stops at the first line; F5 sets a breakpoint,
   F9 stops there and F9 ends the run. A second run with the debugger still
   open starts no second one.

    xvfb-run -a script_xvfb_test.py VINDRAL VSRUN SHOT_DIR

Exit 77 (skipped) when the debugger port 9101 is taken on this machine.
"""

import os
import re
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../platform/tests/tools"))
from xdesktop import BLUE, RED, Shots, geometry, keys, rows_of, typed, wait_gone, wait_window, windows, xdo  # noqa: E402

VINDRAL, VSRUN, SHOTS = sys.argv[1:4]
shots = Shots(SHOTS)
shot, until = shots.shot, shots.until
BRANNIX = os.path.join(os.path.dirname(VINDRAL), "brannix")


def points(image, colour, box=None):
    w, h = image.size
    x0, y0, x1, y1 = box or (0, 0, w, h)
    px = image.load()
    return [(x, y) for y in range(max(0, y0), min(h, y1)) for x in range(max(0, x0), min(w, x1)) if px[x, y] == colour]


def reddish(image, box):
    """The red text's pixels: its glyphs are antialiased, few are pure red."""
    x0, y0, x1, y1 = box
    px = image.load()
    return [(x, y) for y in range(y0, y1) for x in range(x0, x1)
            if px[x, y][0] > 150 and px[x, y][1] < 100 and px[x, y][2] < 100]


def brannix_processes():
    """The running processes of the debugger program beside the main program."""
    found = []
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                if os.path.realpath(os.readlink("/proc/%s/exe" % pid)) == os.path.realpath(BRANNIX):
                    found.append(int(pid))
            except OSError:
                pass
    return found


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def run_from_menu(main, script):
    keys(main, "alt+c", "s")
    dialog = wait_window("^Script laden$")
    typed(dialog, script)
    keys(dialog, "Return")


def main():
    probe = socket.socket()
    try:
        probe.bind(("127.0.0.1", 9101))
    except OSError:
        print("port 9101 is in use; skipped")
        return 77
    finally:
        probe.close()
    work = tempfile.mkdtemp()
    env = dict(os.environ, QT_QPA_PLATFORM="xcb")
    env.pop("BRANNIX_PORT", None)
    failures = []
    vindral = subprocess.Popen([VINDRAL], env=env, cwd=work)
    debugger_pid = None
    try:
        main_window = wait_window("^Der Vindral V")
        time.sleep(3.5)  # the splash goes after 3 seconds

        # 1. A script that shows a box and writes a file.
        done = os.path.join(work, "done.txt")
        hello = os.path.join(work, "hello.vis")
        write(hello, "procedure Main;\nbegin\n  SaveStringToFile('%s', 'gelaufen');\n"
                     "  ShowMessage('Hallo aus dem Skript');\nend;\n" % done)
        run_from_menu(main_window, hello)
        try:
            box = wait_window("^Der Vindral$", 10)
            shot("1_script_box")
            keys(box, "Return")
        except AssertionError:
            failures.append("the script's message box did not appear")
        if not os.path.exists(done) or open(done).read() != "gelaufen":
            failures.append("the script did not run")

        # 2. A compile error in line 12, another in line 15.
        lines = ["procedure Main;", "var", "  i: Integer;", "begin"]
        lines += ["  i := %d;" % n for n in range(5, 12)]
        lines += ["  i := i + {$NOSUCH} 1;", "  i := 13;", "  i := 14;", "  i := i +;", "end;"]
        broken = os.path.join(work, "broken.vis")
        write(broken, "\n".join(lines) + "\n")
        listed = subprocess.run([VSRUN, broken], capture_output=True, text=True).stderr
        found = re.search(r"\[line: 12, column: (\d+)\]", listed)
        if not found:
            failures.append("vsrun lists no error in line 12: %r" % listed)
        column = int(found.group(1)) if found else 0
        run_from_menu(main_window, broken)
        editor = wait_window("^Script Editor - \\[%s\\]$" % re.escape(broken))
        time.sleep(0.8)
        ex, ey, ew, eh = geometry(editor)
        box = (ex, ey, ex + ew, ey + eh - 100)
        image = shot("2_line_12_marked")
        red = reddish(image, box)
        if not red:
            failures.append("no red mark in the editor")
        else:
            top12 = min(y for _, y in red)
            xs = [x for x, _ in red if abs(_ - top12) < 25]
            band = [(x, y) for (x, y) in points(image, (48, 140, 198), box) if abs(y - top12) < 25]
            if not band:
                failures.append("no selected character on the marked line")
            else:
                # The red runs from the "i" of column 3 to the ";" of column
                # 23 in a fixed-width font.
                sel = min(x for x, _ in band)
                cell = (max(xs) - min(xs) + 1) / 21
                sel_column = 3 + round((sel - min(xs)) / cell)
                if sel_column != column:
                    failures.append("the caret is on column %d, the error on %d" % (sel_column, column))
            # The second message, one row below the selected first one.
            rows = sorted({y for _, y in points(image, (48, 140, 198), (ex, ey + eh - 100, ex + ew, ey + eh))})
            if not rows:
                failures.append("no selected message entry")
            else:
                height = rows[-1] - rows[0] + 1
                xdo("mousemove", str(ex + 60), str(rows[-1] + height // 2 + 2))
                xdo("click", "1")
                time.sleep(0.8)
                image = shot("3_line_15_marked")
                red = reddish(image, box)
                top15 = min(y for _, y in red) if red else 0
                if not red or top15 <= top12 + 2 * (height // 2):
                    failures.append("the click did not move the mark down (%d -> %d)" % (top12, top15))

        # 3. New after a change: Cancel keeps, No empties.
        xdo("mousemove", str(ex + ew // 2), str(ey + eh // 3))
        xdo("click", "1")
        typed(editor, "x")
        keys(editor, "ctrl+n")
        question = wait_window("^Bestätigen$", 5)
        shot("4_save_question")
        keys(question, "Escape")
        wait_gone("^Bestätigen$")
        if xdo("getwindowname", editor) != "Script Editor - [%s]" % broken:
            failures.append("Cancel changed the editor's name: %r" % xdo("getwindowname", editor))
        keys(editor, "ctrl+n")
        question = wait_window("^Bestätigen$", 5)
        keys(question, "alt+n")
        wait_gone("^Bestätigen$")
        if xdo("getwindowname", editor) != "Script Editor - []":
            failures.append("No did not start a new script: %r" % xdo("getwindowname", editor))
        if open(broken).read() != "\n".join(lines) + "\n":
            failures.append("the file changed without a save")

        # 4. The local debugger: started once, stops at a breakpoint.
        if not os.path.exists(BRANNIX):
            failures.append("no brannix beside the program")
        out = os.path.join(work, "debugged.txt")
        debugged = os.path.join(work, "debugged.vis")
        write(debugged, "procedure Main;\nvar i: Integer;\nbegin\n  i := 1;\n  i := i + 1;\n  i := i + 2;\n"
                        "  SaveStringToFile('%s', IntToStr(i));\nend;\n" % out)
        keys(main_window, "alt+c", "d", "a")  # Script Debugger, Aktiv
        run_from_menu(main_window, debugged)
        debugger = wait_window("^Ostrel Debugger", 20, first=True)
        debugger_pid = xdo("getwindowpid", debugger)
        first = until("5_first_stop", lambda i: rows_of(i, BLUE), 15)
        blue_first = rows_of(first, BLUE)
        if not blue_first:
            failures.append("no blue stop line at the first stop")
        # The first stop is the declaration in line 2; a click three lines
        # lower puts the caret on line 5, where F5 sets the breakpoint.
        if blue_first:
            height = len(blue_first)
            dx, dy, dw, dh = geometry(debugger)
            xdo("mousemove", str(dx + 80), str(blue_first[0] + 3 * height + height // 2))
            xdo("click", "1")
            time.sleep(0.5)
        keys(debugger, "F5")
        marked = until("6_breakpoint", lambda i: rows_of(i, RED))
        red_rows = rows_of(marked, RED)
        if not red_rows:
            failures.append("F5 marked no line red")
        keys(debugger, "F9")
        at_break = until("7_at_breakpoint", lambda i: rows_of(i, BLUE) and not rows_of(i, RED))
        blue_break = rows_of(at_break, BLUE)
        if not blue_break or rows_of(at_break, RED) or blue_break[0] != (red_rows or [-1])[0]:
            failures.append("F9 did not stop at the breakpoint line")
        keys(debugger, "F9")
        end = time.time() + 10
        while time.time() < end and not os.path.exists(out):
            time.sleep(0.2)
        if not os.path.exists(out) or open(out).read() != "4":
            failures.append("the debugged run did not finish")
        # Again, with the debugger open: no second one.
        os.remove(out)
        run_from_menu(main_window, debugged)
        until("8_second_run", lambda i: rows_of(i, BLUE), 15)
        if len(windows("^Ostrel Debugger")) != 1 or len(brannix_processes()) != 1:
            failures.append("a second debugger was started: %r" % brannix_processes())
        keys(debugger, "F9")
        end = time.time() + 10
        while time.time() < end and not os.path.exists(out):
            time.sleep(0.2)
        if not os.path.exists(out):
            failures.append("the second debugged run did not finish")
        keys(debugger, "alt+d", "b")  # Datei, Beenden
        wait_gone("^Ostrel Debugger")
        debugger_pid = None
    except AssertionError as e:
        failures.append(str(e))
        shot("failure")
    finally:
        if debugger_pid:
            try:
                os.kill(int(debugger_pid), 15)
            except (OSError, ValueError):
                pass
        vindral.terminate()
        try:
            vindral.wait(timeout=10)
        except subprocess.TimeoutExpired:
            vindral.kill()
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

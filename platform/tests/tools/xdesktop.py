"""Real windows on an X server (xvfb-run), driven the way a user drives
them: xdotool finds windows and sends keys, ImageMagick's import takes
screenshots of the whole screen, and a window manager (openbox, when
installed) frames the windows as on a desktop. The walks of the programs
under Xvfb share these steps."""

import contextlib
import os
import shutil
import subprocess
import time

from PIL import Image

RED, BLUE = (255, 0, 0), (0, 0, 255)


def xdo(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.strip()


def windows(name, visible=True):
    return xdo("search", *(["--onlyvisible"] if visible else []), "--name", name).split()


def wait_window(name, timeout=20, first=False, visible=True):
    """The newest window whose name matches (the oldest with first=True)."""
    end = time.time() + timeout
    while time.time() < end:
        ids = windows(name, visible)
        if ids:
            return ids[0] if first else ids[-1]
        time.sleep(0.2)
    raise AssertionError("no window %r" % name)


def wait_gone(name, timeout=10):
    end = time.time() + timeout
    while time.time() < end and windows(name):
        time.sleep(0.2)
    return not windows(name)


def keys(window, *names, pause=0.25, settle=0.6, clear=True):
    """Keys one by one to the focused window; settle gives the program time to
    repaint before the next screenshot."""
    xdo("windowfocus", "--sync", window)
    for k in names:
        xdo("key", *(["--clearmodifiers"] if clear else []), k)
        time.sleep(pause)
    time.sleep(settle)


def typed(window, text):
    xdo("windowfocus", "--sync", window)
    xdo("type", "--delay", "20", text)
    time.sleep(0.3)


def geometry(window):
    out = xdo("getwindowgeometry", "--shell", window)
    g = dict(line.split("=") for line in out.splitlines() if "=" in line)
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


class Shots:
    """Screenshots of the whole screen into one folder, kept for looking at."""

    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)

    def shot(self, name):
        path = os.path.join(self.folder, name + ".png")
        subprocess.run(["import", "-window", "root", path], check=True)
        return Image.open(path).convert("RGB")

    def until(self, name, predicate, timeout=10):
        """Screenshots until predicate(image) holds; the last one stays."""
        end = time.time() + timeout
        while True:
            image = self.shot(name)
            if predicate(image) or time.time() > end:
                return image
            time.sleep(0.3)


def rows_of(image, colour, wide=40):
    """The screen rows that hold a wide run of the colour (a marked line)."""
    w, h = image.size
    px = image.load()
    return [y for y in range(h) if sum(1 for x in range(0, w, 4) if px[x, y] == colour) > wide]


@contextlib.contextmanager
def window_manager():
    manager = None
    if shutil.which("openbox"):
        manager = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)
    try:
        yield manager
    finally:
        if manager:
            manager.terminate()
            manager.wait(timeout=10)

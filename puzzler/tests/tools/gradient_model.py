#!/usr/bin/python3
"""Independent model of the gradient panel's backgrounds.

Usage: gradient_model.py FOLDER
FOLDER holds <effect>.ppm (binary P6) as the panel painted them at 200 x 100
with ColorStart, ColorEnd from colours.txt; prints the largest difference per
effect and exits 1 when one exceeds 1.
"""
import sys
import numpy as np

EFFECTS = ["bdFlat", "bdStretchImage", "bdTileImage", "bdUp", "bdDown", "bdLeft",
           "bdRight", "bdHorzIn", "bdHorzOut", "bdVertIn", "bdVertOut"]


def read_ppm(path):
    data = open(path, "rb").read()
    parts = data.split(b"\n", 3)
    w, h = map(int, parts[1].split())
    return np.frombuffer(parts[3], dtype=np.uint8).reshape(h, w, 3).astype(int)


def rgb(tcolor):  # $00BBGGRR
    return np.array([tcolor & 0xFF, (tcolor >> 8) & 0xFF, (tcolor >> 16) & 0xFF], dtype=float)


def ramp(a, b):
    i = np.arange(100, dtype=float)[:, None]
    return np.trunc(a[None, :] + (b - a)[None, :] * i / 100.0).astype(int)


def bands(extent):
    edges = np.round(np.arange(101) * extent / 100.0).astype(int)  # numpy rounds half to even
    index = np.zeros(extent, dtype=int)
    for band in range(100):
        index[edges[band]:edges[band + 1]] = band
    return index


def default_bitmap():
    pic = np.full((50, 50, 3), 255, dtype=int)
    pic[0, :] = pic[-1, :] = pic[:, 0] = pic[:, -1] = 0
    return pic


def model(effect, w, h, start, end, face):
    img = np.zeros((h, w, 3), dtype=int) + face.astype(int)
    if effect == "bdFlat":
        img[:, :] = start.astype(int)
        return img
    pic = default_bitmap()
    if effect == "bdStretchImage":
        dw, dh = w - 1, h - 1  # the far corner of the stretch rectangle is exclusive
        ys = (np.arange(dh) * 50) // dh
        xs = (np.arange(dw) * 50) // dw
        img[:dh, :dw] = pic[ys][:, xs]
        return img
    if effect == "bdTileImage":
        for y in range(h):
            for x in range(w):
                img[y, x] = pic[y % 50, x % 50]
        return img
    reverse = effect in ("bdDown", "bdRight", "bdHorzOut", "bdVertOut")
    r = ramp(end, start) if reverse else ramp(start, end)
    horizontal = effect in ("bdUp", "bdDown", "bdHorzIn", "bdHorzOut")
    mirrored = effect in ("bdHorzIn", "bdHorzOut", "bdVertIn", "bdVertOut")
    entry = np.arange(100)
    if mirrored:
        entry = np.where(entry < 50, 2 * entry + 1, 198 - 2 * entry)
    if horizontal:
        img[:, :] = r[entry[bands(h)]][:, None, :]
    else:
        img[:, :] = r[entry[bands(w)]][None, :, :]
    return img


def main():
    folder = sys.argv[1]
    start, end, face = (rgb(int(v, 16)) for v in open(folder + "/colours.txt").read().split())
    worst = 0
    for effect in EFFECTS:
        ours = read_ppm(f"{folder}/{effect}.ppm")
        h, w, _ = ours.shape
        diff = int(np.abs(ours - model(effect, w, h, start, end, face)).max())
        print(f"{effect} {diff}")
        worst = max(worst, diff)
    return 0 if worst <= 1 else 1


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Draws the 16 transition shapes with Pillow, from their point tables and box
rules, as 8-bit masks (PGM) for the shape test to compare with our regions.

  pillow_shapes.py OUT_DIR FRAME_W FRAME_H X Y WIDTH HEIGHT

writes OUT_DIR/shape_<n>.pgm for n = 0..15. Exit 77 when Pillow is missing.
"""
import math
import os
import sys

try:
    from PIL import Image, ImageDraw
except ImportError:
    sys.exit(77)

STAR5 = [(0.5, 0), (0.62, 0.36), (1, 0.36), (0.7, 0.59), (0.81, 0.95), (0.5, 0.73), (0.19, 0.95),
         (0.31, 0.59), (0, 0.36), (0.39, 0.36), (0.5, 0)]
STAR6 = [(0.5, 0), (0.625, 0.25), (0.9, 0.25), (0.75, 0.5), (0.9, 0.75), (0.625, 0.75), (0.5, 1),
         (0.375, 0.75), (0.1, 0.75), (0.25, 0.5), (0.1, 0.25), (0.375, 0.25), (0.5, 0)]
DIAGONAL_ARROW = [(0, 0), (0.4, 0), (0.3, 0.1), (1, 0.8), (0.8, 1), (0.1, 0.3), (0, 0.4), (0, 0)]
FLETCHED_ARROW = [(0.85, 1), (0.8, 0.95), (0.8, 0.85), (0.775, 0.825), (0.775, 0.925), (0.725, 0.875),
                  (0.725, 0.775), (0.7, 0.75), (0.7, 0.85), (0.65, 0.8), (0.65, 0.7), (0.15, 0.2),
                  (0.15, 0.3), (0, 0.15), (0, 0), (0.15, 0), (0.3, 0.15), (0.2, 0.15), (0.7, 0.65),
                  (0.8, 0.65), (0.85, 0.7), (0.75, 0.7), (0.775, 0.725), (0.875, 0.725), (0.925, 0.775),
                  (0.825, 0.775), (0.85, 0.8), (0.95, 0.8), (1, 0.85), (0.85, 0.85), (0.85, 1)]
LIGHTNING = [(1, 0.19), (0.61, 0.01), (0.41, 0.29), (0.49, 0.31), (0.23, 0.55), (0.33, 0.6), (0, 1),
             (0.51, 0.69), (0.46, 0.65), (0.78, 0.45), (0.66, 0.39), (1, 0.19)]
EXPLOSION = [(0.33, 0), (0.5, 0.26), (0.62, 0.11), (0.67, 0.28), (0.99, 0.1), (0.78, 0.35), (1, 0.39),
             (0.84, 0.54), (0.99, 0.66), (0.75, 0.64), (0.78, 0.81), (0.65, 0.71), (0.61, 1), (0.51, 0.69),
             (0.38, 0.89), (0.35, 0.66), (0.17, 0.83), (0.22, 0.59), (0, 0.61), (0.19, 0.48), (0.04, 0.37),
             (0.22, 0.34), (0.16, 0.2), (0.35, 0.25), (0.33, 0.01)]


def square(x, y, w, h):
    side = min(w, h)
    return x + (w - side) // 2, y + (h - side) // 2, side, side


def table(points, x, y, w, h, flip_x=False, flip_y=False):
    # Python's round() rounds halves to even, as the drawing code does.
    return [(x + round((w - 1) * (1 - px if flip_x else px)), y + round((h - 1) * (1 - py if flip_y else py)))
            for px, py in points]


def draw(shape, draw_, x, y, w, h):
    def polygon(points):
        draw_.polygon(points, fill=255)

    def rect(l, t, r, b):  # right and bottom exclusive
        if r > l and b > t:
            draw_.rectangle([l, t, r - 1, b - 1], fill=255)

    if shape in (0, 1):
        x, y, w, h = square(x, y, w, h)
        polygon(table(STAR5 if shape == 0 else STAR6, x, y, w, h))
    elif 2 <= shape <= 5:
        o = shape - 2
        x, y, w, h = square(x, y, w, h)
        polygon(table(DIAGONAL_ARROW, x, y, w, h, o in (1, 3), o in (2, 3)))
    elif shape in (6, 7):
        if h < w:
            x += (w - h) // 2
            w = h
        polygon(table(LIGHTNING, x, y, w, h, shape == 7))
    elif shape in (8, 9):
        polygon(table(EXPLOSION, x, y, w, h, shape == 9, shape == 9))
    elif shape == 10:
        d = round(h * 0.75)
        if w > d:
            x += (w - d) // 2
            w = d
        g = min(round(h * 0.22), round(w * 0.2))
        xb = x + (w - g) // 2
        yb = y + round((h - g) * 0.33)
        rect(xb, y, xb + g, y + h)
        rect(x, yb, x + w, yb + g)
    elif 11 <= shape <= 14:
        o = shape - 11
        x, y, w, h = square(x, y, w, h)
        polygon(table(FLETCHED_ARROW, x, y, w, h, o in (1, 3), o in (2, 3)))
    elif shape == 15:
        x, y, m, _ = square(x, y, w, h)
        r2, q = m // 2, m // 4
        d = r2 + 2
        r = d // 2

        def on_circle(cx, cy, radius, angle):
            a = (angle - 90) * math.pi / 180
            return round(math.cos(a) * radius + cx), round(radius * math.sin(a) + cy)

        p1 = on_circle(q, q, r - 1, 233.14)
        p2 = on_circle(m - q, q, r - 1, 126.86)
        draw_.ellipse([x, y, x + d - 1, y + d - 1], fill=255)
        draw_.ellipse([x + m - d, y, x + m - 1, y + d - 1], fill=255)
        polygon([(x + p1[0], y + p1[1]), (x + p2[0], y + p2[1]), (x + r2, y + m)])
        rect(x + r, y + r, x + m - r, y + d)


def main():
    out, fw, fh, x, y, w, h = sys.argv[1], *map(int, sys.argv[2:8])
    os.makedirs(out, exist_ok=True)
    for shape in range(16):
        image = Image.new("L", (fw, fh), 0)
        draw(shape, ImageDraw.Draw(image), x, y, w, h)
        image.save(os.path.join(out, "shape_%d.pgm" % shape))


if __name__ == "__main__":
    main()

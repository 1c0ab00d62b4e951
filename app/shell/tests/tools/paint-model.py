#!/usr/bin/python3
"""The dab rule as a small numpy model: recomputes every stroke that
PaintStrokes recorded (events.txt) over its fixture and compares the result
with the layer the program painted. Exact for the channel methods; the
four HSL methods may differ by one step of rounding.
   paint-model.py <folder with fixture.png, layer.png, events.txt>"""
import sys

import numpy as np
from PIL import Image

folder = sys.argv[1]
fixture = np.asarray(Image.open(f"{folder}/fixture.png").convert("RGB")).astype(np.int32)
layer = np.asarray(Image.open(f"{folder}/layer.png").convert("RGB")).astype(np.int32)
H, W, _ = fixture.shape


def muldiv(a, b, c):
    return (a * b + c // 2) // c


def ellipse(t, x1, y1, x2, y2, grey):
    rx, ry = x2 - x1, y2 - y1
    ys, xs = np.mgrid[0:t.shape[0], 0:t.shape[1]]
    dx, dy = 2 * xs + 1 - (x1 + x2), 2 * ys + 1 - (y1 + y2)
    inside = (xs >= x1) & (xs < x2) & (ys >= y1) & (ys < y2) & (dx * dx * ry * ry + dy * dy * rx * rx <= rx * rx * ry * ry)
    t[inside] = grey


def tip(size, shape, density):
    s, t = size, size + 2
    m = np.zeros((t, t), np.int32)
    soft = shape >= 2
    if s > 2 and shape % 2 == 1:
        ring = False
        if soft:
            ellipse(m, 0, 0, t, t, density // 4)
            if s >= 10:
                ellipse(m, 1, 1, s + 1, s + 1, muldiv(density, 3, 5))
                ring = True
        if ring:
            ellipse(m, 2, 2, s, s, density)
        else:
            ellipse(m, 1, 1, s + 1, s + 1, density)
    else:
        m[1:s + 1, 1:s + 1] = density
        if soft:
            m[0, :] = m[-1, :] = m[:, 0] = m[:, -1] = density // 4
            if s > 9:
                g = muldiv(density, 3, 5)
                m[1, 1:s + 1] = m[s, 1:s + 1] = m[1:s + 1, 1] = m[1:s + 1, s] = g
    return m


def rgb_to_hsl(c):
    r, g, b = (c[..., 2] / 255.0, c[..., 1] / 255.0, c[..., 0] / 255.0)
    mx, mn = np.maximum(r, np.maximum(g, b)), np.minimum(r, np.minimum(g, b))
    l = (mx + mn) / 2
    d = mx - mn
    grey = mx == mn
    dd = np.where(grey, 1, d)
    s = np.where(l > 0.5, d / np.where(grey, 1, 2 - mx - mn), d / np.where(grey, 1, mx + mn))
    h = np.where(mx == r, (g - b) / dd + np.where(g < b, 6, 0), np.where(mx == g, (b - r) / dd + 2, (r - g) / dd + 4))
    h = h / 6
    h = np.where(h < 0, h + 1, h)
    h = np.where(h >= 1, h - 1, h)
    return np.where(grey, 0, h), np.where(grey, 0, s), l


def hue_channel(p, q, t):
    t = np.where(t < 0, t + 1, t)
    t = np.where(t > 1, t - 1, t)
    return np.where(t < 1 / 6, p + (q - p) * 6 * t,
                    np.where(t < 0.5, q, np.where(t < 2 / 3, p + (q - p) * (2 / 3 - t) * 6, p)))


def to_byte(v):
    return np.clip(np.rint(v * 255), 0, 255).astype(np.int32)


def hsl_to_rgb(h, s, l):
    h = np.where(h < 0, h + 1, h)
    h = np.where(h > 1, h - 1, h)
    s, l = np.clip(s, 0, 1), np.clip(l, 0, 1)
    q = np.where(l < 0.5, l * (1 + s), l + s - l * s)
    p = 2 * l - q
    r, g, b = hue_channel(p, q, h + 1 / 3), hue_channel(p, q, h), hue_channel(p, q, h - 1 / 3)
    grey = s == 0
    out = np.stack([to_byte(np.where(grey, l, b)), to_byte(np.where(grey, l, g)), to_byte(np.where(grey, l, r))], -1)
    return out


def blend(method, B, P):
    """B: (..., 3) blue, green, red; P: the paint colour as (3,)."""
    if method <= 10:
        P = np.broadcast_to(P, B.shape)
        return {
            0: lambda: P.copy(),
            1: lambda: np.minimum(B, P),
            2: lambda: (B * P + 255) >> 8,
            3: lambda: np.maximum(B, P),
            4: lambda: 255 - (((255 - B) * (255 - P) + 255) >> 8),
            5: lambda: np.abs(B - P),
            6: lambda: B + P - ((B * P) >> 7),
            7: lambda: 255 - np.abs(255 - B - P),
            8: lambda: np.where(B < 128, (B * P) >> 7, 255 - (((255 - B) * (255 - P)) >> 7)),
            9: lambda: np.where(P < 128, (B * P) >> 7, 255 - (((255 - B) * (255 - P)) >> 7)),
            10: lambda: (lambda m, s: m + (((s - m) * B + 255) >> 8))((B * P + 255) >> 8,
                                                                      255 - (((255 - B) * (255 - P) + 255) >> 8)),
        }[method]()
    hb, sb, lb = rgb_to_hsl(B)
    hp, sp, lp = rgb_to_hsl(P.reshape(1, 3))
    hp, sp, lp = hp[0], sp[0], lp[0]
    return {11: lambda: hsl_to_rgb(hp + 0 * hb, sb, lb), 12: lambda: hsl_to_rgb(hb, sp + 0 * sb, lb),
            13: lambda: hsl_to_rgb(hp + 0 * hb, sp + 0 * sb, lb), 14: lambda: hsl_to_rgb(hb, sb, lp + 0 * lb)}[method]()


# The image as blue, green, red like the program's rows.
img = fixture[..., ::-1].copy()
stroke = np.zeros_like(img)
cov = np.zeros((H, W), np.int32)
state = None
strokes = []


def dab(x, y):
    t = state["tip"]
    T = t.shape[0]
    left, top = x - T // 2, y - T // 2
    x0, y0, x1, y1 = max(0, left), max(0, top), min(W, left + T), min(H, top + T)
    if x0 >= x1 or y0 >= y1:
        return
    c = t[y0 - top:y1 - top, x0 - left:x1 - left]
    cv = cov[y0:y1, x0:x1]
    go = (c > 0) & (cv < c)
    fresh = go & (cv == 0)
    sb = stroke[y0:y1, x0:x1]
    sb[fresh] = img[y0:y1, x0:x1][fresh]
    B = sb
    R = blend(state["method"], B, state["paint"])
    c3 = c[..., None]
    R = np.where(c3 < 255, (c3 * R + (255 - c3) * B + 255) >> 8, R)
    R = np.clip(R, 0, 255)
    region = img[y0:y1, x0:x1]
    for ch, on in enumerate(state["channels"]):
        if on:
            region[..., ch][go] = R[..., ch][go]
    cv[go] = c[go]


def line(x1, y1, x2, y2):
    dx, dy = x2 - x1, y2 - y1
    n = max(abs(dx), abs(dy), 1)
    for i in range(n):
        # Truncation toward zero, as C++ divides.
        dab(x1 + int(dx * i / n), y1 + int(dy * i / n))


last = None
for raw in open(f"{folder}/events.txt"):
    f = raw.split()
    if f[0] == "D":
        x, y, tool, width, peak, density, method, color, rgb = (int(v) for v in f[1:9]) + (f[9],) if False else (
            int(f[1]), int(f[2]), int(f[3]), int(f[4]), int(f[5]), int(f[6]), int(f[7]), int(f[8]), f[9])
        paint = np.array([(color >> 16) & 255, (color >> 8) & 255, color & 255], np.int32)
        # Channel buttons R, G, B as the program writes blue, green, red.
        state = {"tip": tip(width, peak, density), "method": method, "paint": paint,
                 "channels": (rgb[2] == "1", rgb[1] == "1", rgb[0] == "1")}
        cov[:] = 0
        strokes.append((method, y))
        dab(x, y)
        last = (x, y)
    elif f[0] == "M" and state is not None:
        x, y = int(f[1]), int(f[2])
        line(last[0], last[1], x, y)
        last = (x, y)
    elif f[0] == "U":
        state = None

model = img[..., ::-1]
diff = np.abs(model - layer)
failed = False
names = ["Normal", "Abdunkeln", "Multiplizieren", "Aufhellen", "Neg. multiplizier.", "Differenz", "Ausschluss",
         "Negativ", "Überlagern", "Hartes Licht", "Weiches Licht", "Farbton", "Sättigung", "Farbe", "Luminanz"]
for i, (method, y) in enumerate(strokes):
    band = diff[max(0, y - 14):min(H, y + 22)]
    worst = int(band.max())
    allowed = 1 if method >= 11 else 0
    changed = int((np.abs(layer - fixture)[max(0, y - 14):min(H, y + 22)].sum(-1) > 0).sum())
    print(f"stroke {i + 1:2} {names[method]:20} y {y:3}: {changed:5} pixels changed, largest difference {worst}")
    failed |= worst > allowed or changed == 0
print("overall largest difference", int(diff.max()), "pixels over 1:", int((diff > 1).sum()))
failed |= int((diff > 1).sum()) > 0
sys.exit(1 if failed else 0)

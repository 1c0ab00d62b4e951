#!/usr/bin/python3
"""Writes the expected results of every pixel-format conversion pair for
PixelFormatConversionTest.cpp, computed here from the conversion rules
themselves (not from the C++ code): a two-pixel source per format (a colour,
then black) converted into every other format, as the bytes of both pixels.

    /usr/bin/python3 conversion_table.py > ../ConversionTable.inc
"""
import math
import struct

FORMATS = ['px1g', 'px8p', 'px8g', 'px16g', 'px24RGB', 'px32f', 'pxCMYK', 'pxRGB48', 'pxCIELab', 'px32RGB']
WR, WG, WB = 21, 71, 8


def gray(r, g, b):
    return (r * WR + g * WG + b * WB) // 100


def lab(r, g, b):
    def lin(v):
        v /= 255.0
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    R, G, B = lin(r), lin(g), lin(b)
    X = (0.412453 * R + 0.35758 * G + 0.180423 * B) / 0.95047
    Y = 0.212671 * R + 0.71516 * G + 0.072169 * B
    Z = (0.019334 * R + 0.119193 * G + 0.950227 * B) / 1.088883
    f = lambda t: t ** (1 / 3) if t > 0.008856 else 7.787 * t + 16 / 116
    L = 116 * f(Y) - 16 if Y > 0.008856 else 903.3 * Y
    clamp = lambda v, lo, hi: max(lo, min(hi, v))
    rnd = lambda v: int(math.floor(v + 0.5)) if v >= 0 else -int(math.floor(-v + 0.5))
    return (clamp(rnd(L * 2.55), 0, 255), clamp(rnd((f(X) - f(Y)) * 500), -128, 127),
            clamp(rnd((f(Y) - f(Z)) * 200), -128, 127))


def lab_to_rgb(l, a, b):
    L = l * 100.0 / 255
    fy = (L + 16) / 116
    fx, fz = fy + a / 500.0, fy - b / 200.0
    inv = lambda f: f ** 3 if f ** 3 > 0.008856 else (f - 16 / 116) / 7.787
    X, Y, Z = inv(fx) * 0.95047, inv(fy), inv(fz) * 1.08883
    R = 3.2406 * X - 1.5372 * Y - 0.4986 * Z
    G = -0.9689 * X + 1.8758 * Y + 0.0415 * Z
    B = 0.0557 * X - 0.2040 * Y + 1.0570 * Z
    def ch(v):
        v = max(0.0, v)
        v = 12.92 * v if v <= 0.0031308 else 1.055 * v ** (1 / 2.4) - 0.055
        return max(0, min(255, int(math.floor(v * 255 + 0.5))))
    return ch(R), ch(G), ch(B)


def cmyk(r, g, b):
    k = max(r, g, b, 1)
    return (r * 255 // k, g * 255 // k, b * 255 // k, k)


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


# Sources: per format the stored values of the two pixels, and the colour
# each reads as on the way through px24RGB.
COLOR = (200, 100, 50)
LAB = lab(*COLOR)
SOURCES = {
    'px1g': ([1, 0], [(255, 255, 255), (0, 0, 0)]),
    'px8p': ([7, 0], [COLOR, (0, 0, 0)]),
    'px8g': ([150, 0], [(150,) * 3, (0,) * 3]),
    'px16g': ([40000, 0], [(156,) * 3, (0,) * 3]),
    'px24RGB': ([COLOR, (0, 0, 0)], [COLOR, (0, 0, 0)]),
    'px32f': ([f32(0.6), 0.0], [(int(f32(0.6) * 255),) * 3, (0,) * 3]),
    'pxCMYK': ([(200, 100, 50, 255), (255, 255, 255, 0)], [COLOR, (0, 0, 0)]),
    'pxRGB48': ([(51400, 25700, 12850), (0, 0, 0)], [COLOR, (0, 0, 0)]),
    'pxCIELab': ([LAB, (0, 0, 0)], [lab_to_rgb(*LAB), lab_to_rgb(0, 0, 0)]),
    'px32RGB': ([(200, 100, 50, 255), (0, 0, 0, 255)], [COLOR, (0, 0, 0)]),
}
PALETTE8P = {7: COLOR, 0: (0, 0, 0)}


def encode(fmt, v):
    """Bytes of one pixel of format fmt holding v (px1g handled apart)."""
    if fmt in ('px8p', 'px8g'):
        return bytes([v & 0xFF])
    if fmt == 'px16g':
        return struct.pack('<H', v & 0xFFFF)
    if fmt == 'px24RGB':
        r, g, b = v
        return bytes([b, g, r])
    if fmt == 'px32f':
        return struct.pack('<f', v)
    if fmt == 'pxCMYK':
        return bytes(v)
    if fmt == 'pxRGB48':
        return struct.pack('<HHH', *[x & 0xFFFF for x in v])
    if fmt == 'pxCIELab':
        return bytes([v[0], v[1] & 0xFF, v[2] & 0xFF])
    if fmt == 'px32RGB':
        r, g, b = v
        return bytes([b, g, r, 255])
    raise ValueError(fmt)


def from_rgb(d, rgb, index):
    """The rule for px24RGB to d."""
    r, g, b = rgb
    return {
        'px8p': index,  # the quantiser's exact colours: the colour first, black second
        'px8g': gray(r, g, b),
        'px16g': (r * 54484 + g * 183241 + b * 19275) // 1000,
        'px24RGB': rgb,
        'px32f': (r * 0.2126 + g * 0.7152 + b * 0.0722) / 255,
        'pxCMYK': cmyk(r, g, b),
        'pxRGB48': (r * 257, g * 257, b * 257),
        'pxCIELab': lab(r, g, b),
        'px32RGB': rgb,
    }[d]


def direct(s, d, v, i):
    """The direct rule of s to d for stored value v of pixel i, or None when
    the conversion goes through px24RGB."""
    if s == 'px1g':
        on = v == 1
        return {'px8p': 1 if on else 0, 'px8g': 255 if on else 0, 'px16g': 65535 if on else 0,
                'px24RGB': (255,) * 3 if on else (0,) * 3, 'px32f': 1.0 if on else 0.0,
                'pxRGB48': (65535,) * 3 if on else (0,) * 3, 'px32RGB': (255,) * 3 if on else (0,) * 3}.get(d)
    if s == 'px8p':
        r, g, b = PALETTE8P[v]
        return {'px8g': gray(r, g, b), 'px16g': (r * 54484 + g * 183241 + b * 19275) // 1000,
                'px24RGB': (r, g, b), 'px32f': (r * 0.2126 + g * 0.7152 + b * 0.0722) / 255,
                'pxRGB48': (r * 257, g * 257, b * 257), 'px32RGB': (r, g, b)}.get(d)
    if s == 'px8g':
        return {'px8p': v, 'px16g': v * 257, 'px24RGB': (v,) * 3, 'px32f': v / 255,
                'pxRGB48': (v * 257,) * 3, 'px32RGB': (v,) * 3}.get(d)
    if s == 'px16g':
        return {'px8p': v // 256, 'px8g': v // 256, 'px24RGB': (v // 256,) * 3, 'px32f': v / 65535,
                'pxRGB48': (v,) * 3, 'px32RGB': (v // 256,) * 3}.get(d)
    if s == 'px24RGB':
        return from_rgb(d, v, i)
    if s == 'px32f':
        t8, t16 = int(v * 255), int(v * 65535)
        return {'px8p': t8, 'px8g': t8, 'px16g': t16, 'px24RGB': (t8,) * 3, 'pxRGB48': (t16,) * 3,
                'px32RGB': (t8,) * 3}.get(d)
    if s == 'pxRGB48':
        R, G, B = v
        return {'px8g': gray(R // 256, G // 256, B // 256), 'px16g': (R * 212 + G * 713 + B * 75) // 1000,
                'px24RGB': (R >> 8, G >> 8, B >> 8),
                'px32f': (R * 0.2126 / 256 + G * 0.7152 / 256 + B * 0.0722 / 256) / 255,
                'px32RGB': (R >> 8, G >> 8, B >> 8)}.get(d)
    if s == 'pxCMYK':
        c, m, y, k = v
        rgb = (c * k // 255, m * k // 255, y * k // 255)
        return {'px24RGB': rgb, 'px32RGB': rgb}.get(d)
    if s == 'pxCIELab':
        return {'px24RGB': lab_to_rgb(*v), 'px32RGB': lab_to_rgb(*v)}.get(d)
    if s == 'px32RGB':
        return {'px24RGB': v[:3]}.get(d)
    return None


def main():
    print('// Generated by tools/conversion_table.py: source format, destination format,')
    print('// the bytes of pixel 0 and of pixel 1 after the conversion.')
    print('// clang-format off')
    for s in FORMATS:
        stored, colours = SOURCES[s]
        for d in FORMATS:
            if d == s:
                continue
            if d == 'px1g':
                # Threshold at the gray of the mean colour: the colour is
                # brighter, black is not.
                print('{%s, %s, "80", ""},' % (s, d))
                continue
            out = []
            for i in range(2):
                v = direct(s, d, stored[i], i)
                if v is None:
                    v = from_rgb(d, colours[i], i)
                out.append(encode(d, v).hex())
            print('{%s, %s, "%s", "%s"},' % (s, d, out[0], out[1]))


main()

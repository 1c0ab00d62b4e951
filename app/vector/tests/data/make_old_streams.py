#!/usr/bin/python3
"""Writes object streams of the older versions '1', '6', '8', '>', 'A' and 'J'
into this folder (oldstream_<code>.iev, <code> the version's byte in hex),
laid out field by field from the version rules of the object file format, so
the reader is checked against a second, independent writer.

    /usr/bin/python3 make_old_streams.py [folder]
"""

import os
import struct
import sys
import zlib

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))


def i32(v):
    return struct.pack("<i", v)


def u8(v):
    return struct.pack("<B", v)


def f64(v):
    return struct.pack("<d", v)


def text(s):
    b = s.encode("cp1252")
    return i32(len(b)) + b


def logfont(height, face):
    f = face.encode("cp1252")[:31]
    return struct.pack("<iiiiiBBBBBBBB", height, 0, 0, 0, 700, 1, 0, 0, 0, 0, 0, 0, 0) + f + bytes(32 - len(f))


def png(w, h, rgb):
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + bytes(rgb) * w for _ in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def bmp(w, h, bgr):
    row = bytes(bgr) * w
    row += bytes((4 - len(row) % 4) % 4)
    pixels = row * h
    size = 14 + 40 + len(pixels)
    return (b"BM" + struct.pack("<IHHI", size, 0, 0, 54) +
            struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0) + pixels)


def common(v, o):
    """The fields every record has, up to the user data."""
    b = b""
    if v >= "<":
        b += i32(o.get("handle", 0))
    b += b"".join(i32(c) for c in o["rect"]) + u8(o["kind"])
    if v >= "M":
        b += u8(0)
    if v == "R":
        b += u8(0)
    if v >= "=":
        b += u8(1) + f64(4.5) + i32(3) + i32(4)
        if v >= "O":
            b += i32(50) + bytes([1, 2, 3])
    b += text(o.get("name", "")) + i32(o.get("tag", 0))
    b += i32(o.get("pen", 0x0000FF)) + u8(0) + i32(o.get("width", 2)) + i32(0x00FF00) + u8(0) + u8(15)
    if v >= "=":
        b += i32(o.get("transparency", 200))
    if v >= "@":
        b += u8(o.get("imagebg", 0))
    if v >= "Q":
        b += u8(0)
    if v >= "I":
        data = o.get("userdata", b"")
        b += i32(len(data)) + data
    return b


def record(v, o):
    k = o["kind"]
    b = common(v, o)
    if k == 1:
        b += u8(1) + u8(2) + i32(11) + i32(22)
    if k == 5:
        b += i32(o.get("bitmap", 0))
        if v >= "B":
            b += u8(1)
        if v >= "F":
            b += text("Bild")
    if k == 6:
        if v >= "4":
            b += u8(2)
        if v >= "9":
            b += u8(1)
        b += text(o.get("text", "Größe")) + u8(1) + logfont(-20, "Liberation Sans")
        if v >= "?":
            curve = o.get("curve", [])
            b += i32(len(curve))
            if curve:
                b += b"".join(f64(x) + f64(y) for x, y in curve) + i32(450)
    if k == 10:
        t = o.get("text", "ab")
        b += text(t) + u8(0)
        if v >= "C":
            b += u8(1)
        b += b"".join(i32(0) for _ in t)
        b += i32(1) + bytes(280)
        b += u8(1) + u8(0) + i32(3) + i32(0x123456) + u8(0) + u8(3) + i32(0)
        if v >= "I":
            b += u8(1) + i32(0)
            if v >= "B":
                b += u8(0)
        if v >= "H":
            b += f64(10) + f64(5) + f64(10) + f64(5)
        if v >= "L":
            b += u8(1)
    if v >= "J":
        b += u8(0)
    if k == 7 and v >= "5":
        b += u8(4) + u8(1)
        if v >= "A":
            b += u8(o.get("rulerfont", 0))
            if o.get("rulerfont", 0):
                b += logfont(-30, "Ruler Face")
    if k == 8 and v >= "8":
        pts = [(0, 0), (10, 5), (20, 0)]
        b += i32(len(pts)) + b"".join(i32(x) + i32(y) for x, y in pts) + i32(0) + i32(0) + i32(20) + i32(5)
        if v >= ";":
            b += u8(1)
    if k == 9:
        if v >= ":":
            b += i32(0) + i32(0) + i32(10) + i32(0) + i32(10) + i32(10)
        if v >= "K":
            b += u8(0)
    return b


def stream(v, pictures, objects):
    head = b"IEV" + v.encode()
    body = (i32(3) if v == "1" else f64(2.5)) + i32(len(pictures))
    for count, pic in pictures:
        body += i32(count)
        if count > 0:
            body += pic
            if "7" <= v <= "<":
                # alpha rows from the last row to the first, 4 bytes a row (width 2 padded)
                alpha = zlib.compress(bytes([255, 128, 0, 0]) + bytes([0, 64, 0, 0]))
                body += i32(len(alpha)) + alpha
    recs = i32(len(objects)) + b"".join(record(v, o) for o in objects)
    data = head + i32(0) + body + zlib.compress(recs)
    return data[:4] + i32(len(data)) + data[8:]


def main():
    box = {"kind": 2, "rect": [30, 40, 10, 20], "name": "Kasten", "tag": 7}
    line = {"kind": 1, "rect": [5, 6, 1, 2]}
    bitmap = {"kind": 5, "rect": [0, 0, 9, 9]}
    txt = {"kind": 6, "rect": [0, 0, 99, 19]}
    ruler = {"kind": 7, "rect": [0, 0, 100, 0]}
    poly = {"kind": 8, "rect": [0, 0, 40, 10]}
    angle = {"kind": 9, "rect": [0, 0, 20, 20]}
    memo = {"kind": 10, "rect": [0, 0, 199, 99], "userdata": b"\x01\x02\x03"}
    cases = {
        "1": ([(1, bmp(2, 2, [10, 20, 30]))], [box, line, bitmap, txt, ruler, poly, angle]),
        "6": ([(1, png(2, 2, [30, 20, 10]))], [bitmap, txt, ruler, poly]),
        "8": ([(1, png(2, 2, [30, 20, 10]))], [bitmap, poly]),
        ">": ([(0, b"")], [dict(txt, handle=5), angle, poly, line]),
        "A": ([], [ruler, dict(txt, curve=[(0, 0), (0.5, 1), (1, 0)]), dict(box, imagebg=1)]),
        "J": ([(1, png(2, 2, [1, 2, 3]))], [angle, memo, dict(ruler, rulerfont=1)]),
    }
    for v, (pictures, objects) in cases.items():
        with open(os.path.join(OUT, "oldstream_%02x.iev" % ord(v)), "wb") as f:
            f.write(stream(v, pictures, objects))


if __name__ == "__main__":
    main()

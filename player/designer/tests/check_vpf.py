#!/usr/bin/python3
"""Walks a slideshow data file (.vpf) with nothing but struct and zlib and
prints what it found as JSON; every inflated JPEG is written to OUTDIR as
back.jpg, thumbN.jpg and picN.jpg (N from 0) for other tools to read.

    check_vpf.py FILE OUTDIR [SKIP]

SKIP: bytes before the show data (a self-running show: the player's size).
Exits with 1 and a message on the first thing that is not as the layout says:
a gap that is not zero, a bool that is not 0 or 1, an offset in the index
that is not where the blob is, a blob that is no zlib stream at level 9 or
does not hold a JPEG file, bytes after the last blob."""

import json
import os
import struct
import sys
import zlib

HEADER = struct.Struct("<iiii?3si i?3si ?3si ?3si ????iii?3si ???1s i??2s".replace(" ", ""))
FIELDS = ["ImageCount", "ImageSizeX", "ImageSizeY", "StartView",
          "TitleUse", None, "TitleSize", "TitleColor", "TitleShadow", None, "TitleShadowColor",
          "PreviewUse", None, "PreviewSize", "PreviewBorder", None, "PreviewBorderColor",
          "PreviewShadow", "PreviewName", "PreviewDate", "SlideshowUse",
          "SlideshowType", "SlideshowDelay", "SlideshowTime", "SlideshowBorder", None,
          "SlideshowBorderColor", "SlideshowShadow", "SlideshowName", "SlideshowDate", None,
          "BackgroundColor", "BackgroundImage", "BackgroundTiled", None]


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


class Reader:
    def __init__(self, data, start):
        self.data = data
        self.pos = start
        self.start = start

    def take(self, n, what):
        if n < 0 or self.pos + n > len(self.data):
            fail(f"{what}: {n} bytes at {self.pos - self.start} run past the end")
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def offset(self):
        return self.pos - self.start

    def text(self, what):
        (n,) = struct.unpack("<h", self.take(2, what))
        return self.take(n, what).decode("cp1252")

    def blob(self, what, outname):
        (n,) = struct.unpack("<i", self.take(4, what))
        packed = self.take(n, what)
        if len(packed) < 2 or (packed[0] * 256 + packed[1]) % 31 or packed[0] & 0x0F != 8:
            fail(f"{what}: no zlib header")
        if packed[0] >> 4 != 7 or packed[1] >> 6 != 3:
            fail(f"{what}: not a 32 KB window at level 9 (header {packed[:2].hex()})")
        jpeg = zlib.decompress(packed)
        if jpeg[:2] != b"\xff\xd8" or jpeg[-2:] != b"\xff\xd9":
            fail(f"{what}: inflates to no JPEG file")
        with open(outname, "wb") as f:
            f.write(jpeg)
        return len(packed)


def main():
    path, outdir = sys.argv[1], sys.argv[2]
    skip = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    data = open(path, "rb").read()
    r = Reader(data, skip)
    values = HEADER.unpack(r.take(HEADER.size, "header"))
    if HEADER.size != 88:
        fail(f"header layout is {HEADER.size} bytes")
    header = {}
    for name, value in zip(FIELDS, values):
        if name is None:
            if any(value):
                fail(f"header gap not zero: {value.hex()}")
            continue
        header[name] = value
    raw = data[skip:skip + 88]
    for off in (16, 28, 36, 44, 52, 53, 54, 55, 68, 76, 77, 78, 84, 85):
        if raw[off] > 1:
            fail(f"bool at {off} is {raw[off]}")
    out = {"header": header, "title": r.text("title"), "info": r.text("info")}
    info_at = 88 + 2 + len(out["title"].encode("cp1252"))
    out["info_bytes"] = data[skip + info_at:skip + info_at + 2].hex()
    set_start = r.offset()
    blocks = 0
    while blocks < 18 and r.pos < len(data):
        (n,) = struct.unpack("<i", r.take(4, "set block"))
        r.take(n, "set block")
        blocks += 1
    # An empty set has no blocks; any other set has all eighteen.
    if blocks not in (0, 18):
        fail(f"button set has {blocks} blocks")
    out["set_size"] = r.offset() - set_start
    count = header["ImageCount"]
    index = [struct.unpack("<dii", r.take(16, "index")) for _ in range(count)]
    out["names"] = [r.text("name") for _ in range(count)]
    out["after_names"] = r.offset()
    if header["BackgroundImage"]:
        r.blob("background", os.path.join(outdir, "back.jpg"))
    out["dates"] = []
    for n, (date, thumb, pic) in enumerate(index):
        if thumb != r.offset():
            fail(f"thumbnail {n} at {r.offset()}, index says {thumb}")
        r.blob(f"thumbnail {n}", os.path.join(outdir, f"thumb{n}.jpg"))
        if pic != r.offset():
            fail(f"picture {n} at {r.offset()}, index says {pic}")
        r.blob(f"picture {n}", os.path.join(outdir, f"pic{n}.jpg"))
        out["dates"].append(date)
    out["index"] = [[t, p] for _, t, p in index]
    if r.pos != len(data):
        fail(f"{len(data) - r.pos} bytes after the last blob")
    json.dump(out, sys.stdout, sort_keys=True)


main()

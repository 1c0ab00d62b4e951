#!/usr/bin/python3
# Writes the corpus inputs of the raw record fuzz target: small "TPxBITMAPRAW"
# records laid out byte by byte (little-endian), one per pixel-format family.
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "rawrecord")


def record(width, height, fmt, bits, palette=(), alpha=None, alignment=32, rng=(0.0, 0.0)):
    out = b"TPxBITMAPRAW" + struct.pack("<ii", 0, len(palette))
    for b, g, r in palette:
        out += bytes((b, g, r))
    out += struct.pack("<iiBBi", width, height, fmt, 0, len(palette))
    out += struct.pack("<dd", *rng) + struct.pack("<iiii", 0, 0, 0, 0)
    out += struct.pack("<Bii", 0, 0, alignment)
    if alignment == 32:
        row = (width * bits + 31) // 32 * 4
    else:
        row = (width * bits + alignment - 1) // alignment * (alignment // 8)
    for y in range(height):
        used = (width * bits + 7) // 8
        out += bytes((x * 37 + y * 11) & 0xFF for x in range(used)) + bytes(row - used)
    if alpha is None:
        return out + b"\0"
    arow = (width + 3) // 4 * 4
    out += b"\1"
    for y in range(height):
        out += bytes((alpha + x) & 0xFF for x in range(width)) + bytes(arow - width)
    return out + b"\0"


os.makedirs(HERE, exist_ok=True)
samples = {
    "rgb24-1x1": record(1, 1, 5, 24),
    "palette-2x2-alpha": record(2, 2, 2, 8, palette=[(i, 255 - i, i // 2) for i in range(256)], alpha=40),
    "bilevel-13x3": record(13, 3, 1, 1),
    "gray16-range": record(3, 2, 4, 16, rng=(1000.0, 2000.0)),
    "rgb48-aligned8": record(2, 2, 8, 48, alignment=8),
}
for name, data in samples.items():
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)

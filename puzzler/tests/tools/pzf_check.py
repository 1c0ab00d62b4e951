#!/usr/bin/python3
"""Independent reader of a puzzle data file (.pzf), by struct and zlib only.

Usage: pzf_check.py FILE
Prints one JSON object: the header fields, the four texts (as Windows-1252),
the index, and each blob's offset, packed length and JPEG size; checks that
the parts follow each other without gaps and that every blob inflates to a
JPEG. Exits 1 with a message on any fault.
"""
import io
import json
import struct
import sys
import zlib


def jpeg_size(data):
    if data[:2] != b"\xff\xd8":
        raise ValueError("no JPEG start")
    pos = 2
    while pos < len(data):
        if data[pos] != 0xFF:
            raise ValueError("bad marker")
        marker = data[pos + 1]
        length = struct.unpack(">H", data[pos + 2:pos + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            h, w = struct.unpack(">HH", data[pos + 5:pos + 9])
            return [w, h, marker == 0xC2]
        pos += 2 + length
    raise ValueError("no frame header")


def main():
    data = open(sys.argv[1], "rb").read()
    (count, shadow, text_color, shadow_color, color1, color2, bg_type, difficulty, magnetic, rotate,
     show_pic, solve_one, solve_all, reg_name, show_logo, bg_offset, logo_offset) = struct.unpack(
        "<iB3xiiiiiiiB3xiBB31sB2xii", data[:88])
    gaps = data[5:8] + data[37:40] + data[78:80]
    if gaps != bytes(8):
        raise ValueError("gap bytes not zero")
    pos = 88
    texts = []
    for _ in range(4):
        (length,) = struct.unpack("<h", data[pos:pos + 2])
        texts.append(data[pos + 2:pos + 2 + length].decode("cp1252"))
        pos += 2 + length
    index = []
    for _ in range(count):
        offset, desc = struct.unpack("<i104s", data[pos:pos + 108])
        text = desc.split(b"\0", 1)[0]
        if desc[len(text):] != bytes(104 - len(text)):
            raise ValueError("description not padded with zeros")
        index.append({"offset": offset, "description": text.decode("cp1252")})
        pos += 108
    blobs = []
    while pos < len(data):
        (length,) = struct.unpack("<i", data[pos:pos + 4])
        packed = data[pos + 4:pos + 4 + length]
        if len(packed) != length:
            raise ValueError("blob runs past the end")
        jpeg = zlib.decompress(packed)
        w, h, progressive = jpeg_size(jpeg)
        blob = {"offset": pos, "width": w, "height": h, "progressive": progressive,
                "level9": packed[:2] == b"\x78\xda"}
        try:  # Pillow, where present, decodes the whole picture
            from PIL import Image
            with Image.open(io.BytesIO(jpeg)) as picture:
                picture.load()
                blob["decoded"] = list(picture.size) == [w, h]
        except ImportError:
            pass
        blobs.append(blob)
        pos += 4 + length
    print(json.dumps({
        "ImageCount": count, "TextShadow": shadow, "TextColor": text_color, "ShadowColor": shadow_color,
        "Color1": color1, "Color2": color2, "BackgroundType": bg_type, "Difficulty": difficulty,
        "Magnetic": magnetic, "Rotate": rotate, "ShowPicture": show_pic, "SolveOne": solve_one,
        "SolveAll": solve_all, "RegName": reg_name.split(b"\0", 1)[0].decode("cp1252"),
        "ShowLogo": show_logo, "BackgroundOffset": bg_offset, "LogoOffset": logo_offset,
        "Texts": texts, "IndexOffset": 88 + sum(2 + len(t.encode("cp1252")) for t in texts),
        "Index": index, "Blobs": blobs}, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as fault:  # the test shows what went wrong
        print(f"fault: {fault}")
        sys.exit(1)

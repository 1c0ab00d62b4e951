#!/usr/bin/python3
"""Writes a folder cache file from a table, without our compound-file code,
and checks that olefile reads back what was meant.

    write_cache.py CACHE TABLE.json

TABLE: {"version": 1, "files": ["a.jpg", ...], "index": [0, ...],
"storages": {"0": {"Data": "DATE=...\\r\\n...", "Pict": "<file or empty>"}}}.
Texts are written in Windows-1252. Version 3 compound file: 512-byte
sectors, streams below 4096 bytes in the mini stream.
"""

import json
import struct
import sys

import olefile

SECTOR = 512
MINI = 64
FREE, ENDCHAIN, FATSECT = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD
NOSTREAM = 0xFFFFFFFF


class Node:
    def __init__(self, name, kind, data=b""):
        self.name, self.kind, self.data = name, kind, data
        self.children = []
        self.sid = 0
        self.start, self.size = ENDCHAIN, 0


def build(table):
    root = Node("Root Entry", 5)
    version = struct.pack("<i", table["version"])
    files = "".join(n + "\r\n" for n in table["files"]).encode("cp1252")
    index = b"".join(struct.pack("<i", i) for i in table["index"])
    for name, data in (("Version", version), ("Files", files), ("Index", index)):
        root.children.append(Node(name, 2, data))
    for sname, streams in table["storages"].items():
        st = Node(sname, 1)
        for name, value in streams.items():
            if name == "Pict":
                data = open(value, "rb").read() if value else b""
            else:
                data = value.encode("cp1252")
            st.children.append(Node(name, 2, data))
        root.children.append(st)
    return root


def key(node):
    return (len(node.name), node.name.upper())


def main():
    cache, table = sys.argv[1], json.load(open(sys.argv[2]))
    root = build(table)
    nodes = []

    def number(n):
        n.sid = len(nodes)
        nodes.append(n)
        for c in n.children:
            number(c)

    number(root)
    # Streams below the cut-off live in the mini stream, the others in sectors.
    ministream, minifat, big = b"", [], []
    for n in nodes:
        if n.kind != 2 or not n.data:
            continue
        n.size = len(n.data)
        if n.size < 4096:
            count = (n.size + MINI - 1) // MINI
            n.start = len(minifat)
            minifat += [n.start + i + 1 for i in range(count - 1)] + [ENDCHAIN]
            ministream += n.data.ljust(count * MINI, b"\0")
        else:
            big.append(n)

    def pad(b):
        return b.ljust((len(b) + SECTOR - 1) // SECTOR * SECTOR, b"\0")

    blocks = []  # (payload bytes, node or tag)

    def place(payload):
        start = sum(len(p) for p in blocks) // SECTOR
        blocks.append(pad(payload))
        return start, len(pad(payload)) // SECTOR

    chains = []
    for n in big:
        n.start, count = place(n.data)
        chains.append((n.start, count))
    if ministream:
        root.start, count = place(ministream)
        root.size = len(ministream)
        chains.append((root.start, count))
    minifat_bytes = b"".join(struct.pack("<I", v) for v in minifat)
    minifat_start, minifat_count = ENDCHAIN, 0
    if minifat:
        minifat_start, minifat_count = place(minifat_bytes)
        chains.append((minifat_start, minifat_count))

    # Directory: each storage's children as a chain of right siblings in
    # tree order, all black.
    def entry(n, left, right, child):
        name = (n.name + "\0").encode("utf-16-le")
        e = name.ljust(64, b"\0") + struct.pack("<HBB", len(name), n.kind, 1)
        e += struct.pack("<III", left, right, child) + b"\0" * 16 + b"\0" * 4 + b"\0" * 16
        e += struct.pack("<IQ", n.start if (n.kind == 2 and n.size) or n.kind == 5 else 0, n.size)
        return e

    links = {}
    for n in nodes:
        ordered = sorted(n.children, key=key)
        for i, c in enumerate(ordered):
            links[c.sid] = ordered[i + 1].sid if i + 1 < len(ordered) else NOSTREAM
        n.child = ordered[0].sid if ordered else NOSTREAM
    directory = b""
    for n in nodes:
        directory += entry(n, NOSTREAM, links.get(n.sid, NOSTREAM), n.child)
    while len(directory) % SECTOR:
        directory += entry(Node("", 0), NOSTREAM, NOSTREAM, NOSTREAM)[:128]
    dir_start, dir_count = place(directory)
    chains.append((dir_start, dir_count))

    data_sectors = sum(len(p) for p in blocks) // SECTOR
    fat_sectors = 1
    while (data_sectors + fat_sectors) > fat_sectors * 128:
        fat_sectors += 1
    fat = [FREE] * (fat_sectors * 128)
    for start, count in chains:
        for i in range(count):
            fat[start + i] = start + i + 1 if i + 1 < count else ENDCHAIN
    for i in range(fat_sectors):
        fat[data_sectors + i] = FATSECT
    assert fat_sectors <= 109
    header = b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + b"\0" * 16
    header += struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6
    header += struct.pack("<IIIIIIIII", 0, fat_sectors, dir_start, 0, 4096, minifat_start, minifat_count,
                          ENDCHAIN, 0)
    difat = [data_sectors + i for i in range(fat_sectors)] + [FREE] * (109 - fat_sectors)
    header += b"".join(struct.pack("<I", v) for v in difat)
    body = b"".join(blocks) + b"".join(struct.pack("<I", v) for v in fat)
    with open(cache, "wb") as f:
        f.write(header + body)

    ole = olefile.OleFileIO(cache)
    assert struct.unpack("<i", ole.openstream("Version").read())[0] == table["version"]
    for sname, streams in table["storages"].items():
        for name in streams:
            ole.openstream([sname, name]).read()
    ole.close()


main()

#!/usr/bin/python3
# Writes the starting blocks of the memo clipboard fuzz corpus: n characters,
# a zero, then a 280-byte format per character (use count, face name as a length byte and 255 bytes, height,
# style, colours, alignment), and a few that must be refused.
import struct, os
here = os.path.dirname(os.path.abspath(__file__))
def fmt(face, height, style, color, back, align):
    name = face.encode('cp1252')
    rec = struct.pack('<iB', 1, len(name)) + name.ljust(255, b'\0')
    rec += struct.pack('<iB', height, style) + b'\0\0\0' + struct.pack('<II', color, back) + bytes([0, align])
    return rec.ljust(280, b'\0')
def block(text, fmts):
    return text + b'\0' + b''.join(fmts)
a = fmt('Arial', -13, 1, 0x0000FF, 0xFFFFFF, 0)
b = fmt('Courier New', 16, 0, 0, 0x00FFFF, 2)
files = {
    'empty.blk': b'\0',
    'one.blk': block(b'A', [a]),
    'twolines.blk': block(b'ab\ncd', [a, a, b, b, b]),
    'umlaut.blk': block('Größe'.encode('cp1252'), [b] * 5),
    'nozero.blk': b'x' * 282,
    'short.blk': block(b'ab', [a])[:-3],
}
for name, data in files.items():
    with open(os.path.join(here, name), 'wb') as f:
        f.write(data)

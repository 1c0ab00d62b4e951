#!/bin/sh
# Writes the sample corpus: small packed DIBs of every depth and compression
# the reader knows.
set -e
cd "$(dirname "$0")"
/usr/bin/python3 - <<'PY'
import struct

def dib(w, h, bits, compression=0, table=b'', masks=b'', rows=None, clr_used=0):
    row_len = ((w * bits + 31) // 32) * 4
    if rows is None:
        rows = bytes((i * 37 + 11) & 0xFF for i in range(row_len * abs(h)))
    header = struct.pack('<IiiHHIIiiII', 40, w, h, 1, bits, compression, 0, 3780, 3780, clr_used, 0)
    return header + masks + table + rows

gray = b''.join(bytes((i, i, i, 0)) for i in range(256))
samples = {
    'bits1.dib': dib(13, 3, 1, table=b'\0\0\0\0\xff\xff\xff\0'),
    'bits4.dib': dib(7, 2, 4, table=b''.join(bytes((i * 16, 255 - i * 16, i, 0)) for i in range(16))),
    'bits8.dib': dib(5, 3, 8, table=gray),
    'bits8-few-colours.dib': dib(5, 3, 8, table=gray[:16], clr_used=4),
    'bits16-555.dib': dib(6, 2, 16),
    'bits16-565.dib': dib(6, 2, 16, 3, masks=struct.pack('<III', 0xF800, 0x07E0, 0x001F)),
    'bits24.dib': dib(5, 4, 24),
    'bits24-top-down.dib': dib(5, -4, 24),
    'bits32.dib': dib(3, 3, 32),
    'bits32-fields.dib': dib(3, 3, 32, 3, masks=struct.pack('<III', 0xFF0000, 0xFF00, 0xFF)),
    'rle8.dib': dib(4, 2, 8, 1, table=gray),
}
for name, data in samples.items():
    open('corpus/dibblock/' + name, 'wb').write(data)
PY

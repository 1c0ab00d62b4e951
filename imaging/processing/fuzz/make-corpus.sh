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
    'rle8.dib': dib(4, 2, 8, 1, table=gray, rows=bytes([3, 7, 0, 3, 1, 2, 9, 0, 0, 0, 2, 5, 0, 1])),
    'rle4.dib': dib(5, 2, 4, 2, table=gray[:64], rows=bytes([5, 0x12, 0, 0, 0, 2, 1, 0, 2, 0x34, 0, 1])),
    'rle8-delta-past-end.dib': dib(3, 3, 8, 1, table=gray, rows=bytes([0, 2, 200, 200, 4, 9, 0, 1])),
}
# YUV layouts: a few groups each, one picture per four-character code.
def yuv(w, h, code, data):
    return struct.pack('<IiiHHIIiiII', 40, w, h, 1, 16, struct.unpack('<I', code)[0], 0, 0, 0, 0, 0) + data
ramp = bytes((16 + i * 13) % 240 for i in range(512))
samples.update({
    'yuy2.dib': yuv(4, 2, b'YUY2', ramp[:16]),
    'uyvy.dib': yuv(6, 2, b'UYVY', ramp[:24]),
    'yvyu.dib': yuv(2, 3, b'YVYU', ramp[:12]),
    'cyuv.dib': yuv(4, 2, b'cyuv', ramp[:16]),
    'iyu1.dib': yuv(5, 2, b'IYU1', ramp[:24]),
    'iyu2.dib': yuv(3, 2, b'IYU2', ramp[:18]),
    'y41p.dib': yuv(9, 1, b'Y41P', ramp[:24]),
    'y211.dib': yuv(4, 2, b'Y211', ramp[:8]),
    'cljr.dib': yuv(4, 2, b'CLJR', ramp[:8]),
    'i420.dib': yuv(4, 4, b'I420', ramp[:24]),
    'yv12-odd.dib': yuv(5, 3, b'YV12', ramp[:17]),
    'yvu9.dib': yuv(8, 4, b'YVU9', ramp[:36]),
    'yuy2-short.dib': yuv(4, 2, b'YUY2', ramp[:15]),
})
for name, data in samples.items():
    open('corpus/dibblock/' + name, 'wb').write(data)

# Filter files: the 43-byte layout, a wrong mark, a short file, extreme weights.
import os
os.makedirs('corpus/filterfile', exist_ok=True)
flt = {
    'lowpass2.flt': bytes([1, 3, 3]) + struct.pack('<10i', 1, 2, 1, 2, 4, 2, 1, 2, 1, 16),
    'edges.flt': bytes([1, 3, 3]) + struct.pack('<10i', 1, 1, 1, 1, -8, 1, 1, 1, 1, 1),
    'wrong-mark.flt': bytes([1, 3, 4]) + struct.pack('<10i', *range(10)),
    'short.flt': bytes([1, 3, 3, 9, 9]),
    'extremes.flt': bytes([1, 3, 3]) + struct.pack('<10i', 2**31 - 1, -2**31, 2**31 - 1, -2**31, 2**31 - 1,
                                                   -2**31, 2**31 - 1, -2**31, 2**31 - 1, -2**31),
}
for name, data in flt.items():
    open('corpus/filterfile/' + name, 'wb').write(data)
PY

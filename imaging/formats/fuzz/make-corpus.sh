#!/bin/sh
# Makes the sample corpora of the common-format fuzz targets with the
# independent tools (ImageMagick, Pillow, netpbm, icoutils, giflib). Run from
# this folder; the files are small on purpose.
set -e
C=/usr/bin/convert
P=/usr/bin/python3
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
mkdir -p corpus/bmp corpus/ico corpus/pxm corpus/wbmp corpus/png corpus/gif corpus/rawbitmap
G="-size 13x9 gradient:red-blue"
S="-seed 1 -size 13x9 plasma:fractal"

$C $S BMP3:corpus/bmp/v3-24.bmp
$C $S BMP2:corpus/bmp/core-24.bmp
$C $G -colors 16 BMP3:corpus/bmp/v3-4.bmp
$C $G -colors 16 -type palette BMP2:corpus/bmp/core-4.bmp
$C $S -colors 60 -type palette -compress RLE BMP3:corpus/bmp/rle8.bmp
$C $G -monochrome BMP3:corpus/bmp/mono.bmp
$C $G -colors 2 -type palette BMP3:corpus/bmp/two.bmp
$C -size 13x9 "gradient:rgba(255,0,0,1)-rgba(0,0,255,0.2)" BMP:corpus/bmp/v5-32.bmp
$C $S -define bmp:subtype=RGB565 BMP:corpus/bmp/v5-565.bmp
$P - <<'PY'
import struct
# Top-down rows and RLE4 data, by hand.
b = bytearray(open('corpus/bmp/v3-24.bmp', 'rb').read())
struct.pack_into('<i', b, 22, -struct.unpack_from('<i', b, 22)[0])
open('corpus/bmp/topdown.bmp', 'wb').write(b)
table = b''.join(bytes([i * 16, 255 - i * 16, i * 8, 0]) for i in range(16))
data = bytes([4, 0x12, 0, 3, 0x34, 0x50, 0, 0, 0, 2, 1, 1, 2, 0x77, 0, 0, 0, 1])
hdr = struct.pack('<IiiHHIIiiII', 40, 6, 3, 1, 4, 2, len(data), 2835, 2835, 16, 0)
off = 14 + len(hdr) + len(table)
open('corpus/bmp/rle4.bmp', 'wb').write(b'BM' + struct.pack('<IHHI', off + len(data), 0, 0, off) + hdr + table + data)
PY

$C $G -colors 12 "$T/few.png"
$C -size 16x16 "gradient:rgba(255,0,0,1)-rgba(0,0,255,0.3)" "$T/alpha.png"
$C -size 16x16 pattern:checkerboard -monochrome "$T/mono.png"
icotool -c -b 1 -o corpus/ico/mono.ico "$T/mono.png"
icotool -c -b 4 -o corpus/ico/four.ico "$T/few.png"
icotool -c -b 8 -o corpus/ico/eight.ico "$T/few.png"
icotool -c -b 24 -o corpus/ico/rgb.ico "$T/alpha.png"
icotool -c -b 32 -o corpus/ico/multi.ico "$T/alpha.png" "$T/few.png"
icotool -c -r "$T/alpha.png" -o corpus/ico/png.ico
icotool -c --cursor -X 2 -Y 3 -o corpus/ico/cursor.cur "$T/few.png"

$C $S -depth 8 ppm:- > corpus/pxm/p6.ppm
ppmtopgm < corpus/pxm/p6.ppm > corpus/pxm/p5.pgm
pgmtopbm < corpus/pxm/p5.pgm > corpus/pxm/p4.pbm
pnmtopnm -plain < corpus/pxm/p6.ppm > corpus/pxm/p3.ppm
pnmtopnm -plain < corpus/pxm/p5.pgm > corpus/pxm/p2.pgm
pnmtopnm -plain < corpus/pxm/p4.pbm > corpus/pxm/p1.pbm
pamdepth 1000 < corpus/pxm/p6.ppm > corpus/pxm/p6-16.ppm
printf 'P5\n# comment\n2 1 15\n\000\017' > corpus/pxm/comment.pgm

pbmtowbmp < corpus/pxm/p4.pbm > corpus/wbmp/small.wbmp
$C -size 200x3 pattern:checkerboard -monochrome pbm:- | pbmtowbmp > corpus/wbmp/wide.wbmp

$P - <<'PY'
import numpy as np
from PIL import Image
y, x = np.mgrid[0:9, 0:13]
rgb = np.dstack([(x * 19) % 256, (y * 27) % 256, (x * y * 5) % 256]).astype(np.uint8)
Image.fromarray(rgb).save('corpus/png/rgb.png')
Image.fromarray(np.dstack([rgb, (x * 20).astype(np.uint8)])).save('corpus/png/rgba.png')
Image.fromarray(rgb).quantize(20).save('corpus/png/pal.png', transparency=3)
Image.fromarray(rgb).quantize(2).save('corpus/png/pal1.png', bits=1)
Image.fromarray(((x + y) % 2 == 0)).save('corpus/png/mono.png')
Image.fromarray((y * 7000).astype(np.uint16)).save('corpus/png/gray16.png')
Image.fromarray(np.dstack([(y * 20), (x * 20)]).astype(np.uint8), 'LA').save('corpus/png/la.png')
PY
$C $S -interlace PNG PNG24:corpus/png/interlaced.png
$C $S -depth 16 PNG48:corpus/png/rgb16.png

$C $S corpus/gif/plain.gif
$C $S -interlace GIF corpus/gif/interlaced.gif
$C $G -monochrome corpus/gif/mono.gif
$C -size 13x9 "gradient:rgba(255,0,0,1)-rgba(0,0,255,0)" -channel A -threshold 50% corpus/gif/transparent.gif
$C -delay 10 -size 13x9 xc:red -page 13x9+2+3 -size 5x4 xc:lime -dispose Background -size 6x5 xc:blue corpus/gif/anim.gif
printf 'screen width 4\nscreen height 3\nscreen map\nrgb 0 0 0 is a\nrgb 255 255 255 is b\nend\nimage\nimage bits 4 by 3\nabab\nbaba\naabb\ncomment\nzwei\nZeilen\nend\n' | gifbuild > corpus/gif/comment.gif

# Raw pixel data: the first byte chooses the layout (see the fuzz target).
printf '\000\004\003\001\002\003\004\005\006\007\010\011\012\013\014\015\016\017\020\021\022\023\024\025\026\027\030\031\032\033\034\035\036\037\040\041\042\043\044\045' > corpus/rawbitmap/bytes
printf '\011\002\002 12, 34, 56, 78, 90, 1, 2, 3, 4, 5, 6, 7' > corpus/rawbitmap/text
printf '\022\002\002 FF 1A 00 7F' > corpus/rawbitmap/hex

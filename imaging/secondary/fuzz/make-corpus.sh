#!/bin/sh
# Makes the sample corpora of the picture readers' fuzz targets with the
# independent tools (ImageMagick, libtiff's tiffcp, netpbm) and, for the
# formats no Debian tool writes, small builders below. Run from this
# folder; the files are small on purpose.
set -e
C=/usr/bin/convert
P=/usr/bin/python3
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
for U in picturedecoders picturetiff pictureeps picturetarga picturepcx pictureppm picturepcd picturegif \
         picturepng picturepsp picturesgi picturerla pictureautodesk picturecut picturepsd; do
  mkdir -p corpus/$U
done
S="-size 13x9 xc: -channel R -fx i/w -channel G -fx j/h -channel B -fx (i*j%7)/6 +channel -type TrueColor"
G="-size 13x9 gradient:red-blue"

$C $S -depth 8 -compress None "$T/rgb.tif"
$C $G -monochrome -type Bilevel -depth 1 -compress None "$T/mono.tif"
$C $G -colorspace Gray -depth 8 -compress None "$T/grey.tif"
$C $G -colors 16 -type Palette -compress None "$T/palette.tif"
for K in none packbits lzw zip lzw:2; do tiffcp -c $K "$T/rgb.tif" corpus/picturetiff/rgb-$(echo $K | tr : -).tif; done
tiffcp -B -c lzw "$T/grey.tif" corpus/picturetiff/grey-be.tif
tiffcp -c packbits "$T/palette.tif" corpus/picturetiff/palette.tif
tiffcp -c g3 "$T/mono.tif" corpus/picturetiff/g3.tif
tiffcp -c jpeg "$T/rgb.tif" corpus/picturetiff/jpeg.tif

$C $S -compress RLE corpus/picturetarga/rle.tga
$C $S -compress None corpus/picturetarga/plain.tga
$C $G -colors 16 -type Palette corpus/picturetarga/palette.tga
$C $G -colorspace Gray corpus/picturetarga/grey.tga
$C -size 13x9 "gradient:rgba(255,0,0,1)-rgba(0,0,255,0.2)" corpus/picturetarga/alpha.tga

$C $S corpus/picturepcx/rgb.pcx
$C $G -colors 16 -type Palette corpus/picturepcx/palette.pcx
$C $G -monochrome corpus/picturepcx/mono.pcx

$C $S -depth 8 ppm:- > corpus/pictureppm/p6.ppm
ppmtopgm < corpus/pictureppm/p6.ppm > corpus/pictureppm/p5.pgm
pgmtopbm < corpus/pictureppm/p5.pgm > corpus/pictureppm/p4.pbm
pnmtopnm -plain < corpus/pictureppm/p6.ppm > corpus/pictureppm/p3.ppm
pnmtopnm -plain < corpus/pictureppm/p4.pbm > corpus/pictureppm/p1.pbm
pamdepth 1000 < corpus/pictureppm/p6.ppm > corpus/pictureppm/p6-16.ppm

# A Photo-CD file is most of a megabyte: its head keeps the header and the
# smallest picture (a picture loads at the base size, so this one is
# refused as short, past the header's checks).
$C $S -resize 768x512! "$T/big.pcd"
head -c 45056 "$T/big.pcd" > corpus/picturepcd/head.pcd

$C $S corpus/picturegif/plain.gif
$C $S -interlace GIF corpus/picturegif/interlaced.gif
$C -size 13x9 "gradient:rgba(255,0,0,1)-rgba(0,0,255,0)" -channel A -threshold 50% corpus/picturegif/transparent.gif

$C $S PNG24:corpus/picturepng/rgb.png
$C $S -interlace PNG PNG24:corpus/picturepng/interlaced.png
$C $S -depth 16 PNG48:corpus/picturepng/rgb16.png
$C $G -colors 12 PNG8:corpus/picturepng/palette.png
$C -size 13x9 "gradient:rgba(255,0,0,1)-rgba(0,0,255,0.3)" PNG32:corpus/picturepng/rgba.png
$C $G -colorspace Gray -depth 4 PNG:corpus/picturepng/grey4.png

$C $S -compress RLE corpus/picturesgi/rle.sgi
$C $S -compress None corpus/picturesgi/plain.sgi
$C $S -depth 16 -compress RLE corpus/picturesgi/wide.sgi
$C $S -depth 8 ppm:- | pnmtosgi -rle > corpus/picturesgi/netpbm.sgi
$C $G -colorspace Gray pgm:- | pnmtosgi -verbatim > corpus/picturesgi/grey.bw

$C $S corpus/picturepsd/rgb.psd
$C $S -compress None corpus/picturepsd/raw.psd
$C $S -depth 16 corpus/picturepsd/wide.psd
$C $G -colorspace Gray corpus/picturepsd/grey.psd
$C $S -colorspace CMYK corpus/picturepsd/cmyk.psd
$C $G -monochrome -type Bilevel psd:corpus/picturepsd/bitmap.pdd

$C $S -depth 8 -compress None "$T/eps.tif"
$P - "$T/eps.tif" <<'PY'
import struct, sys, zlib

def save(name, data):
    open(name, 'wb').write(data)

# DOS EPS with a TIFF preview.
tiff = open(sys.argv[1], 'rb').read()
ps = b'%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 13 9\n'
save('corpus/pictureeps/preview.eps',
     struct.pack('<IIIIIIIH', 0xC6D3D0C5, 30, len(ps), 0, 0, 30 + len(ps), len(tiff), 0xFFFF) + ps + tiff)

def px(x, y, c):
    return ((x * 37 + y * 11 + c * 71) ^ (c * 5)) & 255

# RLA: literal runs, rows bottom first, with and without matte.
def rla(w, h, matte):
    head = struct.pack('>8h', 0, w - 1, 0, h - 1, 0, w - 1, 0, h - 1) + struct.pack('>6H', 0, 0, 3, matte, 0, 0xFFFE)
    head = bytearray(head.ljust(740, b'\0'))
    head[28:31] = b'2.2'
    head[580:583] = b'rgb'
    head[658:660] = struct.pack('>H', 8)
    head[662:664] = struct.pack('>H', 8)
    rows = []
    for i in range(h):
        row = b''
        for c in range(3 + matte):
            run = bytes([256 - w]) + bytes(px(x, h - 1 - i, c) for x in range(w))
            row += struct.pack('>H', len(run)) + run
        rows.append(row)
    out = bytes(head)
    at = len(out) + 4 * h
    table = b''
    for row in rows:
        table += struct.pack('>I', at)
        at += len(row)
    return out + table + b''.join(rows)
save('corpus/picturerla/rgb.rla', rla(13, 9, 0))
save('corpus/picturerla/matte.rla', rla(6, 4, 1))

# Autodesk cell: header, 256 six-bit colours, indices.
cel = struct.pack('<HHHHHBBI', 0x9119, 9, 4, 0, 0, 8, 0, 36) + b'\0' * 16
cel += bytes(v for i in range(256) for v in (i % 64, 63 - i % 64, i // 4)) + bytes(i * 7 & 255 for i in range(36))
save('corpus/pictureautodesk/cell.cel', cel)

# Dr. Halo: a run, literals and the row's end, per row.
cut = struct.pack('<HHH', 13, 9, 0)
for y in range(9):
    row = bytes([0x83, px(0, y, 0), 10]) + bytes(px(x, y, 0) for x in range(3, 13)) + b'\0'
    cut += struct.pack('<H', len(row)) + row
save('corpus/picturecut/picture.cut', cut)

# Paint Shop Pro 5: one 24-bit layer of three channels, one file per
# compression (none, run-length, deflate).
def block(ident, body):
    return b'~BK\0' + struct.pack('<HI', ident, len(body)) + body

def packrle(plain):
    out = b''
    for i in range(0, len(plain), 2):
        out += bytes([len(plain[i:i + 2])]) + plain[i:i + 2]
    return out

def psp(compression, w=7, h=3):
    stride = (w + 3) // 4 * 4
    info = struct.pack('<IIIdBHHHIBIIHI', 46, w, h, 28.35, 2, compression, 24, 1, 0, 0, 0, 0, 1, 1)
    out = b'Paint Shop Pro Image File\n\x1a'.ljust(32, b'\0') + struct.pack('<HH', 5, 0) + block(0, info)
    chans = b''
    for c in range(3):
        plain = bytes(px(x, y, c) if x < w else 0 for y in range(h) for x in range(stride))
        packed = plain if compression == 0 else packrle(plain) if compression == 1 else zlib.compress(plain, 9)
        chans += block(5, struct.pack('<IIIHH', 16, len(packed), len(plain), 0, 3 - c) + packed)
    layer = struct.pack('<IH', 4 + 2 + 5 + 115, 5) + b'Layer' + bytes([1]) + b'\0' * 114
    layer += struct.pack('<I', 8) + struct.pack('<HH', 1, 3) + chans
    return out + block(3, block(4, layer))
for k, name in ((0, 'plain'), (1, 'rle'), (2, 'deflate')):
    save('corpus/picturepsp/%s.psp' % name, psp(k))

# Photoshop, indexed: ImageMagick's own indexed files are short of data.
psd = b'8BPS' + struct.pack('>H6xHIIHH', 1, 1, 3, 7, 8, 2) + struct.pack('>I', 768)
psd += bytes(i * (c + 1) & 255 for c in range(3) for i in range(256)) + struct.pack('>IIH', 0, 0, 0)
save('corpus/picturepsd/indexed.psd', psd + bytes(i * 9 & 255 for i in range(21)))

# Decoders: kind, setting, unpacked size (two bytes), packed data.
def dec(name, kind, setting, size, data):
    save('corpus/picturedecoders/' + name, bytes([kind, setting]) + struct.pack('>H', size - 1) + data)
dec('targa', 0, 2, 12, bytes([0x82, 1, 2, 3, 0x00, 4, 5, 6]))
dec('packbits', 2, 0, 6, bytes([0xFE, 7, 0x02, 1, 2, 3]))
dec('pcx', 3, 0, 4, bytes([0xC3, 0x7F, 0x41]))
dec('sgi', 4, 0, 5, bytes([0x83, 1, 2, 3, 0x02, 9, 0x00]))
dec('cut', 5, 0, 5, bytes([9, 9, 0x83, 7, 0x02, 1, 2, 0]))
dec('psp', 6, 0, 5, bytes([0x83, 5, 0x02, 1, 2]))
dec('rla', 8, 0, 5, bytes([0xFE, 1, 2, 0x02, 7]))
dec('lz77', 11, 0, 64, zlib.compress(bytes(range(64))))
dec('thunder', 13, 0, 5, bytes([0x05, 0x4A, 0x83, 0xC0]))
PY

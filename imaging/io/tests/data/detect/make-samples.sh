#!/bin/sh
# Makes the sample files of this folder with independent tools: ImageMagick,
# netpbm, icoutils, libtiff tools, libjpeg, OpenJPEG, dcmtk and ffmpeg. Each
# file is named "<format id>-<what made it>.<extension>"; the content
# detection must give that id (00: a format the program has no id for, or
# one it does not recognise by content). Run it in this folder; the files
# are kept in the repository, so that the test needs none of the tools.
set -eu
cd "$(dirname "$0")"
rm -f ./[0-9][0-9]-*
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

src=$tmp/src.png
convert -size 16x12 gradient:red-blue -depth 8 "$src"
convert -size 16x12 gradient:blue-yellow -depth 8 "$tmp/src2.png"
convert "$src" "$tmp/src.ppm"
convert "$src" -monochrome "$tmp/src.pbm"
convert "$src" -monochrome -type bilevel -depth 1 -compress none "$tmp/src-bw.tif"

im() { out=$1; shift; convert "$@" "$out"; }
ff() { out=$1; shift; ffmpeg -loglevel error "$@" -y "$out"; }

# 1 TIFF
im 01-im-none.tif "$src" -type TrueColor -compress none
im 01-im-lzw.tif "$src" -compress lzw
im 01-im-zip.tif "$src" -compress zip
im 01-im-jpeg.tif "$src" -compress jpeg
im 01-im-packbits.tif "$src" -compress rle
im 01-im-bigendian.tif "$src" -define tiff:endian=msb
im 01-im-group4.tif "$src" -monochrome -compress group4
im 01-im-fax.tif "$src" -monochrome -compress fax
im 01-im-pages.tif "$src" "$tmp/src2.png"
pnmtotiff "$tmp/src.ppm" > 01-netpbm.tif 2>/dev/null
tiffcp -c g3:2d "$tmp/src-bw.tif" 01-tiffcp-g3.tif
tiffcp -c g4 "$tmp/src-bw.tif" 01-tiffcp-g4.tif
tiffcp -c zip 01-im-none.tif 01-tiffcp-zip.tif
tiffcp -c jpeg 01-im-none.tif 01-tiffcp-jpeg.tif
tiffcp 01-im-none.tif 01-im-lzw.tif 01-tiffcp-pages.tif
tiff2bw 01-im-none.tif 01-tiff2bw.tif
ff 01-ffmpeg.tif -i "$src"

# 2 GIF
im 02-im-89a.gif "$src"
convert "$src" GIF87:02-im-87a.gif
im 02-im-interlaced.gif "$src" -interlace GIF
im 02-im-animated.gif -delay 10 "$src" "$tmp/src2.png"
pamtogif "$tmp/src.ppm" > 02-netpbm.gif 2>/dev/null
ff 02-ffmpeg.gif -i "$src"

# 3 JPEG
im 03-im-baseline.jpg "$src"
im 03-im-progressive.jpg "$src" -interlace Plane
im 03-im-gray.jpg "$src" -colorspace Gray
im 03-im-cmyk.jpg "$src" -colorspace CMYK
pnmtojpeg "$tmp/src.ppm" > 03-netpbm.jpg
cjpeg -quality 80 "$tmp/src.ppm" > 03-cjpeg.jpg
ff 03-ffmpeg.jpg -i "$src"

# 4 PCX, 19 DCX
im 04-im.pcx "$src"
im 04-im-palette.pcx "$src" -colors 16
ppmtopcx "$tmp/src.ppm" > 04-netpbm.pcx 2>/dev/null
ff 04-ffmpeg.pcx -i "$src"
im 19-im-pages.dcx "$src" "$tmp/src2.png"

# 5 BMP
convert "$src" BMP3:05-im-v3.bmp
convert "$src" BMP:05-im-v5.bmp
convert "$src" BMP2:05-im-os2.bmp
convert "$src" -colors 16 -compress RLE BMP3:05-im-rle.bmp
convert "$src" -define bmp:subtype=RGB565 BMP:05-im-rgb565.bmp
convert "$src" -alpha set -channel A -evaluate set 50% BMP:05-im-alpha.bmp
ppmtobmp "$tmp/src.ppm" > 05-netpbm.bmp 2>/dev/null
ff 05-ffmpeg.bmp -i "$src"

# 6 ICO, 7 CUR
im 06-im.ico "$src"
im 06-im-png-inside.ico "$src" -define icon:auto-resize=256,32,16
pamtowinicon "$tmp/src.ppm" > 06-netpbm.ico 2>/dev/null
icotool -c -o 06-icotool.ico "$src"
icotool -c --cursor --hotspot-x=1 --hotspot-y=2 -o 07-icotool.cur "$src"

# 8 PNG
im 08-im.png "$src"
im 08-im-interlaced.png "$src" -interlace PNG
convert "$src" PNG8:08-im-palette.png
convert "$src" -depth 16 PNG48:08-im-48bit.png
convert "$src" -colorspace Gray -alpha set PNG:08-im-gray-alpha.png
pnmtopng "$tmp/src.ppm" > 08-netpbm.png 2>/dev/null
ff 08-ffmpeg.png -i "$src"

# 11 TGA
im 11-im.tga "$src" -compress none
im 11-im-rle.tga "$src" -compress RLE
im 11-im-gray.tga "$src" -colorspace Gray
im 11-im-palette.tga "$src" -type Palette
ppmtotga "$tmp/src.ppm" > 11-netpbm.tga 2>/dev/null
ff 11-ffmpeg.tga -i "$src"

# 12 PBM, PGM, PPM
im 12-im.pbm "$src"
im 12-im.pgm "$src"
im 12-im.ppm "$src"
im 12-im-plain.pbm "$src" -compress none
im 12-im-plain.pgm "$src" -compress none
im 12-im-plain.ppm "$src" -compress none
cp "$tmp/src.pbm" 12-im-monochrome.pbm
ff 12-ffmpeg.ppm -i "$src"
ff 12-ffmpeg.pgm -i "$src" -pix_fmt gray

# 13 JP2, 14 J2K
im 13-im.jp2 "$src"
opj_compress -n 2 -i "$tmp/src.ppm" -o 13-openjpeg.jp2 >/dev/null
im 14-im.j2k "$src"
pamtojpeg2k "$tmp/src.ppm" > 14-netpbm.j2k 2>/dev/null
opj_compress -n 2 -i "$tmp/src.ppm" -o 14-openjpeg.j2k >/dev/null

# 15 AVI (no registry entry, but recognised)
ff 15-ffmpeg-mjpeg.avi -f lavfi -i color=red:size=16x16 -frames:v 1 -c:v mjpeg
ff 15-ffmpeg-raw.avi -f lavfi -i color=red:size=16x16 -frames:v 1 -c:v rawvideo -pix_fmt bgr24

# 20 camera RAW in TIFF form: a DNG version tag, a colour-filter-array image
cp 01-im-none.tif 20-tiffset-dng.dng
tiffset -s 50706 4 1 4 0 0 20-tiffset-dng.dng
tiffset -s 271 "OLYMPUS OPTICAL CO.,LTD" 20-tiffset-dng.dng
tiffset -s 272 "E-10" 20-tiffset-dng.dng
cp 01-im-none.tif 20-tiffset-cfa.nef
tiffset -s 262 32803 20-tiffset-cfa.nef
tiffset -s 271 "OLYMPUS OPTICAL CO.,LTD" 20-tiffset-cfa.nef
tiffset -s 272 "E-10" 20-tiffset-cfa.nef

# 24 PSD
im 24-im.psd "$src"
im 24-im-16bit.psd "$src" -depth 16
im 24-im-gray.psd "$src" -colorspace Gray

# 28 DICOM
convert "$src" "$tmp/dicom.jpg"
img2dcm "$tmp/dicom.jpg" 28-img2dcm-jpeg.dcm
convert "$src" BMP3:"$tmp/dicom.bmp"
img2dcm -i BMP "$tmp/dicom.bmp" 28-img2dcm-bmp.dcm
dcmconv --write-xfer-big 28-img2dcm-bmp.dcm 28-dcmconv-bigendian.dcm

# 0: formats with no id here, or none recognised by content
convert "$src" -monochrome WBMP:00-im.wbmp
pbmtowbmp "$tmp/src.pbm" > 00-netpbm.wbmp
convert "$src" PAM:00-im.pam
convert "$src" SGI:00-im.sgi
pnmtosgi "$tmp/src.ppm" > 00-netpbm.sgi 2>/dev/null
convert "$src" SUN:00-im.ras
convert "$src" XPM:00-im.xpm
convert "$src" -monochrome XBM:00-im.xbm
pnmtops "$tmp/src.ppm" > 00-netpbm.ps 2>/dev/null
ff 00-ffmpeg.sgi -i "$src"
ff 00-ffmpeg.xwd -i "$src"
ff 00-ffmpeg.webp -i "$src"
# A DICOM data set without the preamble and "DICM": the detection looks for
# those only.
dcmconv -F 28-img2dcm-bmp.dcm 00-dcmconv-dataset.dcm

#!/bin/sh
# Makes the sample corpus of the TIFF reader's fuzz target: tiny pages in each
# compression and layout, written by ImageMagick and libtiff's tiffcp.
set -e
out=$(dirname "$0")/corpus/tiffreader
tmp=$(mktemp -d)
mkdir -p "$out"
convert rose: -resize 12x9! -compress none "$tmp/rgb.tif"
convert "$tmp/rgb.tif" -colorspace Gray -compress none "$tmp/gray.tif"
convert "$tmp/rgb.tif" -colorspace Gray -threshold 50% -depth 1 -compress none "$tmp/bw.tif"
convert "$tmp/rgb.tif" -colors 7 -type Palette -compress none "$tmp/pal.tif"
convert "$tmp/rgb.tif" -colorspace CMYK -compress none "$tmp/cmyk.tif"
convert "$tmp/rgb.tif" -alpha set -channel A -fx "i/w" +channel -compress none "$tmp/rgba.tif"
convert "$tmp/rgb.tif" -depth 16 -compress none "$tmp/rgb16.tif"
for c in none lzw:2 zip:2 packbits; do
  n=$(echo $c | tr -d :)
  tiffcp -c $c "$tmp/rgb.tif" "$out/rgb-$n.tif"
  tiffcp -c $c -B -t -w 16 -l 16 "$tmp/rgba.tif" "$out/rgba-tiles-be-$n.tif"
done
tiffcp -c lzw -p separate "$tmp/rgb.tif" "$out/rgb-planar.tif"
tiffcp -c jpeg -r 16 "$tmp/rgb.tif" "$out/rgb-jpeg.tif"
tiffcp -c jpeg:r -t -w 16 -l 16 "$tmp/rgb.tif" "$out/rgb-jpeg-tiles.tif"
tiffcp -c zip "$tmp/gray.tif" "$tmp/cmyk.tif" "$tmp/pal.tif" "$out/pages.tif"
tiffcp -c lzw "$tmp/rgb16.tif" "$out/rgb16.tif"
for c in g3 g3:2d g4; do
  n=$(echo $c | tr -d :)
  tiffcp -c $c "$tmp/bw.tif" "$out/bw-$n.tif"
done
tiffcp -c g3:2d:fill -f lsb2msb "$tmp/bw.tif" "$out/bw-g3-lsb.tif"
convert "$tmp/rgb.tif" -compress JPEG -define tiff:tile-geometry=16x16 "$out/im-jpeg-tiles.tif"
convert "$tmp/rgb.tif" -colorspace Lab -compress none "$out/lab.tif"
# Separate-plane JPEG, and alpha of every kind: unspecified, associated at 16
# bits and with CMYK.
tiffcp -c jpeg:r -p separate -r 8 "$tmp/rgba.tif" "$out/rgba-planar-jpeg.tif"
convert "$tmp/gray.tif" -alpha set -channel A -fx "i/w" +channel -compress none "$tmp/graya.tif"
tiffcp -c jpeg -r 8 "$tmp/graya.tif" "$out/graya-jpeg.tif"
convert "$tmp/rgba.tif" -define tiff:alpha=unspecified -compress zip "$out/rgba-unspecified.tif"
convert "$tmp/rgba.tif" -depth 16 -define tiff:alpha=associated -define tiff:endian=msb -compress lzw \
  "$out/rgba16-associated-be.tif"
convert "$tmp/cmyk.tif" -alpha set -channel A -fx "j/h" +channel -define tiff:alpha=associated -compress none \
  "$out/cmyka-associated.tif"
# Metadata: EXIF, GPS, XP, IPTC and XMP blocks.
cp "$out/rgb-none.tif" "$out/rgb-exif.tif"
exiftool -q -overwrite_original -FNumber=2.8 -ExposureTime=1/60 -ExposureCompensation=-0.7 \
  -UserComment=Sample -XPTitle=Sample -GPSLatitude=48.5 -GPSLatitudeRef=N -GPSAltitude=12 \
  -IPTC:Keywords=sample -XMP:Title=sample "$out/rgb-exif.tif"
rm -rf "$tmp"

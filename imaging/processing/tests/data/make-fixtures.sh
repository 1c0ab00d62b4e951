#!/bin/sh
# Makes the small ImageMagick fixtures of the geometry comparisons:
# 13 x 7 random pixels (odd width, not a multiple of 8) in six layouts.
set -e
cd "$(dirname "$0")"
base="-seed 7 -size 13x7 xc:gray +noise Random"
convert $base -depth 8 rgb24.ppm
convert $base -colorspace Gray -depth 8 gray8.pgm
convert $base -colorspace Gray -depth 16 gray16.pgm
convert $base -depth 16 rgb48.ppm
convert $base \( -seed 9 -size 13x7 xc:gray +noise Random -colorspace Gray \) -alpha off \
  -compose CopyOpacity -composite -type TrueColorAlpha -depth 8 PAM:rgba.pam
convert $base -colorspace Gray -threshold 50% -monochrome bilevel.pbm
# A smooth picture for the turns by angles that resample.
convert -seed 3 -size 96x64 plasma:fractal -blur 0x2 -depth 8 smooth.ppm

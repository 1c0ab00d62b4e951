#!/bin/sh
# Makes the HD Photo corpus in fuzz/corpus/hdp/ (run there) with ImageMagick and jxrlib's JxrEncApp.
set -e
convert -seed 3 -size 24x16 plasma:fractal -type TrueColor BMP3:c.bmp
JxrEncApp -i c.bmp -o lossless.wdp -q 1
JxrEncApp -i c.bmp -o lossy.wdp -q 0.5
convert -size 9x7 gradient: -type Grayscale BMP3:g.bmp
JxrEncApp -i g.bmp -o gray.wdp
rm c.bmp g.bmp

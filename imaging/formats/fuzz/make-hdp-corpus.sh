#!/bin/sh
# Makes the HD Photo corpus in fuzz/corpus/hdp/ (run there) with ImageMagick and jxrlib's JxrEncApp.
set -e
convert -size 24x16 xc: -channel R -fx i/w -channel G -fx j/h -channel B -fx '(i*j%7)/6' +channel -type TrueColor BMP3:c.bmp
JxrEncApp -i c.bmp -o lossless.wdp -q 1
JxrEncApp -i c.bmp -o lossy.wdp -q 0.5
convert -size 9x7 gradient: -type Grayscale BMP3:g.bmp
JxrEncApp -i g.bmp -o gray.wdp
rm c.bmp g.bmp

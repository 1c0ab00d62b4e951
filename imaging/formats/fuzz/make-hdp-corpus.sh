#!/bin/sh
# Makes the HD Photo corpus in fuzz/corpus/hdp/ (run there) with ImageMagick and jxrlib's JxrEncApp.
set -e
convert -size 24x16 xc: -channel R -fx i/w -channel G -fx j/h -channel B -fx '(i*j%7)/6' +channel -type TrueColor BMP3:c.bmp
JxrEncApp -i c.bmp -o lossless.wdp -q 1
JxrEncApp -i c.bmp -o lossy.wdp -q 0.5
convert -size 9x7 gradient: -type Grayscale BMP3:g.bmp
JxrEncApp -i g.bmp -o gray.wdp
# The other pixel formats: alpha (planar and interleaved), 16-bit samples.
convert -size 12x8 xc: -channel R -fx i/w -channel G -fx j/h -channel B -fx '(i*j%7)/6' -channel A -fx '(i+j)%5/4' \
  +channel -alpha on -depth 8 a.tif
convert a.tif -depth 16 a16.tif
convert a.tif -alpha off -depth 16 c16.tif
convert a.tif -alpha off -colorspace Gray -depth 16 g16.tif
JxrEncApp -i a.tif -o bgra.wdp -c 22 -q 1
JxrEncApp -i a.tif -o bgra-interleaved.wdp -c 22 -q 0.8 -a 3
JxrEncApp -i a16.tif -o rgba64.wdp -c 23 -q 1
JxrEncApp -i c16.tif -o rgb48.wdp -c 10 -q 0.9
JxrEncApp -i g16.tif -o gray16.wdp -c 3 -q 1
rm c.bmp g.bmp a.tif a16.tif c16.tif g16.tif

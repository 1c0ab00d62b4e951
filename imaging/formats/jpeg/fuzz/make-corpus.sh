#!/bin/sh
# Rebuilds the JPEG sample corpus (small files of every colour space and coding).
set -e
D=$(dirname "$0")/corpus/jpegreader
/usr/bin/python3 - "$D" <<'PY'
import random, sys
from PIL import Image
random.seed(1)
im = Image.new('RGB', (21, 13))
im.putdata([(random.randrange(256), (x*12) % 256, (y*19) % 256) for y in range(13) for x in range(21)])
im.save('/tmp/sample.ppm'); im.convert('L').save('/tmp/sample.pgm')
im.save(sys.argv[1] + '/pillow_baseline.jpg', quality=50)
im.convert('CMYK').save(sys.argv[1] + '/pillow_cmyk.jpg', quality=50)
PY
head -c 700 /dev/urandom > /tmp/fake.icc
cjpeg -quality 50 -progressive -outfile "$D/cjpeg_progressive.jpg" /tmp/sample.ppm
cjpeg -quality 50 -restart 1 -sample 1x1 -outfile "$D/cjpeg_restart.jpg" /tmp/sample.ppm
cjpeg -quality 50 -icc /tmp/fake.icc -outfile "$D/cjpeg_icc.jpg" /tmp/sample.pgm
cjpeg -quality 50 -arithmetic -outfile "$D/cjpeg_arith.jpg" /tmp/sample.ppm
/usr/bin/convert /tmp/sample.ppm -quality 50 -colorspace CMYK "$D/magick_ycck.jpg"
exiftool -q -overwrite_original -Make=Nikon -Model=X -Orientation#=6 -Artist=me \
  -GPSLatitude=48.5 -GPSLatitudeRef=N -Comment=hello "$D/cjpeg_progressive.jpg"

# EXIF blocks (the APP1 data behind "Exif", 0, 0): fields and GPS, a JPEG
# thumbnail in IFD 1, a Nikon maker note, both byte orders.
E=$(dirname "$0")/corpus/exifblock
mkdir -p "$E"
cjpeg -quality 30 -outfile /tmp/thumb.jpg /tmp/sample.pgm
cjpeg -quality 30 -outfile /tmp/e.jpg /tmp/sample.pgm
exiftool -q -overwrite_original -Make=Nikon -Model=X -Orientation#=8 -FNumber=4 -ISO=100 \
  -GPSLatitude=48.5 -GPSLatitudeRef=N -GPSAltitude=100 -UserComment=hi /tmp/e.jpg
exiftool -b -EXIF /tmp/e.jpg > "$E/fields_mm.bin"
exiftool -q -overwrite_original -ExifByteOrder=II "-ThumbnailImage<=/tmp/thumb.jpg" /tmp/e.jpg
exiftool -b -EXIF /tmp/e.jpg > "$E/thumbnail_ii.bin"
exiftool -q -overwrite_original -Make=NIKON "-MakerNoteNikon<=$(dirname "$0")/corpus/makernote/nikon3.bin" /tmp/e.jpg
exiftool -b -EXIF /tmp/e.jpg > "$E/nikon_note.bin"

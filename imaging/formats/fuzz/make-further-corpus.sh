#!/bin/sh
# Makes the sample corpora of the fuzz targets of the PCX, DCX, TGA, PSD,
# JPEG 2000 and DICOM readers with the independent tools (netpbm,
# ImageMagick, OpenJPEG, dcmtk, pydicom). Run from this folder; the files are
# small on purpose.
set -e
C=/usr/bin/convert
P=/usr/bin/python3
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
S="-seed 1 -size 13x9 plasma:fractal"
$C $S -depth 8 ppm:"$T/rgb.ppm"
$C $S +dither -colors 12 -depth 8 ppm:"$T/few.ppm"
$C -size 13x9 pattern:checkerboard -monochrome -depth 8 ppm:"$T/mono.ppm"

mkdir -p corpus/pcx corpus/dcx
ppmtopcx < "$T/mono.ppm" > corpus/pcx/mono.pcx 2>/dev/null
ppmtopcx < "$T/few.ppm" > corpus/pcx/planes4.pcx 2>/dev/null
ppmtopcx -packed < "$T/few.ppm" > corpus/pcx/packed4.pcx 2>/dev/null
ppmtopcx -8bit < "$T/few.ppm" > corpus/pcx/eight.pcx 2>/dev/null
ppmtopcx -24bit < "$T/rgb.ppm" > corpus/pcx/rgb.pcx 2>/dev/null
$C "$T/rgb.ppm" corpus/pcx/magick.pcx
$C "$T/rgb.ppm" "$T/few.ppm" "$T/mono.ppm" corpus/dcx/three.dcx

mkdir -p corpus/tga
ppmtotga -cmap < "$T/few.ppm" > corpus/tga/mapped-rle.tga 2>/dev/null
ppmtotga -cmap16 -norle < "$T/few.ppm" > corpus/tga/mapped16.tga 2>/dev/null
ppmtotga -rgb < "$T/rgb.ppm" > corpus/tga/rgb-rle.tga 2>/dev/null
ppmtotga -mono -norle < "$T/rgb.ppm" > corpus/tga/grey.tga 2>/dev/null
$C -size 13x9 "gradient:rgba(255,0,0,1)-rgba(0,0,255,0.2)" -compress RLE corpus/tga/alpha-rle.tga
$C -size 13x9 "gradient:rgba(255,0,0,1)-rgba(0,0,255,0.2)" -compress None corpus/tga/alpha.tga

mkdir -p corpus/psd
$C $S -depth 8 corpus/psd/rgb.psd
$C $S -depth 8 -colorspace gray corpus/psd/grey.psd
$C $S -depth 16 corpus/psd/rgb16.psd
$C $S -depth 8 -colorspace cmyk corpus/psd/cmyk.psd
$C $S -depth 8 +dither -colors 20 -type palette corpus/psd/indexed.psd
$C -size 13x9 "gradient:rgba(255,0,0,1)-rgba(0,0,255,0.2)" -depth 8 corpus/psd/alpha.psd
$C -size 13x9 xc:red -size 5x3 xc:blue -size 4x2 xc:lime -depth 8 corpus/psd/layers.psd

mkdir -p corpus/j2000
$C -seed 1 -size 16x12 plasma:fractal -depth 8 "$T/j.ppm"
$C "$T/j.ppm" -colorspace gray "$T/j.pgm"
pamdepth 4095 < "$T/j.pgm" > "$T/j12.pgm"
$C -size 16x12 "gradient:rgba(255,0,0,1)-rgba(0,0,255,0.2)" -depth 8 "$T/ja.png"
opj_compress -n 2 -i "$T/j.ppm" -o corpus/j2000/rgb.jp2 > /dev/null
opj_compress -n 2 -i "$T/j.ppm" -I -r 10 -o corpus/j2000/irreversible.j2k > /dev/null
opj_compress -n 2 -i "$T/j12.pgm" -o corpus/j2000/grey12.j2k > /dev/null
opj_compress -n 2 -i "$T/ja.png" -o corpus/j2000/rgba.jp2 > /dev/null
$P -c "import sys; sys.stdout.buffer.write(bytes(range(256)) + bytes(128))" > "$T/sub.raw"
opj_compress -n 2 -i "$T/sub.raw" -F 16,16,3,8,u@1x1:2x2:2x2 -o corpus/j2000/subsampled.jp2 > /dev/null

mkdir -p corpus/dicom
$C $S -depth 8 "BMP3:$T/d.bmp"
img2dcm -i BMP "$T/d.bmp" corpus/dicom/rgb.dcm
dcmcrle corpus/dicom/rgb.dcm corpus/dicom/rgb-rle.dcm
dcmcjpeg +eb corpus/dicom/rgb.dcm corpus/dicom/rgb-jpeg.dcm
$P - "$T" <<'PY'
import sys
import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
ds = Dataset()
ds.file_meta = FileMetaDataset()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
ds.Rows, ds.Columns, ds.SamplesPerPixel = 6, 9, 1
ds.PhotometricInterpretation = 'MONOCHROME2'
ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
ds.NumberOfFrames = 3
ds.WindowCenter, ds.WindowWidth = 2000, 3000
icon = Dataset()
icon.Rows, icon.Columns, icon.SamplesPerPixel = 2, 2, 1
icon.PhotometricInterpretation = 'MONOCHROME2'
icon.BitsAllocated, icon.BitsStored, icon.HighBit, icon.PixelRepresentation = 8, 8, 7, 0
icon.PixelData = bytes(4)
ds.IconImageSequence = Sequence([icon])
ds.PixelData = (np.arange(162, dtype=np.uint16) * 25).tobytes()
ds.is_little_endian, ds.is_implicit_VR = True, False
ds.save_as('corpus/dicom/frames.dcm', write_like_original=False)
PY
dcmconv +tb corpus/dicom/frames.dcm corpus/dicom/frames-be.dcm
dcmconv +ti corpus/dicom/frames.dcm corpus/dicom/frames-implicit.dcm
dcmconv +td corpus/dicom/frames.dcm corpus/dicom/frames-deflated.dcm
dcmcrle corpus/dicom/frames.dcm corpus/dicom/frames-rle.dcm
dcmcjpeg +el corpus/dicom/frames.dcm corpus/dicom/frames-lossless.dcm
dcmcjpeg +e1 +pt 1 corpus/dicom/rgb.dcm corpus/dicom/rgb-lossless.dcm

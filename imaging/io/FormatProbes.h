#pragma once
// The content recognisers of every image format the program knows, and the
// image counters of the multi-image formats. Every probe looks at the data
// from the stream's position, restores that position whatever happens, and
// never raises: a stream that ends early or holds nonsense is simply not the
// format. The codecs use the same probes (the JPEG reader FindJPEGStart, the
// PNM reader PNMReadToken).

#include <cstdint>
#include <string>

#include "platform/rtl/Streams.h"

namespace vindral {

// TIFF: "II" or "MM" header whose first directory lies inside the stream and
// holds the image width (256) and length (257).
bool DetectTIFF(TStream& Stream);
// A TIFF-structured camera raw file: a DNG version tag, a colour-filter-array
// or linear-raw photometric value (in the first directory or a
// sub-directory), the Canon "CR" mark, or sub-directories with the TIFF/EP id
// or a reduced first image.
bool DetectTIFFCameraRaw(TStream& Stream);
// HD Photo: little-endian header "II" 0xBC whose first directory holds the
// tags of pixel format, width, height, image offset and byte count.
bool DetectHDPhoto(TStream& Stream);
// The raw formats of the cameras: CIFF ("HEAPCCDR"), Fuji, Sigma, Olympus,
// Panasonic and Minolta signatures, and TIFF-structured raw files.
bool DetectCameraRaw(TStream& Stream);
// PNG: the first 4 of the next 8 bytes are 0x89 "PNG".
bool IsPNGStream(TStream& Stream);
// DICOM: "DICM" after the 128-byte preamble.
bool DetectDICOM(TStream& Stream);
// Icon (type 1) and cursor (type 2) directories with plausible entries.
bool TryICO(TStream& Stream);
bool TryCUR(TStream& Stream);
// Targa: image type, colour-map type, colour-map entry size and pixel depth
// that fit together, and a size that is not 0.
bool DetectTGA(TStream& Stream);
// PBM/PGM/PPM: magic "P1" to "P6" followed by a width and height above 0.
bool TryPXM(TStream& Stream);
// JPEG 2000 file (signature box) and bare code stream (0xFF4F 0xFF51).
bool DetectJP2(TStream& Stream);
bool DetectJ2K(TStream& Stream);
// "RIFF" and, 8 bytes further on, "AVI ".
bool IsAVIStream(TStream& Stream);
// DCX: the magic 987654321 and a page-offset table whose offsets lie inside the stream.
bool DetectDCX(TStream& Stream);
// Windows metafiles: the placeable or plain WMF header; the EMF header record.
bool TryWMF(TStream& Stream);
bool TryEMF(TStream& Stream);
// Photoshop: "8BPS", version 1 and a header whose sizes, channels, depth and mode are valid.
bool DetectPSD(TStream& Stream);
// Vector objects: "IEV" and a version character from '1' to 'R'.
bool IsVectorObjectsStream(TStream& Stream);
// Layers: the 25-byte header of the view's layer stream, "RASTERLAYERS", a
// version byte, the Int32 layer count (above 0) and 8 reserved bytes.
bool IsLayersStream(TStream& Stream);
constexpr int kLayersHeaderSize = 25;
// Layers and objects: an Int32 offset inside the stream, a layers stream
// behind it and an object stream at the offset.
bool IsLayersAndObjectsStream(TStream& Stream);

// The position of the bytes 0xFF 0xD8 0xFF (start of image and a marker).
// Without Search only the current position is tried (0 when they are there);
// with Search the current position and the next 149 give the absolute
// position of the first hit. -1 when not found.
int64_t FindJPEGStart(TStream& Stream, bool Search);

// The next token of a PNM header: a run of 0-9, a-z, A-Z (the character that
// ends it is consumed), or a comment "#" + its trimmed text up to the line
// end; empty at the end of the stream.
std::string PNMReadToken(TStream& Stream);

// Image counts; 0 for data that is not the format.
int CountTIFFPages(TStream& Stream);
int CountDCXPages(TStream& Stream);
int ICOImageCount(TStream& Stream);
int CountGIFImages(TStream& Stream);

}  // namespace vindral

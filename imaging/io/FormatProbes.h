#pragma once
// The content recognisers of every image format the program knows, and the
// image counters of the multi-image formats. Every probe looks at the data
// from the stream's position, restores that position whatever happens, and
// never raises: a stream that ends early or holds nonsense is simply not the
// format. The TIFF probes and the page count belong to the TIFF codec, the
// HD Photo probe to its codec, the PNG test to the PNG codec, the JPEG start
// scan to the JPEG codec (the codec table reaches them: BuiltInCodecDetects);
// the rest are here, where the codecs of those formats find them (the PNM
// reader uses PNMReadToken).

#include <cstdint>
#include <string>

#include "platform/rtl/Streams.h"

namespace vindral {

// The raw formats of the cameras: CIFF ("HEAPCCDR"), Fuji, Sigma, Olympus,
// Panasonic, Minolta and Canon CR2 signatures, and TIFF-structured raw files
// (the TIFF codec's test).
bool DetectCameraRaw(TStream& Stream);
// PNG: the first 4 of the next 8 bytes are 0x89 "PNG".
bool IsPNGStream(TStream& Stream);
// DICOM: "DICM" after the 128-byte preamble.
bool DetectDICOM(TStream& Stream);
// Icon (type 1) and cursor (type 2) directories with plausible entries.
bool TryICO(TStream& Stream);
bool TryCUR(TStream& Stream);
// Targa: image type 1 to 3 or 9 to 11, colour-map type 0 or 1, pixel depth
// 1, 4, 8, 15, 16, 24 or 32, and a size that is not 0.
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
// Photoshop: "8BPS", version 1, 1 to 24 channels, a depth of 1 to 16 and a colour mode below 10.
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

// The next token of a PNM header: a run of 0-9, a-z, A-Z (the character that
// ends it is consumed), or a comment "#" + its trimmed text up to the line
// end; empty at the end of the stream.
std::string PNMReadToken(TStream& Stream);

// Image counts; 0 for data that is not the format.
int CountDCXPages(TStream& Stream);
int ICOImageCount(TStream& Stream);
int CountGIFImages(TStream& Stream);

}  // namespace vindral

#pragma once
// EXIF blocks: the EXIF fields of the image parameters as a whole, and the
// TIFF-structured blocks (JPEG APP1 segments, camera files) they travel in.
// The TIFF codec reads and writes the structure itself, so the tags are
// exactly those it knows.

#include <cstdint>
#include <vector>

#include "platform/rtl/Streams.h"

namespace vindral {

class TIOParamsVals;

// "Exif", 0, 0: the start of an EXIF APP1 segment.
inline constexpr uint8_t kEXIFHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

// Copies every EXIF and GPS field of Source into Dest, through the setters
// that keep the list of present tags and the resolution in step; the tag
// list is copied whole, the maker note assigned, and Dest's EXIF image
// description is Source's TIFF image description (where the TIFF reader
// keeps tag 270).
void CopyEXIF(const TIOParamsVals& Source, TIOParamsVals& Dest);

// The EXIF block of Params: a TIFF with IFD 0 holding the EXIF fields and,
// when EXIF_Thumbnail is not empty, IFD 1 holding it as JPEG data.
// WithHeader puts "Exif", 0, 0 in front. Empty when the writer failed.
std::vector<uint8_t> SaveEXIFToBuffer(TIOParamsVals& Params, bool WithHeader);

// Loads the EXIF fields and the thumbnail (turned upright) of an APP1
// segment's data. False, and nothing changed, when it is not EXIF.
bool LoadEXIFFromAPP1(const uint8_t* Data, int Length, TIOParamsVals& Params);

// EXIF of a TIFF-structured camera file at the stream's position (absolute
// offsets); the smaller usable image of its first two pages becomes the
// thumbnail. The position is restored; returns 1.
int LoadEXIFFromRawStream(TStream& Stream, TIOParamsVals& Params);

// EXIF of a TIFF-structured block at the stream's position (offsets from
// its header), page TIFF_ImageIndex, straight into Params. The position is
// restored; returns 1.
int LoadEXIFFromTIFFStream(TStream& Stream, TIOParamsVals& Params);

}  // namespace vindral

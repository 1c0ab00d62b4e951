#pragma once
// The TIFF reader and writer on the parameter record of the image I/O: the
// entries the I/O component, the EXIF helpers and the format registry call.

#include <memory>

#include "imaging/formats/tiff/TIFFReader.h"
#include "imaging/formats/tiff/TIFFWriter.h"
#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxMask.h"

namespace vindral {

class TIOParamsVals;

// Reads page TIFF_ImageIndex of Params (-1 without Params) of the TIFF at the
// stream's position into Bitmap (may be nullptr) and Params; PageCount gets
// the number of pages. Mode.RelativeOffsets: offsets count from the header's
// own position (a TIFF inside another stream). Alpha comes back in AlphaMask
// unless Mode.NoAlpha. Bad data sets the abort flag.
void ReadTIFFStream(TPxBitmap* Bitmap, TStream& Stream, int& PageCount, TIOParamsVals* Params,
                    const TProgressRec& Progress, std::unique_ptr<TPxMask>& AlphaMask, const TTIFFReadMode& Mode);

// Writes Bitmap (nullptr: a directory of metadata tags only) as one
// little-endian page: a new file at the stream's position, or (Insert) a
// page of the TIFF that starts there, in front of page TIFF_ImageIndex.
// Params' TIFF_Compression, TIFF_PhotometInterpret, BitsPerSample and
// SamplesPerPixel are set to what was written. Returns the page count.
int WriteTIFFStream(TStream& Stream, bool Insert, TPxBitmap* Bitmap, TIOParamsVals& Params,
                    const TProgressRec& Progress);

}  // namespace vindral

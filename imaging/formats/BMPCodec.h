#pragma once
// The BMP reader and writer: every header variant of BMP files and packed
// DIBs (OS/2 1.x core, Windows 3.x, OS/2 2.x and the longer Windows
// headers), bottom-up and top-down rows, 1, 4, 8, 16, 24 and 32 bits per
// pixel, bit-field masks and RLE4/RLE8 compression; the fourth byte of
// 32-bit pixels becomes an 8-bit alpha mask.

#include <cstdint>
#include <memory>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxMask.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TIOParamsVals;

// Reads one BMP from the stream's position. BitmapSize is the number of
// bytes it occupies, below 1 when unknown. AlphaMask is created when the
// file carries alpha and may come back empty. NoFileHeader (or IsResource of
// Params) reads a packed DIB that starts with its info header. ParamsOnly
// fills Params without allocating pixels. Bad data sets the abort flag.
void ReadBMPStream(TStream& Stream, TPxBitmap& Bitmap, int64_t BitmapSize, bool IgnoreAlpha,
                   std::unique_ptr<TPxMask>& AlphaMask, bool NoFileHeader, bool ParamsOnly,
                   const TProgressRec& Progress, TIOParamsVals& Params);

// Writes the bitmap as one BMP at the stream's position: header by
// BMP_Version, depth by BitsPerSample and SamplesPerPixel (32 bits when the
// bitmap has an alpha channel, its alpha stored when SaveAlpha), RLE for 4
// and 8 bits by BMP_Compression.
void WriteBMPStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, bool SaveAlpha,
                    const TProgressRec& Progress);

}  // namespace vindral

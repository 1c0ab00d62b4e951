#pragma once
// The PCX reader and writer: one image per stream, 1, 4 and 8 bits in one
// plane, 8 bits in three planes and 1 bit in four planes, raw or run-length
// coded. The DCX container reads and writes its pages with the same two
// routines.

#include <cstdint>

#include "imaging/model/PxBitmap.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TIOParamsVals;

// Reads one PCX image from the stream's position; DataSize is the number of
// bytes from there that belong to the image. A bad header sets the abort
// flag and changes nothing; data that ends early sets it and keeps the rows
// decoded so far.
void ReadPCXStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, bool ParamsOnly,
                   const TProgressRec& Progress, int64_t DataSize);

// Writes one PCX image at the stream's position: 1 bit (BitsPerSample 1), 4
// or 8 bits through a palette, or 24 bits in three planes.
void WritePCXStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress);

}  // namespace vindral

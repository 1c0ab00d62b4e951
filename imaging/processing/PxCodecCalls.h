#pragma once
// Codec routines the processing kernels call. They are defined in
// imaging/formats, which is built into the same library; declaring them here
// keeps the processing folder free of includes from above it. Each
// declaration must stay the one of the codec's own header.

#include <cstdint>

#include "imaging/model/PxBitmap.h"

namespace vindral {

// BMPRLE.h: RLE4 or RLE8 data into an allocated px8p or px24RGB bitmap;
// stored row k goes to image row |TopDownOffset - k|, the data's end ends it.
void DecodeRLEBitmap(TPxBitmap& Bitmap, const uint8_t* Data, int64_t DataSize, int TopDownOffset,
                     const TProgressRec& Progress, const TRGB* ColorMap, int ColorMapCount, bool RLE4);

}  // namespace vindral

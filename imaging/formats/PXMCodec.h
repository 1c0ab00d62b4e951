#pragma once
// The portable anymap family P1 to P6 (PBM, PGM, PPM; filed as PXM): plain
// and binary, any maximum value up to 65535.

#include "imaging/model/PxBitmap.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TIOParamsVals;

// Bilevel files become px1g; gray and colour files px24RGB, or with
// IsNativePixelFormat and a maximum value above 255 px16g and pxRGB48.
// Samples are scaled by the maximum value; a bad header, a maximum value of
// 0 or above 65535 sets the abort flag.
void ReadPXMStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, bool ParamsOnly,
                   const TProgressRec& Progress);

// P4 for bilevel images, P5 for BitsPerSample 8 with one sample, P6 with 16
// or 8 bits per sample otherwise; PXM_Comments go into the header.
void WritePXMStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress);

}  // namespace vindral

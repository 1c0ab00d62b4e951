#pragma once
// HD Photo (JPEG XR) through jxrlib: 24-bit images in and out; other pixel
// formats of a file are converted to 24 bits by the library's converter.

#include "imaging/model/PxBitmap.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TIOParamsVals;

// Reads the first image from the stream's position to its end. A file the
// library refuses sets the abort flag.
void ReadHDPStream(TStream& Stream, TPxBitmap* Bitmap, TIOParamsVals& Params, const TProgressRec& Progress);
// HDP_Lossless writes quantiser 1 (lossless); otherwise HDP_ImageQuality
// (0 .. 1) picks the quantiser.
void WriteHDPStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress);

}  // namespace vindral

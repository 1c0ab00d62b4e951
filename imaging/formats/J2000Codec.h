#pragma once
// JPEG 2000 files (JP2) and bare code streams (J2K) over OpenJPEG: the
// decoded components (colour space, precision, sub-sampling, opacity) into
// a bitmap and back, with one quality layer at the rate the parameters give.

#include "imaging/model/PxBitmap.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TIOParamsVals;

// Reads a JP2 file or J2K code stream from the stream's position into a
// px24RGB bitmap (px1g for one 1-bit component) with the opacity component
// as its alpha channel. Anything OpenJPEG refuses sets the abort flag.
void ReadJ2000Stream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, bool ParamsOnly,
                     const TProgressRec& Progress);

// Format 0 writes a JP2 file, 1 a J2K code stream. J2000_Rate below 1 is the
// compressed size as a share of the samples' size; 1 and above are lossless.
void WriteJ2000Stream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress,
                      int Format);

}  // namespace vindral

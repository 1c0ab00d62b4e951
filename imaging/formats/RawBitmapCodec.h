#pragma once
// Headerless pixel data laid out as the BMPRAW_ parameters describe, read
// into a bitmap the caller has already sized in the data's pixel format.

#include "imaging/model/PxBitmap.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TIOParamsVals;

// Binary rows (interleaved, or one plane per channel with BMPRAW_Planes 1)
// or decimal and hexadecimal text. Short data leaves the rest of the image as
// it was. Hexadecimal text for px32f images raises "Format unsupported".
void ReadRawBitmapStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress);

}  // namespace vindral

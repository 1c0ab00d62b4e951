#pragma once
// The wireless bitmap, type 0: four multi-byte integers (type, fixed header,
// width, height), then rows of bits from the top, 1 white and 0 black.

#include "imaging/model/PxBitmap.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TIOParamsVals;

// Any size the integers can hold. A type or fixed header other than 0, or a
// size of 0, sets the abort flag.
void ReadWBMPStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, bool ParamsOnly,
                    const TProgressRec& Progress);
// Writes a bilevel copy of the image at its own size; the image is not changed.
void WriteWBMPStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress);

}  // namespace vindral

#pragma once
// A bilevel picture coded as CCITT fax data for the page writers (PDF,
// PostScript), which embed it whole.

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxTypes.h"
#include "platform/rtl/Streams.h"

namespace vindral {

// Every row of the px1g Bitmap into Coded as Group 4 (Group4) or Group 3
// 2-D, with the closing marks. px1g keeps 1 for white, which the coders take
// for black, so the embedding says BlackIs1. Progress runs 0..100 over the
// rows; a failed write or a stop sets its abort flag.
void CCITTEncodePicture(TPxBitmap& Bitmap, bool Group4, TMemoryStream& Coded, const TProgressRec& Progress);

}  // namespace vindral

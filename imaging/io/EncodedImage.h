#pragma once
// An encoded image that a reader got from elsewhere (a codec plug-in that
// hands back a whole file in another format), decoded as a stream load of
// the I/O would decode it: the format from the content, the same reader,
// the same parameters afterwards.

#include "imaging/model/PxBitmap.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TIOParamsVals;

// Fills Bitmap and Params from the image at the stream's position; False
// when the content is no known format or its reader failed.
bool DecodeImageStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params);

}  // namespace vindral

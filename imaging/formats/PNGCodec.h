#pragma once
// The PNG reader and writer over libpng: which transformations each kind of
// file gets, how the parameters are filled and used, the colour type and
// depth chosen on writing, palette and transparency, text chunks,
// background colour and resolution. libpng's errors stop at the C boundary
// (setjmp/longjmp) and come back as the abort flag on reading and as
// EInvalidGraphic "Error on creating PNG" on writing.

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxMask.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TIOParamsVals;

// Never raises: libpng errors, short reads and other failures set the abort
// flag; what was decoded so far stays in the bitmap. An alpha channel of the
// file becomes the bitmap's alpha channel.
void ReadPNGStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, bool ParamsOnly,
                   const TProgressRec& Progress);

// Mask is the alpha channel to write, or nullptr. A short write sets the
// abort flag; libpng's errors raise EInvalidGraphic.
void WritePNGStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, TPxMask* Mask,
                    const TProgressRec& Progress);

}  // namespace vindral

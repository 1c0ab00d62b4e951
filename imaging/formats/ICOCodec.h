#pragma once
// Windows icons (ICO) and cursors (CUR): reading one image of the
// directory (a DIB without file header whose AND mask becomes the alpha
// mask, or in icons a PNG stream) and writing multi-image icons. The content
// probes and the image count are those of the content detection
// (imaging/io/FormatProbes.h).

#include <memory>
#include <vector>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxMask.h"
#include "platform/graphics/Types.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TIOParamsVals;

// Reads image ICO_ImageIndex (or, with IsResource, the resource image at the
// stream's position). A file that is really a BMP is read as one. Unless
// IgnoreMask, the transparency comes back in AlphaMask (nullptr when every
// pixel is opaque). Bitmap may be nullptr with ParamsOnly.
void ReadICOStream(TStream& Stream, TPxBitmap* Bitmap, TIOParamsVals& Params, bool IgnoreMask,
                   std::unique_ptr<TPxMask>& AlphaMask, const TProgressRec& Progress, bool ParamsOnly);
// The same for cursors (image CUR_ImageIndex, hot spot into CUR_XHotSpot
// and CUR_YHotSpot); the mask is kept also when fully opaque.
void ReadCURStream(TStream& Stream, TPxBitmap* Bitmap, TIOParamsVals& Params, bool IgnoreMask,
                   std::unique_ptr<TPxMask>& AlphaMask, const TProgressRec& Progress, bool ParamsOnly);

// Writes one image per entry of Sizes, each the bitmap resampled to that
// size at the depth of the same entry of BitCount.
void WriteICOStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const std::vector<int>& BitCount,
                    const std::vector<TSize>& Sizes, const TProgressRec& Progress);

}  // namespace vindral

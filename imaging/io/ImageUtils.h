#pragma once
// The image side of the shared helpers of the windows and dialogs (the rest
// is foundation/system/Utils.h): colour packing between integers, system colours
// and TRGB, a whole-image copy, and loading a picture file for a document
// window (the first frame of a video).

#include <cstdint>
#include <string>

#include "imaging/io/RasterIO.h"
#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxTypes.h"

namespace vindral {

// Blue from bits 0-7, green 8-15, red 16-23 of Value.
TRGB IntToRGB(int32_t Value);
// The inverse: blue bits 0-7, green 8-15, red 16-23.
int32_t RGBToInt(TRGB RGB);
// A system colour ($00BBGGRR): red bits 0-7, green 8-15, blue 16-23.
TRGB ColorToTRGB(TColor Color);
// Dest gets Source's size, pixel format and image.
void CopyPxBitmap(TPxBitmap& Source, TPxBitmap& Dest);
// The camera-RAW settings of the document window's loads.
void SetImageLoadParams(TIOParamsVals& P);
// Loads FileName into IO with the camera-RAW settings of the document
// window; a video (".avi") gives its first frame, through the AVI frame
// codec, and the document name ends in ".jpg". Loader errors pass on.
void LoadImageFile(TRasterIO& IO, const std::string& FileName, std::string& DocName);

}  // namespace vindral

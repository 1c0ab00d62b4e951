#pragma once
// The two small scalers of the image I/O: nearest pixels in any pixel format
// (resolution equalisation, alpha channels) and a smooth scaler of px24RGB
// images (filtered equalisation, EXIF thumbnails): linear interpolation when
// growing, the mean of the covered source area when shrinking.

#include "imaging/model/PxBitmap.h"

namespace vindral {

// Dest becomes Width x Height in Source's format (palette copied).
void ScaleNearest(TPxBitmap& Source, TPxBitmap& Dest, int Width, int Height);
// Source must be px24RGB; Dest becomes Width x Height px24RGB.
void ScaleSmooth24(TPxBitmap& Source, TPxBitmap& Dest, int Width, int Height);

}  // namespace vindral

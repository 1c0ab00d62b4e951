#pragma once
// Turns an image upright by its EXIF orientation (1..8), any pixel format,
// with its alpha channel.

#include "imaging/model/PxBitmap.h"

namespace vindral {

// 2 mirror left-right; 3 half turn; 4 mirror top-bottom; 5 transpose (a
// quarter turn clockwise, then mirrored left-right); 6 a quarter turn
// clockwise; 7 transverse (counter-clockwise, then mirrored); 8 a quarter
// turn counter-clockwise. 1 and every other value leave the image alone.
void ApplyEXIFOrientation(TPxBitmap& Bitmap, int Orientation);

}  // namespace vindral

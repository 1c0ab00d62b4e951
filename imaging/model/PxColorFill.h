#pragma once
// A whole image in one colour, the colour's bytes taken as they stand
// ($00BBGGRR, no system colour resolved), beside TPxBitmap::Fill, which
// takes a value in the image's own pixel format.

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxTypes.h"
#include "platform/graphics/Colors.h"

namespace vindral {

inline TRGB RGBOfColor(TColor Color) {
  return TRGB{static_cast<uint8_t>((Color >> 16) & 0xFF), static_cast<uint8_t>((Color >> 8) & 0xFF),
              static_cast<uint8_t>(Color & 0xFF)};
}

// Fills the whole image with Color; it is 24 bits per pixel afterwards.
void FillWithColor(TPxBitmap& Bitmap, TColor Color);

}  // namespace vindral

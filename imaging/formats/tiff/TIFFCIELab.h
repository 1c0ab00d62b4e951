#pragma once
// 8-bit CIELab samples (L unsigned, a and b signed) to RGB the way libtiff
// shows them: its Lab to XYZ to display conversion with its default sRGB
// display, relative to the page's white point (318; libtiff's default D50
// for a page without one), as libtiff's own tools (tiff2rgba) decode.

#include <cstdint>

#include "imaging/model/PxTypes.h"

namespace vindral {

// The chromaticities x, y of D50, libtiff's white point of a page without one.
extern const float kTIFFDefaultWhitePoint[2];

void TIFFCIELabToRGBRow(const uint8_t* Lab, TRGB* Out, int Count, const float WhitePoint[2] = kTIFFDefaultWhitePoint);

}  // namespace vindral

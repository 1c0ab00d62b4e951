#pragma once
// The lightness operations on a 24-bit image: automatic
// levels and the black and white points. Each keeps hue and saturation and
// maps the lightness; a zero span (nothing to stretch) leaves the image as
// it is.

#include <functional>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxMask.h"

namespace vindral {

// Smallest and largest lightness (0..1) of the whole image.
void LightnessRange(const TPxBitmap& Bitmap, double& LMin, double& LMax);

// The mapping of one operation. Defined is false for a zero span (a flat
// or all-black image, a clicked pixel at the extreme), which would divide by
// zero; Changes is false as well when the factor is below 1.
struct TLightnessMap {
  enum TKind { AutoLevels, BlackPoint, WhitePoint } Kind = AutoLevels;
  double LMin = 1, LMax = 0, LClicked = 0;
  bool Defined() const;
  bool Changes() const;
  double Apply(double L) const;
};

// Maps every pixel (only those the mask selects when Mask is given) through
// Map; OnRow gets the percentage after each row.
void ApplyLightness(TPxBitmap& Bitmap, const TLightnessMap& Map, const TPxMask* Mask,
                    const std::function<void(int Percent)>& OnRow);

}  // namespace vindral

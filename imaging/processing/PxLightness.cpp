/*
 * Measures an image's lightness range and remaps lightness through HSL, row by row and in place. A
 * TLightnessMap holds the range and the clicked value; Apply does not test Defined itself, so the
 * caller has to do that before ApplyLightness, or a zero span may divide by zero.
 */
#include "imaging/processing/PxLightness.h"

#include <algorithm>

#include "imaging/model/PxHelpers.h"

namespace vindral {

void LightnessRange(const TPxBitmap& Bitmap, double& LMin, double& LMax) {
  // The bounds start reversed so that the first pixel sets both. Without pixels they stay
  // reversed, which Defined rejects for AutoLevels.
  LMin = 1;
  LMax = 0;
  auto& B = const_cast<TPxBitmap&>(Bitmap);
  for (int Y = 0; Y < B.Height(); ++Y) {
    const auto* Row = reinterpret_cast<const TRGB*>(B.Scanline(Y));
    for (int X = 0; X < B.Width(); ++X) {
      double H, S, L;
      ConvertRGBToHSL(Row[X], H, S, L);
      LMin = std::min(LMin, L);
      LMax = std::max(LMax, L);
    }
  }
}

bool TLightnessMap::Defined() const {
  switch (Kind) {
    case AutoLevels:
      return LMax > LMin && LMax > 0;
    case BlackPoint:
      return LMax > LClicked;
    case WhitePoint:
      return LClicked > LMin;
  }
  return false;
}

bool TLightnessMap::Changes() const {
  if (!Defined()) return false;
  switch (Kind) {
    case AutoLevels:
      return LMin > 0 || LMax < 1;
    case BlackPoint:
      return LMax / (LMax - LClicked) >= 1;
    case WhitePoint:
      return (1 - LMin) / (LClicked - LMin) >= 1;
  }
  return false;
}

double TLightnessMap::Apply(double L) const {
  switch (Kind) {
    case AutoLevels: {
      double Lo = LMin, Hi = LMax;
      if (Lo > 0) {
        // This step moves Lo to 0 and keeps Hi in place; the next one stretches Hi to 1. With a
        // range of 0.2 to 0.8, 0.5 becomes 0.4 here and 0.5 after the division by 0.8.
        L = std::max(0.0, Hi * (L - Lo) / (Hi - Lo));
        Lo = 0;
      }
      if (Hi < 1) L = std::min(1.0, L / Hi);
      return L;
    }
    case BlackPoint:
      return std::max(0.0, LMax * (L - LClicked) / (LMax - LClicked));
    case WhitePoint:
      // LMin stays fixed while LClicked goes to 1; anything lighter is capped.
      return std::min(1.0, LMin + (1 - LMin) / (LClicked - LMin) * (L - LMin));
  }
  return L;
}

void ApplyLightness(TPxBitmap& Bitmap, const TLightnessMap& Map, const TPxMask* Mask,
                    const std::function<void(int Percent)>& OnRow) {
  const int Height = Bitmap.Height();
  for (int Y = 0; Y < Height; ++Y) {
    auto* Row = reinterpret_cast<TRGB*>(Bitmap.Scanline(Y));
    for (int X = 0; X < Bitmap.Width(); ++X) {
      if (Mask && Mask->GetPixel(X, Y) <= 0) continue;
      double H, S, L;
      ConvertRGBToHSL(Row[X], H, S, L);
      ConvertHSLToRGB(Row[X], H, S, Map.Apply(L));
    }
    if (OnRow) OnRow(Height > 1 ? Y * 100 / (Height - 1) : 100);
  }
}

}  // namespace vindral

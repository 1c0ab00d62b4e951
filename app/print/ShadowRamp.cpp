/*
 * Paints a right and a bottom shadow into a white bitmap with one strip routine, whose rows and
 * positions two lambdas map onto the two edges, both shaded by the same exponential ramp.
 */
#include "app/print/ShadowRamp.h"

#include <algorithm>
#include <cmath>

namespace vindral {

int ShadowGrey(double S) {
  return std::clamp(static_cast<int>(std::nearbyint(255.0 * std::exp(S - 1.0))), 0, 255);
}

namespace {

// One strip: Length rows along it, Thickness positions across; Put(j, i, v)
// stores a grey at row j, position i.
template <typename PutFn>
void SoftStrip(int Length, int Thickness, PutFn Put) {
  if (Length <= 0 || Thickness <= 0) return;
  for (int J = 0; J < Length; ++J) {
    // S falls from 1 at row 0 to 0 a third of the way along, so this grey goes from 255 to 94 and
    // from there on the ramp across the strip decides.
    const int Fade = ShadowGrey((Length - 3.0 * J) / Length);
    // The last Thickness rows start ever further out: with Length 100 and Thickness 10, row 95
    // starts at position 5.
    const int From = std::max(0, J - (Length - Thickness));
    for (int I = From; I < Thickness; ++I) Put(J, I, std::max(Fade, ShadowGrey(static_cast<double>(I) / Thickness)));
  }
}

}  // namespace

QImage SoftShadowBitmap(int Width, int Height, int RightFrom, int BottomFrom) {
  QImage Image(std::max(1, Width), std::max(1, Height), QImage::Format_RGB32);
  if (Image.isNull()) return Image;
  Image.fill(Qt::white);
  auto Set = [&](int X, int Y, int Grey) {
    if (X >= 0 && Y >= 0 && X < Image.width() && Y < Image.height())
      reinterpret_cast<QRgb*>(Image.scanLine(Y))[X] = qRgb(Grey, Grey, Grey);
  };
  RightFrom = std::max(0, RightFrom);
  BottomFrom = std::max(0, BottomFrom);
  SoftStrip(Image.height(), Image.width() - RightFrom, [&](int J, int I, int Grey) { Set(RightFrom + I, J, Grey); });
  SoftStrip(Image.width(), Image.height() - BottomFrom, [&](int J, int I, int Grey) { Set(J, BottomFrom + I, Grey); });
  return Image;
}

}  // namespace vindral

/*
 * Paints a gradient as 100 solid bands. MakeRamp supplies one colour per band, BandEdge places the
 * bands along the height or width, and MirroredEntry reorders the ramp for the effects that meet
 * in the middle. Nothing is kept between calls.
 */
#include "puzzler/GradientRamp.h"

#include <QPainter>
#include <cmath>

namespace vindral::puzzler {
namespace {

int Channel(TColor C, int Shift) {
  return (static_cast<std::uint32_t>(C) >> Shift) & 0xFF;
}

// Band edges round half to even, as the arithmetic of the original panel
// did; for sizes that are multiples of 100 no half ever occurs.
int BandEdge(int Extent, int I) {
  return static_cast<int>(std::nearbyint(static_cast<double>(Extent) * I / 100.0));
}

// Uses each entry once: bands 0 to 49 climb the odd entries 1 to 99, bands 50 to 99 descend the
// even ones from 98 to 0.
int MirroredEntry(int Band) {
  return Band < 50 ? 2 * Band + 1 : 198 - 2 * Band;
}

}  // namespace

TColorRamp MakeRamp(TColor A, TColor B) {
  const TColor RgbA = ColorToRGB(A);
  const TColor RgbB = ColorToRGB(B);
  TColorRamp Ramp{};
  for (int I = 0; I < 100; ++I) {
    std::uint32_t Value = 0;
    for (int Shift : {0, 8, 16}) {
      const double From = Channel(RgbA, Shift);
      const double To = Channel(RgbB, Shift);
      // The last entry stops just short of B: from 0 to 255, entry 99 is 252. Results stay within
      // 0..255, so the shifted channels can't run into each other.
      const int C = static_cast<int>(std::trunc(From + (To - From) * I / 100.0));
      Value |= static_cast<std::uint32_t>(C) << Shift;
    }
    Ramp[I] = static_cast<TColor>(Value);
  }
  return Ramp;
}

void PaintGradient(QImage& Target, TDirection Effect, TColor ColorStart, TColor ColorEnd) {
  QPainter Painter(&Target);
  const int W = Target.width();
  const int H = Target.height();
  if (Effect == bdFlat) {
    Painter.fillRect(0, 0, W, H, ToQColor(ColorStart));
    return;
  }
  if (Effect == bdStretchImage || Effect == bdTileImage) return;
  const bool Reversed = Effect == bdDown || Effect == bdRight || Effect == bdHorzOut || Effect == bdVertOut;
  const TColorRamp Ramp = Reversed ? MakeRamp(ColorEnd, ColorStart) : MakeRamp(ColorStart, ColorEnd);
  // Names the direction of the stripes: horizontal bands are stacked along the height.
  const bool Horizontal = Effect == bdUp || Effect == bdDown || Effect == bdHorzIn || Effect == bdHorzOut;
  const bool Mirrored = Effect == bdHorzIn || Effect == bdHorzOut || Effect == bdVertIn || Effect == bdVertOut;
  const int Extent = Horizontal ? H : W;
  for (int Band = 0; Band < 100; ++Band) {
    const int From = BandEdge(Extent, Band);
    const int To = BandEdge(Extent, Band + 1);
    // Below 100 pixels some bands have no width; an extent of 41 shows 41 of the 100 colours.
    if (To <= From) continue;
    const QColor Color = ToQColor(Ramp[Mirrored ? MirroredEntry(Band) : Band]);
    if (Horizontal)
      Painter.fillRect(0, From, W, To - From, Color);
    else
      Painter.fillRect(From, 0, To - From, H, Color);
  }
}

}  // namespace vindral::puzzler

#pragma once
// The colour ramp and the band layout behind the gradient panel's
// backgrounds, apart from any widget so the designer's preview and the tests
// paint the same pixels.

#include <QImage>
#include <array>

#include "platform/graphics/Colors.h"

namespace vindral::puzzler {

enum TDirection {
  bdFlat,
  bdStretchImage,
  bdTileImage,
  bdUp,
  bdDown,
  bdLeft,
  bdRight,
  bdHorzIn,
  bdHorzOut,
  bdVertIn,
  bdVertOut
};

using TColorRamp = std::array<TColor, 100>;

// Entry i of the ramp from A to B, per channel A + (B - A) * i / 100,
// truncated; both colours are resolved to RGB first.
TColorRamp MakeRamp(TColor A, TColor B);

// Paints one of the gradient backgrounds (bdUp .. bdVertOut) or bdFlat into
// the whole image; the picture effects leave the image as it is.
void PaintGradient(QImage& Target, TDirection Effect, TColor ColorStart, TColor ColorEnd);

}  // namespace vindral::puzzler

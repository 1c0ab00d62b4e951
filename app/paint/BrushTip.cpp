/*
 * Draws the brush tip into a mask, from a faint outer rim to the full core. Shapes are laid over
 * each other from the outside in, and each later one overwrites the grey of the earlier, so the
 * order of the calls sets the soft edge.
 */
#include "app/paint/BrushTip.h"

#include <algorithm>
#include <cstdint>

#include "platform/rtl/MulDiv.h"

namespace vindral {

bool EllipseContains(int X1, int Y1, int X2, int Y2, int X, int Y) {
  if (X < X1 || X >= X2 || Y < Y1 || Y >= Y2) return false;
  // Doubled coordinates keep the centres of pixels and of the box whole.
  const int64_t Rx = X2 - X1, Ry = Y2 - Y1;
  // In a 4x4 box at 0,0 the corner pixel has Dx = Dy = -3 and gives 288 > 256, outside; pixel 1,0
  // gives 16 + 144 = 160, inside.
  const int64_t Dx = 2 * int64_t(X) + 1 - (X1 + X2), Dy = 2 * int64_t(Y) + 1 - (Y1 + Y2);
  return Dx * Dx * Ry * Ry + Dy * Dy * Rx * Rx <= Rx * Rx * Ry * Ry;
}

namespace {

void DrawEllipse(TPxMask& Tip, int X1, int Y1, int X2, int Y2, int Grey) {
  for (int Y = std::max(Y1, 0); Y < std::min(Y2, Tip.Height()); ++Y)
    for (int X = std::max(X1, 0); X < std::min(X2, Tip.Width()); ++X)
      if (EllipseContains(X1, Y1, X2, Y2, X, Y)) Tip.SetPixel(X, Y, Grey);
}

void FillRect(TPxMask& Tip, int X1, int Y1, int X2, int Y2, int Grey) {
  for (int Y = Y1; Y < Y2; ++Y)
    for (int X = X1; X < X2; ++X) Tip.SetPixel(X, Y, Grey);
}

void FrameRect(TPxMask& Tip, int X1, int Y1, int X2, int Y2, int Grey) {
  if (X2 <= X1 || Y2 <= Y1) return;
  FillRect(Tip, X1, Y1, X2, Y1 + 1, Grey);
  FillRect(Tip, X1, Y2 - 1, X2, Y2, Grey);
  FillRect(Tip, X1, Y1, X1 + 1, Y2, Grey);
  FillRect(Tip, X2 - 1, Y1, X2, Y2, Grey);
}

}  // namespace

void BuildBrushTip(TPxMask& Tip, int BrushSize, int Shape, int Density, int Tool) {
  // The extra pixel on each side holds the soft rim and stays 0 for hard tips.
  const int S = std::max(BrushSize, 1), T = S + 2;
  const int D = Tool == kSelectionBrushTool ? 255 : std::clamp(Density, 0, 255);
  const bool Soft = Shape >= 2 && Tool != kSelectionBrushTool;
  Tip.AllocateBits(T, T, 8);
  Tip.Fill(0);
  // Below size 3 a round tip is drawn as a square.
  if (S > 2 && (Shape & 1)) {
    bool Ring = false;
    if (Soft) {
      DrawEllipse(Tip, 0, 0, T, T, D / 4);
      if (S >= 10) {
        DrawEllipse(Tip, 1, 1, S + 1, S + 1, MulDiv(D, 3, 5));
        Ring = true;
      }
    }
    if (Ring)
      DrawEllipse(Tip, 2, 2, S, S, D);
    else
      DrawEllipse(Tip, 1, 1, S + 1, S + 1, D);
  } else {
    FillRect(Tip, 1, 1, S + 1, S + 1, D);
    if (Soft) {
      FrameRect(Tip, 0, 0, T, T, D / 4);
      if (S > 9) FrameRect(Tip, 1, 1, S + 1, S + 1, MulDiv(D, 3, 5));
    }
  }
  Tip.SyncRect();
}

}  // namespace vindral

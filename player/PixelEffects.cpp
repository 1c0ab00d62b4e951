// The pixel family: the fade and the pivots address the 32-bit pixels
// directly (blue, green, red and a fourth byte that stays as it is).

#include <cmath>
#include <cstring>

#include "player/PSEffect.h"

namespace vindral::player {

void BlendBitmaps(QImage& Display, const QImage& Image, int Progress) {
  const int W = std::min(Display.width(), Image.width()), H = std::min(Display.height(), Image.height());
  const uint32_t Keep = uint32_t(100 - Progress), Take = uint32_t(Progress);
  for (int Y = 0; Y < H; ++Y) {
    auto* Out = reinterpret_cast<uint32_t*>(Display.scanLine(Y));
    const auto* In = reinterpret_cast<const uint32_t*>(Image.constScanLine(Y));
    for (int X = 0; X < W; ++X) {
      const uint32_t A = Out[X], B = In[X];
      // Each weighted sum is at most 25500, where multiplying by 41944 and
      // shifting by 22 equals dividing by 100.
      const uint32_t Blue = (((A & 0xFF) * Keep + (B & 0xFF) * Take) * 41944u) >> 22;
      const uint32_t Green = ((((A >> 8) & 0xFF) * Keep + ((B >> 8) & 0xFF) * Take) * 41944u) >> 22;
      const uint32_t Red = ((((A >> 16) & 0xFF) * Keep + ((B >> 16) & 0xFF) * Take) * 41944u) >> 22;
      Out[X] = (A & 0xFF000000u) | (Red << 16) | (Green << 8) | Blue;
    }
  }
}

bool PivotSizeSupported(int W, int H) {
  // Every offset from the pivot times 65536 must stay within 32 bits and its
  // shifted result within 16, or the swing wraps around.
  const int64_t U = int64_t(W) + 2, V = int64_t(H) + 2;
  return U * U + V * V < int64_t(32767) * 32767;
}

void RotateBitmap(QImage& Display, const QImage& Image, int Cx, int Cy, double Angle) {
  const int W = Image.width(), H = Image.height();
  if (Display.width() != W || Display.height() != H || W <= 0 || H <= 0) return;
  if (!PivotSizeSupported(W, H)) {
    for (int Y = 0; Y < H; ++Y) std::memcpy(Display.scanLine(Y), Image.constScanLine(Y), size_t(W) * 4);
    return;
  }
  const int32_t C = int32_t(std::trunc(std::sin(-Angle) * 65536));
  const int32_t D = int32_t(std::trunc(std::cos(-Angle) * 65536));
  for (int Y = 0; Y < H; ++Y) {
    auto* Out = reinterpret_cast<uint32_t*>(Display.scanLine(Y));
    const int32_t V = (H - Y) - Cy;
    const int32_t U0 = 1 - Cx;
    // Both sums grow by D and C from one column to the next.
    int32_t SumX = D * U0 - C * V, SumY = C * U0 + D * V;
    for (int X = 0; X < W; ++X, SumX += D, SumY += C) {
      const int32_t SX = Cx + int16_t(SumX >> 16), SY = Cy + int16_t(SumY >> 16);
      if (SX >= 0 && SX < W && SY >= 0 && SY < H)
        Out[X] = reinterpret_cast<const uint32_t*>(Image.constScanLine(H - 1 - SY))[SX];
    }
  }
}

}  // namespace vindral::player

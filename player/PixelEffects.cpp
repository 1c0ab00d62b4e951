// The pixel family: the fade and the pivots address the 32-bit pixels
// directly (blue, green, red and a fourth byte that stays as it is).

#include <cmath>
#include <cstring>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "player/PSEffect.h"

namespace vindral::player {

namespace {

// Each weighted sum is at most 25500, where multiplying by 41944 and
// shifting by 22 equals dividing by 100.
inline uint32_t BlendPixel(uint32_t A, uint32_t B, uint32_t Keep, uint32_t Take) {
  const uint32_t Blue = (((A & 0xFF) * Keep + (B & 0xFF) * Take) * 41944u) >> 22;
  const uint32_t Green = ((((A >> 8) & 0xFF) * Keep + ((B >> 8) & 0xFF) * Take) * 41944u) >> 22;
  const uint32_t Red = ((((A >> 16) & 0xFF) * Keep + ((B >> 16) & 0xFF) * Take) * 41944u) >> 22;
  return (A & 0xFF000000u) | (Red << 16) | (Green << 8) | Blue;
}

}  // namespace

void BlendBitmaps(QImage& Display, const QImage& Image, int Progress) {
  const int W = std::min(Display.width(), Image.width()), H = std::min(Display.height(), Image.height());
  const uint32_t Keep = uint32_t(100 - Progress), Take = uint32_t(Progress);
  for (int Y = 0; Y < H; ++Y) {
    auto* Out = reinterpret_cast<uint32_t*>(Display.scanLine(Y));
    const auto* In = reinterpret_cast<const uint32_t*>(Image.constScanLine(Y));
    int X = 0;
#ifdef __SSE2__
    // Four pixels at a time in 16-bit lanes; the same division as below,
    // its high half taken by the multiply.
    const __m128i Zero = _mm_setzero_si128(), K = _mm_set1_epi16(int16_t(Keep)), T = _mm_set1_epi16(int16_t(Take)),
                  M = _mm_set1_epi16(int16_t(41944)), Fourth = _mm_set1_epi32(int32_t(0xFF000000u));
    for (; X + 4 <= W; X += 4) {
      const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Out + X));
      const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(In + X));
      const __m128i Low =
          _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(A, Zero), K), _mm_mullo_epi16(_mm_unpacklo_epi8(B, Zero), T));
      const __m128i High =
          _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(A, Zero), K), _mm_mullo_epi16(_mm_unpackhi_epi8(B, Zero), T));
      const __m128i Result =
          _mm_packus_epi16(_mm_srli_epi16(_mm_mulhi_epu16(Low, M), 6), _mm_srli_epi16(_mm_mulhi_epu16(High, M), 6));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + X),
                       _mm_or_si128(_mm_andnot_si128(Fourth, Result), _mm_and_si128(Fourth, A)));
    }
#endif
    for (; X < W; ++X) Out[X] = BlendPixel(Out[X], In[X], Keep, Take);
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
  std::vector<const uint32_t*> Rows(static_cast<size_t>(H));
  for (int Y = 0; Y < H; ++Y) Rows[size_t(Y)] = reinterpret_cast<const uint32_t*>(Image.constScanLine(H - 1 - Y));
  for (int Y = 0; Y < H; ++Y) {
    auto* Out = reinterpret_cast<uint32_t*>(Display.scanLine(Y));
    const int32_t V = (H - Y) - Cy;
    const int32_t U0 = 1 - Cx;
    // Both sums grow by D and C from one column to the next; within the
    // supported sizes the shifted sums fit in 16 bits as they are.
    int32_t SumX = D * U0 - C * V, SumY = C * U0 + D * V;
    for (int X = 0; X < W; ++X, SumX += D, SumY += C) {
      const int32_t SX = Cx + (SumX >> 16), SY = Cy + (SumY >> 16);
      // A turned row crosses the picture's rows every few pixels, which the
      // hardware does not foresee: ask for the pixels 48 columns ahead.
      if ((X & 7) == 0) {
        const int32_t AheadX = Cx + ((SumX + 48 * D) >> 16), AheadY = Cy + ((SumY + 48 * C) >> 16);
        if (uint32_t(AheadX) < uint32_t(W) && uint32_t(AheadY) < uint32_t(H))
          __builtin_prefetch(Rows[size_t(AheadY)] + AheadX);
      }
      if (uint32_t(SX) < uint32_t(W) && uint32_t(SY) < uint32_t(H)) Out[X] = Rows[size_t(SY)][SX];
    }
  }
}

}  // namespace vindral::player

/*
 * Computes plain values for the script functions and keeps no state of its own: packed colours, a
 * pixel format, a cut rectangle and positions in a child list. The two iteration functions work on
 * the caller's Cursor, which First resets and Next advances. Their result -1 means that there is
 * no window to give.
 */
#include "app/script_ui/ImageScriptRules.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Bitmap.h"

namespace vindral {

int32_t EncodeRGB(int32_t R, int32_t G, int32_t B) {
  return 65536 * (R & 255) + 256 * (G & 255) + (B & 255);
}

void DecodeRGB(int32_t RGB, int32_t& R, int32_t& G, int32_t& B) {
  R = (RGB >> 16) & 255;
  G = (RGB >> 8) & 255;
  B = RGB & 255;
}

int32_t MultiplyChannel(int32_t Value, double Factor) {
  // The default rounding mode rounds halves to even, as the script's Round.
  const double Product = std::nearbyint(static_cast<double>(Value) * Factor);
  // Written negated so that a NaN product gives 255 as well.
  if (!(Product < 255.0)) return 255;
  // Far below any channel value the product only says "negative".
  return static_cast<int32_t>(std::max(Product, -2147483648.0));
}

bool PixelFormatOfNumber(int Number, TPxPixelFormat& Format) {
  switch (Number) {
    case pf1bit:
      Format = px1g;
      return true;
    case pf4bit:
    case pf8bit:
      Format = px8p;
      return true;
    case pf32bit:
      Format = px32RGB;
      return true;
    case pfDevice:
    case pf15bit:
    case pf16bit:
    case pf24bit:
    case pfCustom:
      // The image library keeps no 15- or 16-bit colour images.
      Format = px24RGB;
      return true;
    default:
      return false;
  }
}

int WindowIterationFirst(int& Cursor, const std::vector<bool>& IsBrowser) {
  const int Count = static_cast<int>(IsBrowser.size());
  Cursor = -1;
  if (Count == 0) return -1;
  Cursor = 0;
  if (!IsBrowser[0]) return 0;
  // With the browser alone, Cursor stays at 0 and Next finds nothing beyond it.
  if (Count < 2) return -1;
  Cursor = 1;
  return 1;
}

int WindowIterationNext(int& Cursor, const std::vector<bool>& IsBrowser) {
  const int Count = static_cast<int>(IsBrowser.size());
  if (Cursor < 0 || Cursor >= Count - 1) return -1;
  ++Cursor;
  if (!IsBrowser[size_t(Cursor)]) return Cursor;
  // For three children with the browser at 1, one call moves Cursor from 0 to 2.
  if (Cursor >= Count - 1) return -1;
  ++Cursor;
  return Cursor;
}

TPxJPEGCutRect AlignCutRect(int Left, int Top, int Right, int Bottom) {
  // 8 gives 0.5 and so 0, 24 gives 1.5 and so 32; a Right of 100 ends at 96 - 1 = 95.
  const auto Grid = [](int V) { return static_cast<int>(std::nearbyint(V / 16.0)) * 16; };
  TPxJPEGCutRect R;
  R.Left = Grid(Left);
  R.Top = Grid(Top);
  R.Right = Grid(Right) - 1;
  R.Bottom = Grid(Bottom) - 1;
  return R;
}

}  // namespace vindral

/*
 * Holds a plain pixel buffer and the arithmetic for colours and print sizes. The functions keep no
 * state, and the ones that return whole pixels or resolutions pass through ClampToInt.
 */
#include "foundation/system/Utils.h"

#include <cmath>
#include <limits>

namespace vindral {

// Negative sizes become 0, and alpha is ignored without colour.
TDrawBuffer::TDrawBuffer(int AWidth, int AHeight, bool AColor, bool AAlpha)
    : FWidth(AWidth < 0 ? 0 : AWidth),
      FHeight(AHeight < 0 ? 0 : AHeight),
      FHasColor(AColor),
      FBytesPerPixel(AColor ? (AAlpha ? 4 : 3) : 1),
      FHasAlpha(AColor && AAlpha) {
  FData.resize(static_cast<std::size_t>(FWidth) * FHeight * FBytesPerPixel);
}

// Reads three bytes, so it needs a colour buffer; byte planes use GetByte.
void TDrawBuffer::GetPixel(int X, int Y, std::uint8_t& R, std::uint8_t& G, std::uint8_t& B, std::uint8_t& A) const {
  const std::uint8_t* p =
      FData.data() + (static_cast<std::size_t>(X) + static_cast<std::size_t>(Y) * FWidth) * FBytesPerPixel;
  B = p[0];
  G = p[1];
  R = p[2];
  A = FHasAlpha ? p[3] : 255;
}

void TDrawBuffer::SetPixel(int X, int Y, std::uint32_t RGB, std::uint8_t A) {
  std::uint8_t* p =
      FData.data() + (static_cast<std::size_t>(X) + static_cast<std::size_t>(Y) * FWidth) * FBytesPerPixel;
  p[0] = RGB & 0xFF;
  p[1] = (RGB >> 8) & 0xFF;
  p[2] = (RGB >> 16) & 0xFF;
  if (FHasAlpha) p[3] = A;
}

int RGBToGray(int R, int G, int B) {
  // Each term is cut to an integer on its own, so white gives 63 + 15 + 127 + 15 + 31 = 251, not
  // 255.
  return R / 4 + R / 16 + G / 2 + G / 16 + B / 8;
}

void SplitColor(TColor Color, std::uint8_t& R, std::uint8_t& G, std::uint8_t& B) {
  // Red is in the low byte here, while SetPixel takes blue there.
  R = Color & 0xFF;
  G = (Color >> 8) & 0xFF;
  B = (Color >> 16) & 0xFF;
}

TColor MakeColor(std::uint8_t R, std::uint8_t G, std::uint8_t B) {
  return (B << 16) | (G << 8) | R;
}

double InchToMM(double X) {
  return X * 25.4;
}
double MMToInch(double X) {
  return X / 25.4;
}

namespace {
// Converting a double outside the range of int is undefined, so it is limited first; NaN and
// infinities give 0.
int ClampToInt(double v) {
  if (!std::isfinite(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}
}  // namespace

int MMToPixels(double DPI, double MM) {
  return ClampToInt(std::nearbyint(MM / 25.4 * DPI));
}

// A size or resolution of 0 would divide by zero; the dialogs show 0 then.
int PixelsToDPI(double Pixels, double MM) {
  // 300 pixels on 100 mm are 76.2 and give 76.
  return MM == 0 ? 0 : ClampToInt(std::trunc(Pixels / (MM / 25.4)));
}

double PixelsToMM(double Pixels, double DPI) {
  return DPI == 0 ? 0 : Pixels / DPI * 25.4;
}

}  // namespace vindral

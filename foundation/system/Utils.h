#pragma once
// Small pieces shared by the windows and dialogs: a plain pixel buffer, colour
// packing and unpacking, and conversions between inches, millimetres, pixels
// and resolutions.

#include <cstdint>
#include <vector>

#include "foundation/system/Colors.h"

namespace vindral {

// A block of pixels in memory: rows top to bottom without gaps, 4 bytes per
// pixel (blue, green, red, alpha), 3 (blue, green, red), or 1 (a byte plane).
// Coordinates are not checked; callers stay inside the buffer.
class TDrawBuffer {
 public:
  TDrawBuffer(int AWidth, int AHeight, bool AColor, bool AAlpha);

  std::uint8_t* Data() { return FData.data(); }
  const std::uint8_t* Data() const { return FData.data(); }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool HasColor() const { return FHasColor; }
  int BytesPerPixel() const { return FBytesPerPixel; }
  bool HasAlpha() const { return FHasAlpha; }

  void GetPixel(int X, int Y, std::uint8_t& R, std::uint8_t& G, std::uint8_t& B, std::uint8_t& A) const;
  // RGB is $00RRGGBB; A is stored only when the buffer has alpha.
  void SetPixel(int X, int Y, std::uint32_t RGB, std::uint8_t A);
  std::uint8_t GetByte(int X, int Y) const {
    return FData[static_cast<std::size_t>(X) + static_cast<std::size_t>(Y) * FWidth];
  }
  void SetByte(int X, int Y, std::uint8_t Value) {
    FData[static_cast<std::size_t>(X) + static_cast<std::size_t>(Y) * FWidth] = Value;
  }

 private:
  std::vector<std::uint8_t> FData;
  int FWidth;
  int FHeight;
  bool FHasColor;
  int FBytesPerPixel;
  bool FHasAlpha;
};

// R div 4 + R div 16 + G div 2 + G div 16 + B div 8.
int RGBToGray(int R, int G, int B);
inline TColor IntToColor(int Value) {
  return Value;
}
// R from bits 0-7, G from bits 8-15, B from bits 16-23.
void SplitColor(TColor Color, std::uint8_t& R, std::uint8_t& G, std::uint8_t& B);
TColor MakeColor(std::uint8_t R, std::uint8_t G, std::uint8_t B);

double InchToMM(double X);
double MMToInch(double X);
// MM / 25.4 x DPI, rounded to the nearest integer.
int MMToPixels(double DPI, double MM);
// Pixels / (MM / 25.4), truncated; 0 for a size of 0 mm.
int PixelsToDPI(double Pixels, double MM);
// Pixels / DPI x 25.4; 0 for a resolution of 0.
double PixelsToMM(double Pixels, double DPI);

}  // namespace vindral

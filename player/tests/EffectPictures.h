#pragma once
// Pictures made from formulas for the effect tests: every pixel of the new
// picture tells its own column and row, the old picture is one colour that
// no new pixel has.

#include <QImage>
#include <cstdint>

namespace vindral::player::testing {

constexpr uint32_t OldColour = 0xFFFFFFFFu;

inline uint32_t CodedPixel(int X, int Y) {
  return 0xFF000000u | (uint32_t(X & 0xFFF) << 12) | uint32_t(Y & 0xFFF);
}
inline int CodedColumn(uint32_t P) {
  return int((P >> 12) & 0xFFF);
}
inline int CodedRow(uint32_t P) {
  return int(P & 0xFFF);
}

inline QImage CodedPicture(int W, int H) {
  QImage Image(W, H, QImage::Format_RGB32);
  for (int Y = 0; Y < H; ++Y) {
    auto* Row = reinterpret_cast<uint32_t*>(Image.scanLine(Y));
    for (int X = 0; X < W; ++X) Row[X] = CodedPixel(X, Y);
  }
  return Image;
}

inline QImage Plain(int W, int H, uint32_t Colour) {
  QImage Image(W, H, QImage::Format_RGB32);
  Image.fill(Colour);
  return Image;
}

inline uint32_t At(const QImage& Image, int X, int Y) {
  return reinterpret_cast<const uint32_t*>(Image.constScanLine(Y))[X];
}

}  // namespace vindral::player::testing

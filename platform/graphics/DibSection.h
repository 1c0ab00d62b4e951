#pragma once
// A device-independent bitmap section: 1- or 24-bit pixels in one block with
// 32-bit aligned rows stored bottom-up (the first row in memory is the bottom
// row of the picture), which both the image code and the canvas can reach.
// Drawing goes through a QPainter whose transform turns the picture upright.

#include <QImage>
#include <QPainter>
#include <cstdint>
#include <memory>

namespace vindral {

class TDibSection {
 public:
  // False for a zero size or a depth other than 1 and 24 bits.
  bool Create(int Width, int Height, int BitCount);
  void Free() { FImage = QImage(); }
  bool IsValid() const { return !FImage.isNull(); }
  int Width() const { return FImage.width(); }
  int Height() const { return FImage.height(); }
  int BitCount() const { return FImage.isNull() ? 0 : FImage.depth() == 1 ? 1 : 24; }
  int RowLen() const { return FImage.isNull() ? 0 : static_cast<int>(FImage.bytesPerLine()); }
  // The first byte of the block (the bottom row of the picture).
  uint8_t* Bits() { return FImage.isNull() ? nullptr : FImage.bits(); }
  // A painter on the pixels in picture coordinates (0, 0 at the top left).
  std::unique_ptr<QPainter> BeginPaint();
  // The picture upright, as a Qt image.
  QImage ToImage() const { return FImage.mirrored(false, true); }

 private:
  QImage FImage;  // rows bottom-up
};

}  // namespace vindral

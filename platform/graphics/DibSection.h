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
  void Free() { Image_ = QImage(); }
  bool IsValid() const { return !Image_.isNull(); }
  int Width() const { return Image_.width(); }
  int Height() const { return Image_.height(); }
  int BitCount() const { return Image_.isNull() ? 0 : Image_.depth() == 1 ? 1 : 24; }
  int RowLen() const { return Image_.isNull() ? 0 : static_cast<int>(Image_.bytesPerLine()); }
  // The first byte of the block (the bottom row of the picture).
  uint8_t* Bits() { return Image_.isNull() ? nullptr : Image_.bits(); }
  // A painter on the pixels in picture coordinates (0, 0 at the top left).
  std::unique_ptr<QPainter> BeginPaint();
  // The picture upright, as a Qt image.
  QImage ToImage() const { return Image_.mirrored(false, true); }

 private:
  QImage Image_;  // rows bottom-up
};

}  // namespace vindral

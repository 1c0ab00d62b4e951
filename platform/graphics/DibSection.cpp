/*
 * Allocates a zeroed bitmap and hands out painters on it that flip the y axis; BeginPaint returns
 * null until a Create call has succeeded.
 */
#include "platform/graphics/DibSection.h"

#include <cstring>

namespace vindral {

bool TDibSection::Create(int Width, int Height, int BitCount) {
  FImage = QImage();
  if (Width < 1 || Height < 1 || (BitCount != 1 && BitCount != 24)) return false;
  QImage Image(Width, Height, BitCount == 1 ? QImage::Format_Mono : QImage::Format_BGR888);
  if (Image.isNull()) return false;
  std::memset(Image.bits(), 0, static_cast<size_t>(Image.sizeInBytes()));  // padding included
  if (BitCount == 1) Image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  FImage = Image;
  return true;
}

std::unique_ptr<QPainter> TDibSection::BeginPaint() {
  if (FImage.isNull()) return nullptr;
  auto Painter = std::make_unique<QPainter>(&FImage);
  // The scale reaches a point first: with height 10, picture y 2 becomes -2, then 8.
  Painter->translate(0, FImage.height());
  Painter->scale(1, -1);
  return Painter;
}

}  // namespace vindral

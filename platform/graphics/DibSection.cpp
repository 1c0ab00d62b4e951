#include "platform/graphics/DibSection.h"

#include <cstring>

namespace vindral {

bool TDibSection::Create(int Width, int Height, int BitCount) {
  Image_ = QImage();
  if (Width < 1 || Height < 1 || (BitCount != 1 && BitCount != 24)) return false;
  QImage image(Width, Height, BitCount == 1 ? QImage::Format_Mono : QImage::Format_BGR888);
  if (image.isNull()) return false;
  std::memset(image.bits(), 0, static_cast<size_t>(image.sizeInBytes()));  // padding included
  if (BitCount == 1) image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  Image_ = image;
  return true;
}

std::unique_ptr<QPainter> TDibSection::BeginPaint() {
  if (Image_.isNull()) return nullptr;
  auto painter = std::make_unique<QPainter>(&Image_);
  painter->translate(0, Image_.height());
  painter->scale(1, -1);
  return painter;
}

}  // namespace vindral

#include "script/image_api/FastFX.h"

namespace vindral {

int DIBBitsPerPixel(const QImage& Bitmap) {
  switch (Bitmap.format()) {
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
      return 8;
    case QImage::Format_RGB16:
    case QImage::Format_RGB555:
      return 16;
    case QImage::Format_BGR888:
    case QImage::Format_RGB888:
      return 24;
    case QImage::Format_ARGB32:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
      return 32;
    default:
      return 0;
  }
}

uchar* DIBRow(QImage& Bitmap, int Row) {
  return Bitmap.scanLine(Bitmap.height() - 1 - Row);
}

const uchar* DIBRow(const QImage& Bitmap, int Row) {
  return Bitmap.constScanLine(Bitmap.height() - 1 - Row);
}

void Invert(QImage&) {}
void RotateSize(const QImage& Source, QImage& Dest, double) {
  Dest = QImage(Source.size(), Source.format());
}
void Rotate(const QImage&, QImage&, bool, double) {}

}  // namespace vindral

#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <cstring>

namespace vindral {

namespace {

QList<QRgb> BlackWhite() { return {qRgb(0, 0, 0), qRgb(255, 255, 255)}; }

QList<QRgb> GrayRamp() {
  QList<QRgb> table(256);
  for (int i = 0; i < 256; ++i) table[i] = qRgb(i, i, i);
  return table;
}

// Zeroes the bytes after the pixels of every row (and the spare bits of a
// 1-bit row): Qt's conversions leave them as the allocator gave them.
void ClearPadding(QImage& Image) {
  const int64_t bits = static_cast<int64_t>(Image.width()) * Image.depth();
  const int used = static_cast<int>(bits / 8), rest = static_cast<int>(bits % 8);
  const int line = static_cast<int>(Image.bytesPerLine());
  for (int y = 0; y < Image.height(); ++y) {
    uint8_t* row = Image.scanLine(y);
    if (rest) row[used] = static_cast<uint8_t>(row[used] & (0xFF00 >> rest));
    const int from = used + (rest ? 1 : 0);
    if (from < line) std::memset(row + from, 0, static_cast<size_t>(line - from));
  }
}

TPixelFormat Stored(TPixelFormat Format) {
  if (Format == pf4bit) return pf8bit;
  if (Format == pfCustom) return pf32bit;
  return Format;
}

}  // namespace

QImage::Format TBitmap::QtFormat(TPixelFormat Format) {
  switch (Stored(Format)) {
    case pf1bit: return QImage::Format_Mono;
    case pf8bit: return QImage::Format_Indexed8;
    case pf15bit: return QImage::Format_RGB555;
    case pf16bit: return QImage::Format_RGB16;
    case pf24bit: return QImage::Format_BGR888;
    default: return QImage::Format_RGB32;
  }
}

void TBitmap::Rebuild(int NewWidth, int NewHeight, TPixelFormat Format) {
  Width_ = std::max(0, NewWidth);
  Height_ = std::max(0, NewHeight);
  if (Width_ == 0 || Height_ == 0) {
    Image_ = QImage();
    return;
  }
  QImage fresh(Width_, Height_, QtFormat(Format));
  if (fresh.isNull()) throw EOutOfMemory("Out of memory while creating a bitmap");
  // QImage::fill leaves the row padding as the allocator gave it; whole rows
  // reach files and copies, so every byte starts at zero.
  std::memset(fresh.bits(), 0, static_cast<size_t>(fresh.sizeInBytes()));
  if (Format == pf1bit) fresh.setColorTable(BlackWhite());
  if (Stored(Format) == pf8bit) fresh.setColorTable(GrayRamp());
  Image_ = fresh;
}

void TBitmap::SetSize(int NewWidth, int NewHeight) {
  NewWidth = std::max(0, NewWidth);
  NewHeight = std::max(0, NewHeight);
  if (NewWidth == Width() && NewHeight == Height()) return;
  QImage old = Image_;
  Rebuild(NewWidth, NewHeight, PixelFormat_);
  if (old.isNull() || Image_.isNull()) return;
  if (old.colorCount() > 0) Image_.setColorTable(old.colorTable());
  // Only the pixels both sizes have: the old row's padding (bytes, and the
  // spare bits of a 1-bit row) must not turn up as new columns.
  int rows = std::min(old.height(), Image_.height());
  int64_t bits = static_cast<int64_t>(std::min(old.width(), Image_.width())) * old.depth();
  size_t bytes = static_cast<size_t>(bits / 8);
  int rest = static_cast<int>(bits % 8);
  for (int y = 0; y < rows; ++y) {
    uint8_t* dst = Image_.scanLine(y);
    const uint8_t* src = old.constScanLine(y);
    std::memcpy(dst, src, bytes);
    if (rest) dst[bytes] = static_cast<uint8_t>(src[bytes] & (0xFF00 >> rest));
  }
}

void TBitmap::SetPixelFormat(TPixelFormat Format) {
  Format = Format == pf4bit ? pf8bit : Format;
  if (Format == PixelFormat_) return;
  TPixelFormat old = PixelFormat_;
  PixelFormat_ = Format;
  if (Image_.isNull()) return;
  if (QtFormat(old) == QtFormat(Format)) return;
  QImage converted;
  if (Format == pf1bit) {
    // Threshold at half intensity into 0 black, 1 white.
    QImage gray = Image_.convertToFormat(QImage::Format_Grayscale8);
    converted = QImage(gray.width(), gray.height(), QImage::Format_Mono);
    if (!converted.isNull()) {
      converted.setColorTable(BlackWhite());
      std::memset(converted.bits(), 0, static_cast<size_t>(converted.sizeInBytes()));
      for (int y = 0; y < gray.height(); ++y) {
        const uint8_t* src = gray.constScanLine(y);
        uint8_t* dst = converted.scanLine(y);
        for (int x = 0; x < gray.width(); ++x)
          if (src[x] >= 128) dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      }
    }
  } else {
    Qt::ImageConversionFlags flags = Qt::ThresholdDither | Qt::ThresholdAlphaDither | Qt::AvoidDither;
    converted = Image_.convertToFormat(QtFormat(Format), flags);
  }
  if (converted.isNull()) throw EOutOfMemory("Out of memory while converting a bitmap");
  ClearPadding(converted);
  Image_ = converted;
}

bool TBitmap::Monochrome() const {
  if (PixelFormat_ != pf1bit) return false;
  QList<QRgb> table = Image_.isNull() ? BlackWhite() : Image_.colorTable();
  return table.size() == 2 && qRgb(qRed(table[0]), qGreen(table[0]), qBlue(table[0])) == qRgb(0, 0, 0) &&
         qRgb(qRed(table[1]), qGreen(table[1]), qBlue(table[1])) == qRgb(255, 255, 255);
}

void TBitmap::SetMonochrome(bool Value) {
  if (Value) {
    SetPixelFormat(pf1bit);
    if (!Image_.isNull()) Image_.setColorTable(BlackWhite());
  }
}

TCanvas& TBitmap::Canvas() {
  if (!Canvas_) Canvas_ = std::make_unique<TCanvas>(&Image_);
  return *Canvas_;
}

uint8_t* TBitmap::ScanLine(int Row) {
  if (Image_.isNull() || Row < 0 || Row >= Image_.height()) return nullptr;
  return Image_.scanLine(Row);
}

const uint8_t* TBitmap::ScanLine(int Row) const {
  if (Image_.isNull() || Row < 0 || Row >= Image_.height()) return nullptr;
  return Image_.constScanLine(Row);
}

void TBitmap::SetColorTable(const QList<QRgb>& Colors) {
  if (!Image_.isNull() && (Image_.format() == QImage::Format_Mono || Image_.format() == QImage::Format_Indexed8))
    Image_.setColorTable(Colors);
}

void TBitmap::SetImage(const QImage& Image) {
  switch (Image.format()) {
    case QImage::Format_Mono: PixelFormat_ = pf1bit; Image_ = Image; break;
    case QImage::Format_MonoLSB: PixelFormat_ = pf1bit; Image_ = Image.convertToFormat(QImage::Format_Mono); break;
    case QImage::Format_Indexed8: PixelFormat_ = pf8bit; Image_ = Image; break;
    case QImage::Format_RGB555: PixelFormat_ = pf15bit; Image_ = Image; break;
    case QImage::Format_RGB16: PixelFormat_ = pf16bit; Image_ = Image; break;
    case QImage::Format_BGR888: PixelFormat_ = pf24bit; Image_ = Image; break;
    case QImage::Format_RGB888: PixelFormat_ = pf24bit; Image_ = Image.convertToFormat(QImage::Format_BGR888); break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32: PixelFormat_ = pf32bit; Image_ = Image; break;
    default: PixelFormat_ = pf32bit; Image_ = Image.convertToFormat(QImage::Format_ARGB32); break;
  }
  Width_ = Image_.width();
  Height_ = Image_.height();
}

}  // namespace vindral

/*
 * Keeps a bitmap's pixels in a QImage whose Qt format follows the chosen pixel format. A new size
 * or format builds a separate image, fills it from the old one and then assigns it to FImage, so
 * the member's address, which the canvas holds, stays the same. FWidth and FHeight carry the size
 * while there is no image. Resizing and SetPixelFormat's conversions leave the bytes outside the
 * pixels at zero.
 */
#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <cstring>

namespace vindral {

namespace {

QList<QRgb> BlackWhite() {
  return {qRgb(0, 0, 0), qRgb(255, 255, 255)};
}

QList<QRgb> GrayRamp() {
  QList<QRgb> Table(256);
  for (int I = 0; I < 256; ++I) Table[I] = qRgb(I, I, I);
  return Table;
}

// Zeroes the bytes after the pixels of every row (and the spare bits of a
// 1-bit row): Qt's conversions leave them as the allocator gave them.
void ClearPadding(QImage& Image) {
  // A 1-bit row 10 pixels wide has Bits = 10, Used = 1 and Rest = 2; the mask 0xFF00 >> 2 ends in
  // 0xC0, which keeps the top two bits of byte 1.
  const int64_t Bits = static_cast<int64_t>(Image.width()) * Image.depth();
  const int Used = static_cast<int>(Bits / 8), Rest = static_cast<int>(Bits % 8);
  const int Line = static_cast<int>(Image.bytesPerLine());
  for (int Y = 0; Y < Image.height(); ++Y) {
    uint8_t* Row = Image.scanLine(Y);
    if (Rest) Row[Used] = static_cast<uint8_t>(Row[Used] & (0xFF00 >> Rest));
    const int From = Used + (Rest ? 1 : 0);
    if (From < Line) std::memset(Row + From, 0, static_cast<size_t>(Line - From));
  }
}

// pf4bit and pfCustom borrow the layout of another format; pfDevice passes through and reaches
// QtFormat's default branch.
TPixelFormat Stored(TPixelFormat Format) {
  if (Format == pf4bit) return pf8bit;
  if (Format == pfCustom) return pf32bit;
  return Format;
}

}  // namespace

QImage::Format TBitmap::QtFormat(TPixelFormat Format) {
  switch (Stored(Format)) {
    case pf1bit:
      return QImage::Format_Mono;
    case pf8bit:
      return QImage::Format_Indexed8;
    case pf15bit:
      return QImage::Format_RGB555;
    case pf16bit:
      return QImage::Format_RGB16;
    case pf24bit:
      return QImage::Format_BGR888;
    default:
      return QImage::Format_RGB32;
  }
}

void TBitmap::Rebuild(int NewWidth, int NewHeight, TPixelFormat Format) {
  // The sizes are kept even when one of them is zero and no image exists: SetWidth(10) on an empty
  // bitmap stores 10, and a later SetHeight(5) reads it back through Width() and builds 10 x 5.
  FWidth = std::max(0, NewWidth);
  FHeight = std::max(0, NewHeight);
  if (FWidth == 0 || FHeight == 0) {
    FImage = QImage();
    return;
  }
  QImage Fresh(FWidth, FHeight, QtFormat(Format));
  if (Fresh.isNull()) throw EOutOfMemory("Out of memory while creating a bitmap");
  // QImage::fill leaves the row padding as the allocator gave it; whole rows
  // reach files and copies, so every byte starts at zero.
  std::memset(Fresh.bits(), 0, static_cast<size_t>(Fresh.sizeInBytes()));
  if (Format == pf1bit) Fresh.setColorTable(BlackWhite());
  if (Stored(Format) == pf8bit) Fresh.setColorTable(GrayRamp());
  FImage = Fresh;
}

void TBitmap::SetSize(int NewWidth, int NewHeight) {
  NewWidth = std::max(0, NewWidth);
  NewHeight = std::max(0, NewHeight);
  if (NewWidth == Width() && NewHeight == Height()) return;
  // Implicit sharing keeps the old pixels alive in Old while Rebuild replaces FImage.
  QImage Old = FImage;
  Rebuild(NewWidth, NewHeight, FPixelFormat);
  if (Old.isNull() || FImage.isNull()) return;
  // Rebuild gave the default table; the copied bytes are indexes and need the old one to keep
  // their colours.
  if (Old.colorCount() > 0) FImage.setColorTable(Old.colorTable());
  // Only the pixels both sizes have: the old row's padding (bytes, and the
  // spare bits of a 1-bit row) must not turn up as new columns.
  int Rows = std::min(Old.height(), FImage.height());
  int64_t Bits = static_cast<int64_t>(std::min(Old.width(), FImage.width())) * Old.depth();
  size_t Bytes = static_cast<size_t>(Bits / 8);
  int Rest = static_cast<int>(Bits % 8);
  for (int Y = 0; Y < Rows; ++Y) {
    uint8_t* Dst = FImage.scanLine(Y);
    const uint8_t* Src = Old.constScanLine(Y);
    std::memcpy(Dst, Src, Bytes);
    if (Rest) Dst[Bytes] = static_cast<uint8_t>(Src[Bytes] & (0xFF00 >> Rest));
  }
}

void TBitmap::SetPixelFormat(TPixelFormat Format) {
  Format = Format == pf4bit ? pf8bit : Format;
  if (Format == FPixelFormat) return;
  TPixelFormat Old = FPixelFormat;
  // Set before the null check, so that an empty bitmap remembers the format for its first Rebuild.
  FPixelFormat = Format;
  if (FImage.isNull()) return;
  // pfDevice and pf32bit, for example, share one Qt format, so the pixels can stay as they are.
  if (QtFormat(Old) == QtFormat(Format)) return;
  QImage Converted;
  if (Format == pf1bit) {
    // Threshold at half intensity into 0 black, 1 white.
    QImage Gray = FImage.convertToFormat(QImage::Format_Grayscale8);
    Converted = QImage(Gray.width(), Gray.height(), QImage::Format_Mono);
    if (!Converted.isNull()) {
      Converted.setColorTable(BlackWhite());
      std::memset(Converted.bits(), 0, static_cast<size_t>(Converted.sizeInBytes()));
      for (int Y = 0; Y < Gray.height(); ++Y) {
        const uint8_t* Src = Gray.constScanLine(Y);
        uint8_t* Dst = Converted.scanLine(Y);
        // The row starts at zero, so only white pixels need a bit: X = 10 sets 0x80 >> 2 = 0x20 in
        // byte 1.
        for (int X = 0; X < Gray.width(); ++X)
          if (Src[X] >= 128) Dst[X >> 3] |= static_cast<uint8_t>(0x80 >> (X & 7));
      }
    }
  } else {
    // These flags pick the nearest colour instead of dithering, so flat areas stay flat.
    Qt::ImageConversionFlags Flags = Qt::ThresholdDither | Qt::ThresholdAlphaDither | Qt::AvoidDither;
    Converted = FImage.convertToFormat(QtFormat(Format), Flags);
  }
  if (Converted.isNull()) throw EOutOfMemory("Out of memory while converting a bitmap");
  ClearPadding(Converted);
  FImage = Converted;
}

bool TBitmap::Monochrome() const {
  if (FPixelFormat != pf1bit) return false;
  QList<QRgb> Table = FImage.isNull() ? BlackWhite() : FImage.colorTable();
  // qRgb sets alpha to 255 on both sides, so only the colours are compared; order counts, and
  // white before black gives false.
  return Table.size() == 2 && qRgb(qRed(Table[0]), qGreen(Table[0]), qBlue(Table[0])) == qRgb(0, 0, 0) &&
         qRgb(qRed(Table[1]), qGreen(Table[1]), qBlue(Table[1])) == qRgb(255, 255, 255);
}

void TBitmap::SetMonochrome(bool Value) {
  if (Value) {
    SetPixelFormat(pf1bit);
    // SetPixelFormat returns early on a bitmap that is already 1-bit, so the table is reset here
    // as well.
    if (!FImage.isNull()) FImage.setColorTable(BlackWhite());
  }
}

TCanvas& TBitmap::Canvas() {
  if (!FCanvas) FCanvas = std::make_unique<TCanvas>(&FImage);
  return *FCanvas;
}

// The non-const scanLine detaches an image whose pixels are shared with a copy, so the address can
// differ from one the const overload gave before.
uint8_t* TBitmap::ScanLine(int Row) {
  if (FImage.isNull() || Row < 0 || Row >= FImage.height()) return nullptr;
  return FImage.scanLine(Row);
}

const uint8_t* TBitmap::ScanLine(int Row) const {
  if (FImage.isNull() || Row < 0 || Row >= FImage.height()) return nullptr;
  return FImage.constScanLine(Row);
}

void TBitmap::SetColorTable(const QList<QRgb>& Colors) {
  if (!FImage.isNull() && (FImage.format() == QImage::Format_Mono || FImage.format() == QImage::Format_Indexed8))
    FImage.setColorTable(Colors);
}

void TBitmap::SetImage(const QImage& Image) {
  switch (Image.format()) {
    case QImage::Format_Mono:
      FPixelFormat = pf1bit;
      FImage = Image;
      break;
    case QImage::Format_MonoLSB:
      FPixelFormat = pf1bit;
      // Rows must hold the leftmost pixel in the highest bit, so the bit order is turned round.
      FImage = Image.convertToFormat(QImage::Format_Mono);
      break;
    case QImage::Format_Indexed8:
      FPixelFormat = pf8bit;
      FImage = Image;
      break;
    case QImage::Format_RGB555:
      FPixelFormat = pf15bit;
      FImage = Image;
      break;
    case QImage::Format_RGB16:
      FPixelFormat = pf16bit;
      FImage = Image;
      break;
    case QImage::Format_BGR888:
      FPixelFormat = pf24bit;
      FImage = Image;
      break;
    case QImage::Format_RGB888:
      FPixelFormat = pf24bit;
      FImage = Image.convertToFormat(QImage::Format_BGR888);
      break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
      FPixelFormat = pf32bit;
      // An ARGB32 image keeps its format, and with it the alpha in the fourth byte.
      FImage = Image;
      break;
    default:
      FPixelFormat = pf32bit;
      FImage = Image.convertToFormat(QImage::Format_ARGB32);
      break;
  }
  // A null image takes the default branch, and both sizes become zero.
  FWidth = FImage.width();
  FHeight = FImage.height();
}

}  // namespace vindral

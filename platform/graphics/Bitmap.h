#pragma once
// The windowing library's bitmap: a device-independent image with a pixel
// format, a colour table and rows reachable by ScanLine, kept in a QImage so
// that the canvas (QPainter) draws into the same pixels.
//
// Formats and their rows (all rows 32-bit aligned, row 0 at the top):
//   pf1bit  1 bit a pixel, most significant bit first, two-entry colour table
//   pf8bit  one byte a pixel indexing the colour table
//   pf15bit one 16-bit word a pixel, 5-5-5 bits red, green, blue
//   pf16bit one 16-bit word a pixel, 5-6-5 bits
//   pf24bit blue, green, red bytes
//   pf32bit blue, green, red and a fourth byte
// pfDevice is held like pf32bit (the screen's depth). pf4bit has no row form
// here: asking for it gives pf8bit, so readers of the format see 8 bits.

#include <QImage>
#include <QList>
#include <cstdint>

#include <memory>

#include "platform/graphics/Canvas.h"
#include "platform/rtl/SysUtils.h"

namespace vindral {

enum TPixelFormat : uint8_t { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TBitmapHandleType : uint8_t { bmDIB, bmDDB };

class TBitmap : public TObject {
 public:
  TBitmap() = default;
  // Copies share nothing drawable: each bitmap has its own canvas.
  TBitmap(const TBitmap& Other)
      : FImage(Other.FImage),
        FWidth(Other.FWidth),
        FHeight(Other.FHeight),
        FPixelFormat(Other.FPixelFormat),
        FHandleType(Other.FHandleType) {}
  TBitmap& operator=(const TBitmap& Other) {
    FImage = Other.FImage;
    FWidth = Other.FWidth;
    FHeight = Other.FHeight;
    FPixelFormat = Other.FPixelFormat;
    FHandleType = Other.FHandleType;
    return *this;
  }
  std::string ClassName() const override { return "TBitmap"; }

  int Width() const { return FImage.isNull() ? FWidth : FImage.width(); }
  int Height() const { return FImage.isNull() ? FHeight : FImage.height(); }
  bool Empty() const { return Width() == 0 || Height() == 0; }
  // Size changes keep the pixels that fit (top left); new pixels are zero.
  void SetWidth(int NewWidth) { SetSize(NewWidth, Height()); }
  void SetHeight(int NewHeight) { SetSize(Width(), NewHeight); }
  void SetSize(int NewWidth, int NewHeight);

  TPixelFormat PixelFormat() const { return FPixelFormat; }
  // Converts the pixels into the new format (to 1 bit by threshold).
  void SetPixelFormat(TPixelFormat Format);
  bool Monochrome() const;
  // True: 1 bit with black and white; False on a 1-bit bitmap: its colours.
  void SetMonochrome(bool Value);
  TBitmapHandleType HandleType() const { return FHandleType; }
  void SetHandleType(TBitmapHandleType Type) { FHandleType = Type; }

  // The first byte of row Row (0 is the top); nullptr outside the bitmap.
  uint8_t* ScanLine(int Row);
  const uint8_t* ScanLine(int Row) const;
  int BytesPerLine() const { return FImage.isNull() ? 0 : static_cast<int>(FImage.bytesPerLine()); }

  // The colour table of pf1bit and pf8bit bitmaps as 0xAARRGGBB values.
  QList<QRgb> ColorTable() const { return FImage.colorTable(); }
  void SetColorTable(const QList<QRgb>& Colors);

  void Assign(const TBitmap& Source) { *this = Source; }
  // The pixels, for the canvas and for exchange with Qt.
  QImage& Image() { return FImage; }
  const QImage& Image() const { return FImage; }
  // Takes an image of any format; formats without a pixel format of their own
  // are converted to pf32bit.
  void SetImage(const QImage& Image);

  static QImage::Format QtFormat(TPixelFormat Format);
  // The canvas drawing into the pixels (created on first use).
  TCanvas& Canvas();

 private:
  void Rebuild(int NewWidth, int NewHeight, TPixelFormat Format);

  QImage FImage;
  int FWidth = 0;
  int FHeight = 0;
  TPixelFormat FPixelFormat = pfDevice;
  TBitmapHandleType FHandleType = bmDIB;
  std::unique_ptr<TCanvas> FCanvas;
};

}  // namespace vindral

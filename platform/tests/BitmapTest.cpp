// The windowing library's bitmap over QImage and the DIB section.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/DibSection.h"

using namespace vindral;

TEST(Bitmap, ResizingKeepsTheTopLeftAndZeroesTheRest) {
  TBitmap b;
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.PixelFormat(), pfDevice);
  b.SetPixelFormat(pf24bit);
  b.SetSize(3, 2);
  EXPECT_EQ(b.BytesPerLine(), 12);
  b.ScanLine(1)[0] = 9;
  b.SetWidth(5);
  b.SetHeight(3);
  EXPECT_EQ(b.ScanLine(1)[0], 9);
  EXPECT_EQ(b.ScanLine(2)[0], 0);
  EXPECT_EQ(b.ScanLine(3), nullptr);
  EXPECT_EQ(b.ScanLine(-1), nullptr);
}

TEST(Bitmap, WideningNeverShowsTheOldRowPadding) {
  // Rows filled whole, padding included, as a codec copying packed rows does.
  for (TPixelFormat format : {pf1bit, pf8bit, pf24bit}) {
    SCOPED_TRACE(static_cast<int>(format));
    TBitmap b;
    b.SetPixelFormat(format);
    b.SetSize(3, 2);
    for (int y = 0; y < 2; ++y) std::memset(b.ScanLine(y), 0xFF, static_cast<size_t>(b.BytesPerLine()));
    b.SetWidth(40);
    const int used = format == pf1bit ? 0 : format == pf8bit ? 3 : 9;
    for (int y = 0; y < 2; ++y) {
      const uint8_t* row = b.ScanLine(y);
      if (format == pf1bit) {
        EXPECT_EQ(row[0], 0xE0) << y;  // the three pixels, nothing after them
      } else {
        EXPECT_EQ(row[used - 1], 0xFF) << y;
      }
      for (int i = format == pf1bit ? 1 : used; i < b.BytesPerLine(); ++i) ASSERT_EQ(row[i], 0) << y << " " << i;
    }
  }
}

TEST(Bitmap, FormatsConvertTheirPixels) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(2, 1);
  b.ScanLine(0)[0] = b.ScanLine(0)[1] = b.ScanLine(0)[2] = 255;  // white, black
  b.SetPixelFormat(pf1bit);
  EXPECT_TRUE(b.Monochrome());
  EXPECT_EQ(b.ScanLine(0)[0] & 0xC0, 0x80);
  b.SetPixelFormat(pf4bit);  // no 4-bit rows here: 8 bits
  EXPECT_EQ(b.PixelFormat(), pf8bit);
  b.SetPixelFormat(pf32bit);
  EXPECT_EQ(b.ScanLine(0)[4], 0);
  EXPECT_EQ(b.ScanLine(0)[0], 255);
  b.SetPixelFormat(pf16bit);
  EXPECT_EQ(b.BytesPerLine(), 4);
}

TEST(Bitmap, TakesImagesOfAnyFormat) {
  QImage rgba(2, 2, QImage::Format_RGBA8888);
  rgba.fill(QColor(10, 20, 30));
  TBitmap b;
  b.SetImage(rgba);
  EXPECT_EQ(b.PixelFormat(), pf32bit);
  EXPECT_EQ(b.ScanLine(0)[0], 30);  // blue first
  QImage rgb(2, 2, QImage::Format_RGB888);
  rgb.fill(QColor(10, 20, 30));
  b.SetImage(rgb);
  EXPECT_EQ(b.PixelFormat(), pf24bit);
  EXPECT_EQ(b.ScanLine(0)[0], 30);
}

TEST(DibSection, RowsAreBottomUpAndDrawingIsUpright) {
  TDibSection dib;
  EXPECT_FALSE(dib.Create(4, 4, 8));
  ASSERT_TRUE(dib.Create(4, 3, 24));
  EXPECT_EQ(dib.RowLen(), 12);
  {
    auto painter = dib.BeginPaint();
    painter->fillRect(0, 0, 4, 1, QColor(255, 0, 0));  // the top row
  }
  EXPECT_EQ(dib.Bits()[2 * 12 + 2], 255);  // the last row in memory
  EXPECT_EQ(dib.Bits()[2], 0);
  EXPECT_EQ(dib.ToImage().pixelColor(0, 0), QColor(255, 0, 0));
}

// The windowing library's bitmap over QImage and the DIB section.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/DibSection.h"

using namespace vindral;

TEST(Bitmap, ResizingKeepsTheTopLeftAndZeroesTheRest) {
  TBitmap B;
  EXPECT_TRUE(B.Empty());
  EXPECT_EQ(B.PixelFormat(), pfDevice);
  B.SetPixelFormat(pf24bit);
  B.SetSize(3, 2);
  // Three pixels of 3 bytes take 9 bytes, and rows are rounded up to a multiple of four, hence 12.
  EXPECT_EQ(B.BytesPerLine(), 12);
  B.ScanLine(1)[0] = 9;
  B.SetWidth(5);
  B.SetHeight(3);
  EXPECT_EQ(B.ScanLine(1)[0], 9);
  EXPECT_EQ(B.ScanLine(2)[0], 0);
  // Rows outside 0 to Height - 1 give a null pointer instead of an address beyond the pixels.
  EXPECT_EQ(B.ScanLine(3), nullptr);
  EXPECT_EQ(B.ScanLine(-1), nullptr);
}

TEST(Bitmap, WideningNeverShowsTheOldRowPadding) {
  // Rows filled whole, padding included, as a codec copying packed rows does.
  for (TPixelFormat Format : {pf1bit, pf8bit, pf24bit}) {
    SCOPED_TRACE(static_cast<int>(Format));
    TBitmap B;
    B.SetPixelFormat(Format);
    B.SetSize(3, 2);
    for (int Y = 0; Y < 2; ++Y) std::memset(B.ScanLine(Y), 0xFF, static_cast<size_t>(B.BytesPerLine()));
    B.SetWidth(40);
    // Whole bytes that held the three old pixels: 3 x 1 at 8 bits, 3 x 3 at 24 bits. At 1 bit they
    // share one byte with padding, so that byte is checked separately.
    const int Used = Format == pf1bit ? 0 : Format == pf8bit ? 3 : 9;
    for (int Y = 0; Y < 2; ++Y) {
      const uint8_t* Row = B.ScanLine(Y);
      if (Format == pf1bit) {
        EXPECT_EQ(Row[0], 0xE0) << Y;  // the three pixels, nothing after them
      } else {
        EXPECT_EQ(Row[Used - 1], 0xFF) << Y;
      }
      for (int I = Format == pf1bit ? 1 : Used; I < B.BytesPerLine(); ++I) ASSERT_EQ(Row[I], 0) << Y << " " << I;
    }
  }
}

TEST(Bitmap, FormatsConvertTheirPixels) {
  TBitmap B;
  B.SetPixelFormat(pf24bit);
  B.SetSize(2, 1);
  // Sets the three bytes of the first pixel only; the second is still zero from SetSize.
  B.ScanLine(0)[0] = B.ScanLine(0)[1] = B.ScanLine(0)[2] = 255;  // white, black
  B.SetPixelFormat(pf1bit);
  EXPECT_TRUE(B.Monochrome());
  // The leftmost pixel is the highest bit, so white then black reads as binary 10 in the top two
  // bits.
  EXPECT_EQ(B.ScanLine(0)[0] & 0xC0, 0x80);
  B.SetPixelFormat(pf4bit);  // no 4-bit rows here: 8 bits
  EXPECT_EQ(B.PixelFormat(), pf8bit);
  B.SetPixelFormat(pf32bit);
  // At 4 bytes per pixel, byte 4 begins the second pixel, which stayed black through the 1-bit and
  // 8-bit steps.
  EXPECT_EQ(B.ScanLine(0)[4], 0);
  EXPECT_EQ(B.ScanLine(0)[0], 255);
  B.SetPixelFormat(pf16bit);
  EXPECT_EQ(B.BytesPerLine(), 4);
}

TEST(Bitmap, TakesImagesOfAnyFormat) {
  QImage Rgba(2, 2, QImage::Format_RGBA8888);
  Rgba.fill(QColor(10, 20, 30));
  TBitmap B;
  B.SetImage(Rgba);
  EXPECT_EQ(B.PixelFormat(), pf32bit);
  EXPECT_EQ(B.ScanLine(0)[0], 30);  // blue first
  // This image stores red first, so the bytes have to be swapped, not just copied, for 30 to come
  // first.
  QImage Rgb(2, 2, QImage::Format_RGB888);
  Rgb.fill(QColor(10, 20, 30));
  B.SetImage(Rgb);
  EXPECT_EQ(B.PixelFormat(), pf24bit);
  EXPECT_EQ(B.ScanLine(0)[0], 30);
}

TEST(DibSection, RowsAreBottomUpAndDrawingIsUpright) {
  TDibSection Dib;
  // A depth of 8 bits is refused.
  EXPECT_FALSE(Dib.Create(4, 4, 8));
  ASSERT_TRUE(Dib.Create(4, 3, 24));
  EXPECT_EQ(Dib.RowLen(), 12);
  {
    auto Painter = Dib.BeginPaint();
    Painter->fillRect(0, 0, 4, 1, QColor(255, 0, 0));  // the top row
  }
  // Of three rows the top one lies last, at 2 x 12 = 24, and red is the third byte of a pixel, so
  // byte 26 is checked.
  EXPECT_EQ(Dib.Bits()[2 * 12 + 2], 255);  // the last row in memory
  EXPECT_EQ(Dib.Bits()[2], 0);
  EXPECT_EQ(Dib.ToImage().pixelColor(0, 0), QColor(255, 0, 0));
}

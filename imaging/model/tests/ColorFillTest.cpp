// A whole image in one colour: the colour's bytes as they stand, in every
// pixel of every row, whatever format the image had before.
#include <gtest/gtest.h>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxColorFill.h"
#include "platform/graphics/Colors.h"

using namespace vindral;

TEST(ColorFill, EveryPixelOfTheImageGetsTheColourAs24BitRGB) {
  struct Case {
    const char* Name;
    int Width, Height;
    TPxPixelFormat Before;
    TColor Color;
    TRGB Expected;  // blue, green, red
  };
  const Case Cases[] = {
      {"one pixel", 1, 1, px24RGB, 0x00123456, {0x12, 0x34, 0x56}},
      // Three bytes a pixel: rows of odd widths end in padding.
      {"odd width", 3, 2, px24RGB, clRed, {0x00, 0x00, 0xFF}},
      {"gray before", 17, 5, px8g, clBlue, {0xFF, 0x00, 0x00}},
      {"one bit before", 9, 3, px1g, clWhite, {0xFF, 0xFF, 0xFF}},
      {"four bytes before", 4, 4, px32RGB, clBlack, {0x00, 0x00, 0x00}},
      {"words before", 2, 7, pxRGB48, 0x00808000, {0x80, 0x80, 0x00}},
      // A system colour is not resolved: its index byte is the red one.
      {"system colour", 5, 1, px24RGB, clBtnFace, {0x00, 0x00, 0x0F}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TPxBitmap B(C.Width, C.Height, C.Before);
    FillWithColor(B, C.Color);
    ASSERT_EQ(B.PixelFormat(), px24RGB);
    ASSERT_EQ(B.Width(), C.Width);
    ASSERT_EQ(B.Height(), C.Height);
    int Wrong = 0;
    for (int Y = 0; Y < B.Height(); ++Y) {
      const auto* Row = reinterpret_cast<const TRGB*>(B.Scanline(Y));
      for (int X = 0; X < B.Width(); ++X) Wrong += Row[X] == C.Expected ? 0 : 1;
    }
    EXPECT_EQ(Wrong, 0);
  }
}

TEST(ColorFill, AnEmptyImageStaysEmpty) {
  TPxBitmap B;
  FillWithColor(B, clRed);
  EXPECT_TRUE(B.IsEmpty());
}

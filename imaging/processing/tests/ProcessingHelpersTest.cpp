// Flips and comparisons.
#include <gtest/gtest.h>

#include "imaging/model/PxBitmap.h"
#include "imaging/processing/PxFlip.h"

using namespace vindral;

TEST(Flip, MirrorsEveryFormatAndTheAlphaChannel) {
  TPxBitmap bits(10, 1, px1g);
  bits.GetScanline(0)[0] = 0b10100000;  // pixels 0 and 2
  FlipPxBitmap(bits, fdHorizontal);
  EXPECT_EQ(bits.GetPixelAsRGB(9, 0).r, 255);
  EXPECT_EQ(bits.GetPixelAsRGB(7, 0).r, 255);
  EXPECT_EQ(bits.GetPixelAsRGB(0, 0).r, 0);
  for (TPxPixelFormat f : {px8g, px16g, px24RGB, px32f, pxRGB48, px32RGB}) {
    TPxBitmap b(3, 2, f);
    b.Fill(0);
    b.FillRect(0, 0, 0, 0, 0xFFFFFF);
    b.SetAlpha(0, 0, 5);
    FlipPxBitmap(b, fdHorizontal);
    FlipPxBitmap(b, fdVertical);
    EXPECT_NE(b.GetPixelAsRGB(2, 1).g, 0) << PixelFormatName(f);
    EXPECT_EQ(b.GetPixelAsRGB(0, 0).g, 0) << PixelFormatName(f);
    EXPECT_EQ(b.GetAlpha(2, 1), 5);
  }
}

TEST(Flip, InvertAndCompare) {
  TPxBitmap a(5, 3, px8g), b(5, 3, px8g);
  EXPECT_TRUE(PxBitmapsEqual(a, b));
  InvertBitmapRows(a);
  EXPECT_EQ(a.GetByte(4, 2), 255);
  EXPECT_FALSE(PxBitmapsEqual(a, b));
  InvertBitmapRows(a);
  EXPECT_TRUE(PxBitmapsEqual(a, b));
  b.GetAlphaChannel();
  EXPECT_FALSE(PxBitmapsEqual(a, b));
  TPxBitmap wide(5, 3, px16g);
  EXPECT_FALSE(PxBitmapsEqual(a, wide));
}

// Flips and comparisons.
#include <gtest/gtest.h>

#include "imaging/model/PxBitmap.h"
#include "imaging/processing/PxFlip.h"

using namespace vindral;

TEST(Flip, MirrorsEveryFormatAndTheAlphaChannel) {
  TPxBitmap Bits(10, 1, px1g);
  Bits.GetScanline(0)[0] = 0b10100000;  // pixels 0 and 2
  FlipPxBitmap(Bits, fdHorizontal);
  // Pixel X lands on 9 - X, so 0 and 2 arrive at 9 and 7. The row takes two bytes with six bits of
  // padding, so reversing the bits of whole bytes would not be enough.
  EXPECT_EQ(Bits.GetPixelAsRGB(9, 0).r, 255);
  EXPECT_EQ(Bits.GetPixelAsRGB(7, 0).r, 255);
  EXPECT_EQ(Bits.GetPixelAsRGB(0, 0).r, 0);
  for (TPxPixelFormat F : {px8g, px16g, px24RGB, px32f, pxRGB48, px32RGB}) {
    TPxBitmap B(3, 2, F);
    B.Fill(0);
    B.FillRect(0, 0, 0, 0, 0xFFFFFF);
    B.SetAlpha(0, 0, 5);
    // The two flips together carry (0,0) to (2,1), and the alpha value 5 has to make the same
    // journey.
    FlipPxBitmap(B, fdHorizontal);
    FlipPxBitmap(B, fdVertical);
    EXPECT_NE(B.GetPixelAsRGB(2, 1).g, 0) << PixelFormatName(F);
    EXPECT_EQ(B.GetPixelAsRGB(0, 0).g, 0) << PixelFormatName(F);
    EXPECT_EQ(B.GetAlpha(2, 1), 5);
  }
}

TEST(Flip, InvertAndCompare) {
  TPxBitmap A(5, 3, px8g), B(5, 3, px8g);
  EXPECT_TRUE(PxBitmapsEqual(A, B));
  InvertBitmapRows(A);
  EXPECT_EQ(A.GetByte(4, 2), 255);
  EXPECT_FALSE(PxBitmapsEqual(A, B));
  InvertBitmapRows(A);
  EXPECT_TRUE(PxBitmapsEqual(A, B));
  // Asking for the channel creates it, and alpha on one side alone makes the images unequal.
  B.GetAlphaChannel();
  EXPECT_FALSE(PxBitmapsEqual(A, B));
  TPxBitmap Wide(5, 3, px16g);
  EXPECT_FALSE(PxBitmapsEqual(A, Wide));
}

// Bit runs, colour helpers, flips and comparisons.
#include <gtest/gtest.h>

#include "imaging/model/PxBitmap.h"
#include "imaging/processing/PxFlip.h"
#include "imaging/processing/PxHelpers.h"

using namespace vindral;

TEST(BitRuns, CopyKeepsTheBitsAroundTheRun) {
  uint8_t dest[2] = {0b10000001, 0xFF};
  const uint8_t source[1] = {0xFF};
  CopyBitsUnaligned(dest, source, 5, 0, 2, 1);
  EXPECT_EQ(dest[0], 0b10000111);
  EXPECT_EQ(dest[1], 0xFF);
  // Every offset pair against the bit-by-bit copy.
  const uint8_t pattern[4] = {0xB5, 0x3C, 0xE1, 0x5A};
  for (int so = 0; so < 8; ++so)
    for (int d = 0; d < 8; ++d)
      for (int n = 1; n <= 20; ++n) {
        uint8_t a[5] = {0x55, 0x55, 0x55, 0x55, 0x55}, b[5] = {0x55, 0x55, 0x55, 0x55, 0x55};
        CopyBitsUnaligned(a, pattern, d, so, n, 4);
        CopyBitsOneByOne(b, pattern, d, so, n);
        ASSERT_EQ(std::vector<uint8_t>(a, a + 5), std::vector<uint8_t>(b, b + 5)) << so << " " << d << " " << n;
      }
  uint8_t untouched[1] = {0x12};
  CopyBitsUnaligned(untouched, pattern, -1, 0, 4, 4);
  CopyBitsUnaligned(untouched, pattern, 0, 0, 0, 4);
  EXPECT_EQ(untouched[0], 0x12);
  // Never reads past SourceSize: missing bytes count as zero.
  uint8_t bounded[2] = {0xFF, 0xFF};
  CopyBitsUnaligned(bounded, pattern, 0, 4, 12, 1);
  EXPECT_EQ(bounded[0], 0x50);
  EXPECT_EQ(bounded[1] & 0xF0, 0x00);
}

TEST(ColourHelpers, TriplesClampsAndHSL) {
  EXPECT_EQ(MakeTRGB(1, 2, 3), (TRGB{3, 2, 1}));
  EXPECT_EQ(TRGBToColor(TRGB{3, 2, 1}), 0x030201);
  EXPECT_EQ(PxColorToTRGB(clWindow), (TRGB{255, 255, 255}));
  EXPECT_EQ(ClampByte(300), 255);
  EXPECT_EQ(ClampInt(-4, -3, 3), -3);
  EXPECT_EQ(CeilToInt(1.1), 2);
  EXPECT_EQ(TRGBToGray(TRGB{50, 100, 200}), 117);
  double h, s, l;
  ConvertRGBToHSL(TRGB{128, 128, 128}, h, s, l);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(s, 0);
  ConvertRGBToHSL(TRGB{0, 0, 255}, h, s, l);
  EXPECT_NEAR(h, 0, 1e-12);
  EXPECT_NEAR(s, 1, 1e-12);
  EXPECT_NEAR(l, 0.5, 1e-12);
  for (TRGB c : {TRGB{10, 200, 30}, TRGB{255, 0, 128}, TRGB{1, 2, 3}}) {
    ConvertRGBToHSL(c, h, s, l);
    TRGB back;
    ConvertHSLToRGB(back, h, s, l);
    EXPECT_EQ(back, c);
  }
  TRGB wrapped;
  ConvertHSLToRGB(wrapped, 1.0 + 1.0 / 3, 1, 0.5);
  EXPECT_EQ(wrapped, (TRGB{0, 255, 0}));
  uint8_t pixels[6] = {1, 2, 3, 4, 5, 6}, copy[6];
  CopySwapRedBlue(copy, pixels, 2);
  EXPECT_EQ(copy[0], 3);
  SwapRedBlue(pixels, 2);
  EXPECT_EQ(pixels[3], 6);
  uint16_t words[3] = {1, 2, 3};
  SwapRedBlue48(words, 1);
  EXPECT_EQ(words[0], 3);
}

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

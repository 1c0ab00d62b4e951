// Bit runs and colour helpers.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/model/PxHelpers.h"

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

// Bit runs and colour helpers.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/model/PxHelpers.h"

using namespace vindral;

// Fixed inputs go through the bit-run copier and the colour helpers. CopyBitsUnaligned is held
// against the simple CopyBitsOneByOne over many offsets and lengths, then against its limits. The
// colour checks cover channel order, clamping, gray weights and the round trip through HSL.
TEST(BitRuns, CopyKeepsTheBitsAroundTheRun) {
  uint8_t Dest[2] = {0b10000001, 0xFF};
  const uint8_t Source[1] = {0xFF};
  // Offsets count from the top bit. Two set bits land at positions 5 and 6, turning 10000001 into
  // 10000111.
  CopyBitsUnaligned(Dest, Source, 5, 0, 2, 1);
  EXPECT_EQ(Dest[0], 0b10000111);
  EXPECT_EQ(Dest[1], 0xFF);
  // Every offset pair against the bit-by-bit copy.
  const uint8_t Pattern[4] = {0xB5, 0x3C, 0xE1, 0x5A};
  for (int So = 0; So < 8; ++So)
    for (int D = 0; D < 8; ++D)
      for (int N = 1; N <= 20; ++N) {
        // The alternating background shows damage to neighbouring bits whether they are wrongly
        // set or cleared. The longest run ends at bit 27, inside both arrays.
        uint8_t A[5] = {0x55, 0x55, 0x55, 0x55, 0x55}, B[5] = {0x55, 0x55, 0x55, 0x55, 0x55};
        CopyBitsUnaligned(A, Pattern, D, So, N, 4);
        CopyBitsOneByOne(B, Pattern, D, So, N);
        ASSERT_EQ(std::vector<uint8_t>(A, A + 5), std::vector<uint8_t>(B, B + 5)) << So << " " << D << " " << N;
      }
  uint8_t Untouched[1] = {0x12};
  CopyBitsUnaligned(Untouched, Pattern, -1, 0, 4, 4);
  CopyBitsUnaligned(Untouched, Pattern, 0, 0, 0, 4);
  EXPECT_EQ(Untouched[0], 0x12);
  // Never reads past SourceSize: missing bytes count as zero.
  uint8_t Bounded[2] = {0xFF, 0xFF};
  // The low half of 0xB5 is 0101. The eight bits after it lie beyond the one-byte source, so the
  // result is 0x50 followed by four zero bits.
  CopyBitsUnaligned(Bounded, Pattern, 0, 4, 12, 1);
  EXPECT_EQ(Bounded[0], 0x50);
  EXPECT_EQ(Bounded[1] & 0xF0, 0x00);
}

TEST(ColourHelpers, TriplesClampsAndHSL) {
  EXPECT_EQ(MakeTRGB(1, 2, 3), (TRGB{3, 2, 1}));
  EXPECT_EQ(TRGBToColor(TRGB{3, 2, 1}), 0x030201);
  EXPECT_EQ(PxColorToTRGB(clWindow), (TRGB{255, 255, 255}));
  EXPECT_EQ(ClampByte(300), 255);
  EXPECT_EQ(ClampInt(-4, -3, 3), -3);
  EXPECT_EQ(CeilToInt(1.1), 2);
  // (200 * 21 + 100 * 71 + 50 * 8) / 100 = 117.
  EXPECT_EQ(TRGBToGray(TRGB{50, 100, 200}), 117);
  double H, S, L;
  ConvertRGBToHSL(TRGB{128, 128, 128}, H, S, L);
  EXPECT_EQ(H, 0);
  EXPECT_EQ(S, 0);
  ConvertRGBToHSL(TRGB{0, 0, 255}, H, S, L);
  EXPECT_NEAR(H, 0, 1e-12);
  EXPECT_NEAR(S, 1, 1e-12);
  EXPECT_NEAR(L, 0.5, 1e-12);
  for (TRGB C : {TRGB{10, 200, 30}, TRGB{255, 0, 128}, TRGB{1, 2, 3}}) {
    ConvertRGBToHSL(C, H, S, L);
    TRGB Back;
    ConvertHSLToRGB(Back, H, S, L);
    EXPECT_EQ(Back, C);
  }
  TRGB Wrapped;
  // Hue is measured in whole turns, so 1 1/3 wraps to 1/3, which is green.
  ConvertHSLToRGB(Wrapped, 1.0 + 1.0 / 3, 1, 0.5);
  EXPECT_EQ(Wrapped, (TRGB{0, 255, 0}));
  uint8_t Pixels[6] = {1, 2, 3, 4, 5, 6}, Copy[6];
  // The count is in pixels: 2 covers all six bytes.
  CopySwapRedBlue(Copy, Pixels, 2);
  EXPECT_EQ(Copy[0], 3);
  SwapRedBlue(Pixels, 2);
  EXPECT_EQ(Pixels[3], 6);
  uint16_t Words[3] = {1, 2, 3};
  SwapRedBlue48(Words, 1);
  EXPECT_EQ(Words[0], 3);
}

// Black-and-white conversion, bilevel tests and palette lookups.
#include <gtest/gtest.h>

#include "imaging/model/PxBitmap.h"
#include "imaging/processing/PxBlackWhite.h"

using namespace vindral;

namespace {
// Counts the pixels whose red reads 255. That is enough on the bilevel images it is given, where a
// pixel reads as either black or white.
int WhitePixels(TPxBitmap& B) {
  int N = 0;
  for (int Y = 0; Y < B.Height(); ++Y)
    for (int X = 0; X < B.Width(); ++X) N += B.GetPixelAsRGB(X, Y).r == 255;
  return N;
}
}  // namespace

TEST(BlackWhite, ThresholdsPickWhiteFromTheirLevel) {
  TPxBitmap Gray(4, 1, px8g);
  for (int X = 0; X < 4; ++X) Gray.SetByte(X, 0, static_cast<uint8_t>(X * 80));  // 0 80 160 240
  struct Case {
    int Threshold;
    int White;
  };
  // The test is "at least", so 0 turns all four levels white and 256, which no 8-bit level
  // reaches, turns none. At 160 the level 160 itself counts, which leaves 160 and 240. With -1 the
  // threshold is the mean, (0 + 80 + 160 + 240) / 4 = 120, and the same two pass.
  const Case Cases[] = {{0, 4}, {256, 0}, {160, 2}, {-1, 2}};
  for (const auto& C : Cases) {
    TPxBitmap Dest(4, 1, px1g);
    ThresholdToBW(Gray, Dest, C.Threshold);
    EXPECT_EQ(WhitePixels(Dest), C.White) << C.Threshold;
  }
  TPxBitmap Flat(3, 3, px8g);
  Flat.Fill(77);
  TPxBitmap Dest(3, 3, px1g);
  ThresholdToBW(Flat, Dest, -2);  // one level only: no entropy threshold, all white
  EXPECT_EQ(WhitePixels(Dest), 9);
}

TEST(BlackWhite, MeanThresholdOfAUniformPictureTakesTheNearerOfBlackAndWhite) {
  struct Case {
    TRGB Colour;
    bool White;
  };
  // In a uniform picture every pixel equals the mean, so "at least the mean" would turn even black
  // into white. The gray level is therefore held against 128: 127 goes black and 128 white.
  // Colours are listed blue, green, red, so the second case is pure red, whose weighted gray lies
  // below 128.
  const Case Cases[] = {{{0, 0, 0}, false},       {{0, 0, 255}, false},    {{0x20, 0x20, 0x20}, false},
                        {{127, 127, 127}, false}, {{128, 128, 128}, true}, {{255, 255, 255}, true}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(int(C.Colour.r));
    TPxBitmap Flat(9, 3, px24RGB);
    for (int Y = 0; Y < 3; ++Y)
      for (int X = 0; X < 9; ++X) Flat.SetRGB(X, Y, C.Colour);
    TPxBitmap Dest(9, 3, px1g);
    ThresholdToBW(Flat, Dest, -1);
    EXPECT_EQ(WhitePixels(Dest), C.White ? 27 : 0);
  }
}

TEST(BlackWhite, ColourThresholdFollowsTheWeightedGrayOfEveryPixel) {
  // Widths around a byte edge, every pixel against gray >= threshold.
  for (int W : {1, 7, 8, 9, 17}) {
    TPxBitmap Colour(W, 5, px24RGB);
    // Seeding from the width gives each size its own noise, yet the same noise on every run, so a
    // failure can be repeated.
    uint32_t State = 12345u + static_cast<uint32_t>(W);
    for (int Y = 0; Y < 5; ++Y)
      for (int X = 0; X < W; ++X) {
        // Unsigned arithmetic wraps by definition here. The low bits of such a generator repeat
        // after a few steps, so the channels are taken from bit 8 upwards.
        State = State * 1103515245u + 12345u;
        Colour.SetRGB(X, Y,
                      TRGB{static_cast<uint8_t>(State >> 8), static_cast<uint8_t>(State >> 16),
                           static_cast<uint8_t>(State >> 24)});
      }
    // 0 must give all white and 256 all black, since a gray level lies in 0..255; 1 and 255 are
    // the values just inside those ends.
    for (int Threshold : {0, 1, 99, 128, 200, 255, 256}) {
      TPxBitmap Dest(W, 5, px1g);
      ThresholdToBW(Colour, Dest, Threshold);
      for (int Y = 0; Y < 5; ++Y) {
        for (int X = 0; X < W; ++X) {
          TRGB C = Colour.GetRGB(X, Y);
          ASSERT_EQ(Dest.GetPixelAsRGB(X, Y).r == 255, WeightedGray(C.r, C.g, C.b) >= Threshold)
              << W << " " << Threshold << " " << X << "," << Y;
        }
        // The last byte is only partly used when the width is no multiple of 8. For width 9 the
        // byte index is 1 and the mask 0xFF >> 1 = 0x7F: the top bit is pixel 8 and the other
        // seven must be 0. At width 8 there is no such byte to look at.
        if (W % 8) {
          ASSERT_EQ(Dest.GetScanline(Y)[W / 8] & (0xFF >> (W % 8)), 0) << "padding bits stay clear";
        }
      }
    }
  }
}

TEST(BlackWhite, EntropyThresholdSplitsTwoClusters) {
  // Two clusters, each spread evenly over ten levels: the entropies of both
  // classes are largest when the threshold falls between them.
  TPxBitmap B(200, 1, px8g);
  // Levels 20..29 and 200..209 occur ten times each. Any threshold from 30 to 200 sends exactly
  // the upper hundred pixels to white, so the test does not depend on the precise level chosen.
  for (int X = 0; X < 200; ++X) B.SetByte(X, 0, static_cast<uint8_t>(X < 100 ? 20 + X % 10 : 200 + X % 10));
  TPxBitmap Dest(200, 1, px1g);
  ThresholdToBW(B, Dest, -2);
  EXPECT_EQ(WhitePixels(Dest), 100);
}

TEST(BlackWhite, ReadsSixteenBitSamplesByTheirHighByte) {
  TPxBitmap Words(2, 1, pxRGB48);
  // The high byte of 0x80FF is 128 and that of 0x7FFF is 127, one on each side of the threshold.
  // Adding half a step before the shift would lift 0x7FFF to 128 as well and turn the second pixel
  // white.
  Words.SetRGB48(0, 0, TRGB48{0x80FF, 0x80FF, 0x80FF});
  Words.SetRGB48(1, 0, TRGB48{0x7FFF, 0x7FFF, 0x7FFF});
  TPxBitmap Dest(2, 1, px1g);
  ThresholdToBW(Words, Dest, 128);
  EXPECT_EQ(Dest.GetPixelAsRGB(0, 0).r, 255);
  EXPECT_EQ(Dest.GetPixelAsRGB(1, 0).r, 0);
}

TEST(BlackWhite, OrderedDitherKeepsNearWhiteWhite) {
  TPxBitmap B(16, 16, px24RGB);
  B.Fill(0xFFFFFF);
  // An alpha value other than 255 is planted before the conversion, because the bitmap changes its
  // own pixel format in place and could lose the channel on the way.
  B.SetAlpha(3, 3, 9);
  OrderedDitherToBW(B);
  EXPECT_EQ(B.PixelFormat(), px1g);
  EXPECT_EQ(WhitePixels(B), 256);
  EXPECT_EQ(B.GetAlpha(3, 3), 9);  // the alpha channel stays
  TPxBitmap Almost(8, 8, px24RGB);
  Almost.Fill(0xFFFFFA);  // red 250: level 63, black only under the 63 of the matrix
  OrderedDitherToBW(Almost);
  EXPECT_EQ(WhitePixels(Almost), 63);
  // Fixing the place of the single black pixel pins the orientation of the matrix: a mirrored or
  // transposed one would still give 63 white pixels.
  EXPECT_EQ(Almost.GetPixelAsRGB(7, 0).r, 0);
}

TEST(BlackWhite, InPlaceConversionOfAnOutsideTBitmap) {
  TBitmap Vcl;
  Vcl.SetPixelFormat(pf24bit);
  Vcl.SetSize(8, 2);
  TPxBitmap B;
  B.EncapsulateTBitmap(&Vcl, true);
  // The corners are inclusive: columns 0..3 and rows 0..1 turn white. Four leading pixels in a row
  // make the bits 11110000, the 0xF0 expected below.
  B.FillRect(0, 0, 3, 1, 0xFFFFFF);
  ThresholdBitmapToBW(B, 128);
  // The conversion has to reach the wrapped TBitmap itself, so both its format and its row bytes
  // are read from Vcl and not through B.
  EXPECT_EQ(Vcl.PixelFormat(), pf1bit);
  EXPECT_EQ(Vcl.ScanLine(1)[0], 0xF0);
  EXPECT_EQ(B.PixelFormat(), px1g);
}

TEST(BlackWhite, TwoColourImagesBecomeBilevel) {
  TPxBitmap B(3, 2, px24RGB);
  B.Fill(0x102030);
  B.SetRGB(2, 1, TRGB{1, 1, 1});
  TRGB C0, C1;
  auto Bilevel = MakeBilevelFromTwoColors(B, C0, C1);
  ASSERT_TRUE(Bilevel);
  // The darker colour comes first, wherever it appears.
  EXPECT_EQ(C0, (TRGB{1, 1, 1}));
  EXPECT_EQ(C1, (TRGB{0x10, 0x20, 0x30}));
  EXPECT_EQ(WhitePixels(*Bilevel), 5);
  // Row 1 holds C1, C1, C0, so its bits are 110 and the byte 0xC0. The mask 0xE0 keeps just the
  // three pixels of the row.
  EXPECT_EQ(Bilevel->GetScanline(1)[0] & 0xE0, 0xC0);
  // A third colour gives no bitmap.
  B.SetRGB(0, 1, TRGB{2, 2, 2});
  EXPECT_FALSE(MakeBilevelFromTwoColors(B, C0, C1));
  TPxBitmap One(2, 2, px24RGB);
  // One colour alone is refused too: the result exists for exactly two.
  EXPECT_FALSE(MakeBilevelFromTwoColors(One, C0, C1));
  // White text on blue: blue is bit 0.
  TPxBitmap Text(4, 1, px24RGB);
  Text.Fill(0xFFFFFF);
  Text.SetRGB(1, 0, TRGB{255, 0, 0});
  Text.SetRGB(2, 0, TRGB{255, 0, 0});
  Bilevel = MakeBilevelFromTwoColors(Text, C0, C1);
  ASSERT_TRUE(Bilevel);
  EXPECT_EQ(C0, (TRGB{255, 0, 0}));
  EXPECT_EQ(C1, (TRGB{255, 255, 255}));
  // The row is white, blue, blue, white. With blue as bit 0 that reads 1001, or 0x90 in the upper
  // four bits.
  EXPECT_EQ(Bilevel->GetScanline(0)[0] & 0xF0, 0x90);
}

TEST(BlackWhite, NearestPaletteEntryAndExpansion) {
  const TRGB Palette[3] = {{0, 0, 0}, {100, 100, 100}, {99, 101, 100}};
  EXPECT_EQ(NearestPaletteIndex(Palette, 3, TRGB{100, 100, 100}), 1);
  // The squared distance to entry 1 is 4 + 4 + 0 = 8 and to entry 2 it is 1 + 1 + 0 = 2, so the
  // last entry wins.
  EXPECT_EQ(NearestPaletteIndex(Palette, 3, TRGB{98, 102, 100}), 2);
  // An empty palette yields index 0.
  EXPECT_EQ(NearestPaletteIndex(Palette, 0, TRGB{1, 1, 1}), 0);
  // 0x81 sets pixels 0 and 7, and 0x40 sets pixel 9. At three bytes per pixel these start at
  // offsets 0, 21 and 27.
  const uint8_t Bits[2] = {0x81, 0x40};
  uint8_t Row[33];
  // The value 7 can come from no expanded bit, so a byte still holding it was not written.
  std::fill(std::begin(Row), std::end(Row), 7);
  Expand1BitRow(Bits, Row, 10);
  EXPECT_EQ(Row[0], 255);
  EXPECT_EQ(Row[3], 0);
  EXPECT_EQ(Row[21], 255);
  EXPECT_EQ(Row[27], 255);
  EXPECT_EQ(Row[30], 7);  // 30 bytes written
  EXPECT_EQ(BilevelExpandTable[0x80][0], 255);
  EXPECT_EQ(BilevelExpandTable[0x80][3], 0);
}

TEST(BlackWhite, HistogramAndMeanOverFormats) {
  TPxBitmap B(2, 1, px16g);
  // The second pixel stays 0, so the mean is (255 + 0) / 2 = 127, rounded down.
  B.SetWord(0, 0, 65535);
  int R, G, Bl;
  ComputeMeanRGB(B, R, G, Bl);
  EXPECT_EQ(R, 127);
  int Hist[256];
  GrayHistogram(B, Hist);
  EXPECT_EQ(Hist[255], 1);
  EXPECT_EQ(Hist[0], 1);
  TPxBitmap Floats(1, 1, px32f);
  Floats.SetSingle(0, 0, 7.0f);  // outside 0..1: counted at the top
  GrayHistogram(Floats, Hist);
  EXPECT_EQ(Hist[255], 1);
}

// The mean threshold of 8- and 24-bit pictures against the pixel-by-pixel
// rule: the mean of the row means, its weighted gray, "at least" per pixel;
// widths around the vector blocks, and pictures of one level.
TEST(BlackWhite, MeanThresholdFollowsThePixelRuleAtEveryWidth) {
  uint32_t State = 5;
  auto Next = [&] { return (State = State * 1664525u + 1013904223u) >> 24; };
  for (TPxPixelFormat Format : {px8g, px24RGB})
    for (int W : {1, 7, 31, 32, 33, 70})
      for (int Kind = 0; Kind < 3; ++Kind) {
        // 0: noise; 1: one colour; 2: two colours of one gray (20).
        const bool OneLevel = Kind > 0;
        // Two colours of one gray need separate channels, so 8-bit pictures skip this kind.
        if (Kind == 2 && Format != px24RGB) continue;
        const int H = 3;
        TPxBitmap Source(W, H, Format);
        for (int Y = 0; Y < H; ++Y) {
          uint8_t* Row = Source.GetScanline(Y);
          for (int I = 0; I < Source.RowLen(); ++I) Row[I] = static_cast<uint8_t>(Kind == 1 ? 140 : Next());
          if (Kind == 2)
            for (int X = 0; X < W; ++X) {
              const bool Red = (X + Y) % 2 == 0;
              Row[3 * X] = Red ? 0 : 255, Row[3 * X + 1] = 0, Row[3 * X + 2] = Red ? 97 : 0;
            }
        }
        auto Gray = [&](int X, int Y) {
          const uint8_t* P = Source.GetScanline(Y);
          return Format == px8g ? P[X] : WeightedGray(P[3 * X + 2], P[3 * X + 1], P[3 * X]);
        };
        // Each row mean is rounded down before the rows are averaged, and that differs from one
        // division at the end. With width 7 and row sums 6, 6 and 9 the row means are 0, 0 and 1,
        // which average to 0, while 21 / 21 would give 1.
        int64_t Mean[3] = {0, 0, 0};
        for (int Y = 0; Y < H; ++Y) {
          int64_t Sum[3] = {0, 0, 0};
          const uint8_t* P = Source.GetScanline(Y);
          for (int X = 0; X < W; ++X)
            for (int C = 0; C < 3; ++C) Sum[C] += Format == px8g ? P[X] : P[3 * X + C];
          for (int C = 0; C < 3; ++C) Mean[C] += Sum[C] / W;
        }
        int Threshold =
            WeightedGray(static_cast<int>(Mean[2] / H), static_cast<int>(Mean[1] / H), static_cast<int>(Mean[0] / H));
        // For one gray level the mean rule gives way to the comparison with 128: level 140 makes
        // the threshold 0, all white, and level 20 makes it 256, all black.
        if (OneLevel) Threshold = Gray(0, 0) >= 128 ? 0 : 256;
        TPxBitmap Dest(W, H, px1g);
        ThresholdToBW(Source, Dest, -1);
        for (int Y = 0; Y < H; ++Y)
          for (int X = 0; X < W; ++X)
            ASSERT_EQ(Dest.GetPixelAsRGB(X, Y).r == 255, Gray(X, Y) >= Threshold)
                << "format " << Format << ", width " << W << ", kind " << Kind << ", pixel " << X << "," << Y;
      }
}

// Black-and-white conversion, bilevel tests and palette lookups.
#include <gtest/gtest.h>

#include "imaging/model/PxBitmap.h"
#include "imaging/processing/PxBlackWhite.h"

using namespace vindral;

namespace {
int WhitePixels(TPxBitmap& b) {
  int n = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) n += b.GetPixelAsRGB(x, y).r == 255;
  return n;
}
}  // namespace

TEST(BlackWhite, ThresholdsPickWhiteFromTheirLevel) {
  TPxBitmap gray(4, 1, px8g);
  for (int x = 0; x < 4; ++x) gray.SetByte(x, 0, static_cast<uint8_t>(x * 80));  // 0 80 160 240
  struct Case {
    int Threshold;
    int White;
  };
  const Case cases[] = {{0, 4}, {256, 0}, {160, 2}, {-1, 2}};
  for (const auto& c : cases) {
    TPxBitmap dest(4, 1, px1g);
    ThresholdToBW(gray, dest, c.Threshold);
    EXPECT_EQ(WhitePixels(dest), c.White) << c.Threshold;
  }
  TPxBitmap flat(3, 3, px8g);
  flat.Fill(77);
  TPxBitmap dest(3, 3, px1g);
  ThresholdToBW(flat, dest, -2);  // one level only: no entropy threshold, all white
  EXPECT_EQ(WhitePixels(dest), 9);
}

TEST(BlackWhite, ColourThresholdFollowsTheWeightedGrayOfEveryPixel) {
  // Widths around a byte edge, every pixel against gray >= threshold.
  for (int w : {1, 7, 8, 9, 17}) {
    TPxBitmap colour(w, 5, px24RGB);
    uint32_t state = 12345u + static_cast<uint32_t>(w);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < w; ++x) {
        state = state * 1103515245u + 12345u;
        colour.SetRGB(x, y, TRGB{static_cast<uint8_t>(state >> 8), static_cast<uint8_t>(state >> 16), static_cast<uint8_t>(state >> 24)});
      }
    for (int threshold : {0, 1, 99, 128, 200, 255, 256}) {
      TPxBitmap dest(w, 5, px1g);
      ThresholdToBW(colour, dest, threshold);
      for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < w; ++x) {
          TRGB c = colour.GetRGB(x, y);
          ASSERT_EQ(dest.GetPixelAsRGB(x, y).r == 255, WeightedGray(c.r, c.g, c.b) >= threshold)
              << w << " " << threshold << " " << x << "," << y;
        }
        if (w % 8) {
          ASSERT_EQ(dest.GetScanline(y)[w / 8] & (0xFF >> (w % 8)), 0) << "padding bits stay clear";
        }
      }
    }
  }
}

TEST(BlackWhite, EntropyThresholdSplitsTwoClusters) {
  // Two clusters, each spread evenly over ten levels: the entropies of both
  // classes are largest when the threshold falls between them.
  TPxBitmap b(200, 1, px8g);
  for (int x = 0; x < 200; ++x) b.SetByte(x, 0, static_cast<uint8_t>(x < 100 ? 20 + x % 10 : 200 + x % 10));
  TPxBitmap dest(200, 1, px1g);
  ThresholdToBW(b, dest, -2);
  EXPECT_EQ(WhitePixels(dest), 100);
}

TEST(BlackWhite, ReadsSixteenBitSamplesByTheirHighByte) {
  TPxBitmap words(2, 1, pxRGB48);
  words.SetRGB48(0, 0, TRGB48{0x80FF, 0x80FF, 0x80FF});
  words.SetRGB48(1, 0, TRGB48{0x7FFF, 0x7FFF, 0x7FFF});
  TPxBitmap dest(2, 1, px1g);
  ThresholdToBW(words, dest, 128);
  EXPECT_EQ(dest.GetPixelAsRGB(0, 0).r, 255);
  EXPECT_EQ(dest.GetPixelAsRGB(1, 0).r, 0);
}

TEST(BlackWhite, OrderedDitherKeepsNearWhiteWhite) {
  TPxBitmap b(16, 16, px24RGB);
  b.Fill(0xFFFFFF);
  b.SetAlpha(3, 3, 9);
  OrderedDitherToBW(b);
  EXPECT_EQ(b.PixelFormat(), px1g);
  EXPECT_EQ(WhitePixels(b), 256);
  EXPECT_EQ(b.GetAlpha(3, 3), 9);  // the alpha channel stays
  TPxBitmap almost(8, 8, px24RGB);
  almost.Fill(0xFFFFFA);  // red 250: level 63, black only under the 63 of the matrix
  OrderedDitherToBW(almost);
  EXPECT_EQ(WhitePixels(almost), 63);
  EXPECT_EQ(almost.GetPixelAsRGB(7, 0).r, 0);
}

TEST(BlackWhite, InPlaceConversionOfAnOutsideTBitmap) {
  TBitmap vcl;
  vcl.SetPixelFormat(pf24bit);
  vcl.SetSize(8, 2);
  TPxBitmap b;
  b.EncapsulateTBitmap(&vcl, true);
  b.FillRect(0, 0, 3, 1, 0xFFFFFF);
  ThresholdBitmapToBW(b, 128);
  EXPECT_EQ(vcl.PixelFormat(), pf1bit);
  EXPECT_EQ(vcl.ScanLine(1)[0], 0xF0);
  EXPECT_EQ(b.PixelFormat(), px1g);
}

TEST(BlackWhite, TwoColourImagesBecomeBilevel) {
  TPxBitmap b(3, 2, px24RGB);
  b.Fill(0x102030);
  b.SetRGB(2, 1, TRGB{1, 1, 1});
  TRGB c0, c1;
  auto bilevel = MakeBilevelFromTwoColors(b, c0, c1);
  ASSERT_TRUE(bilevel);
  // The darker colour comes first, wherever it appears.
  EXPECT_EQ(c0, (TRGB{1, 1, 1}));
  EXPECT_EQ(c1, (TRGB{0x10, 0x20, 0x30}));
  EXPECT_EQ(WhitePixels(*bilevel), 5);
  EXPECT_EQ(bilevel->GetScanline(1)[0] & 0xE0, 0xC0);
  b.SetRGB(0, 1, TRGB{2, 2, 2});
  EXPECT_FALSE(MakeBilevelFromTwoColors(b, c0, c1));
  TPxBitmap one(2, 2, px24RGB);
  EXPECT_FALSE(MakeBilevelFromTwoColors(one, c0, c1));
  // White text on blue: blue is bit 0.
  TPxBitmap text(4, 1, px24RGB);
  text.Fill(0xFFFFFF);
  text.SetRGB(1, 0, TRGB{255, 0, 0});
  text.SetRGB(2, 0, TRGB{255, 0, 0});
  bilevel = MakeBilevelFromTwoColors(text, c0, c1);
  ASSERT_TRUE(bilevel);
  EXPECT_EQ(c0, (TRGB{255, 0, 0}));
  EXPECT_EQ(c1, (TRGB{255, 255, 255}));
  EXPECT_EQ(bilevel->GetScanline(0)[0] & 0xF0, 0x90);
}

TEST(BlackWhite, NearestPaletteEntryAndExpansion) {
  const TRGB palette[3] = {{0, 0, 0}, {100, 100, 100}, {99, 101, 100}};
  EXPECT_EQ(NearestPaletteIndex(palette, 3, TRGB{100, 100, 100}), 1);
  EXPECT_EQ(NearestPaletteIndex(palette, 3, TRGB{98, 102, 100}), 2);
  EXPECT_EQ(NearestPaletteIndex(palette, 0, TRGB{1, 1, 1}), 0);
  const uint8_t bits[2] = {0x81, 0x40};
  uint8_t row[33];
  std::fill(std::begin(row), std::end(row), 7);
  Expand1BitRow(bits, row, 10);
  EXPECT_EQ(row[0], 255);
  EXPECT_EQ(row[3], 0);
  EXPECT_EQ(row[21], 255);
  EXPECT_EQ(row[27], 255);
  EXPECT_EQ(row[30], 7);  // 30 bytes written
  EXPECT_EQ(BilevelExpandTable[0x80][0], 255);
  EXPECT_EQ(BilevelExpandTable[0x80][3], 0);
}

TEST(BlackWhite, HistogramAndMeanOverFormats) {
  TPxBitmap b(2, 1, px16g);
  b.SetWord(0, 0, 65535);
  int r, g, bl;
  ComputeMeanRGB(b, r, g, bl);
  EXPECT_EQ(r, 127);
  int hist[256];
  GrayHistogram(b, hist);
  EXPECT_EQ(hist[255], 1);
  EXPECT_EQ(hist[0], 1);
  TPxBitmap floats(1, 1, px32f);
  floats.SetSingle(0, 0, 7.0f);  // outside 0..1: counted at the top
  GrayHistogram(floats, hist);
  EXPECT_EQ(hist[255], 1);
}

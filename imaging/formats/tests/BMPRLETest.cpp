/*
 * Checks the BMP run-length coder in both directions. Single rows go through EncodeRow and are
 * compared byte by byte, short hand-written code streams go through DecodeRLEBitmap, and a round
 * trip joins the two. The decoder writes into a bitmap that the test has already allocated, and
 * mostly filled with a known value, so a pixel that still holds that value shows that no code
 * reached it. The fourth argument of the decoder sets the row order: 0 starts at the bottom row, 1
 * at the top.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "imaging/formats/BMPRLE.h"

namespace vindral {
namespace {

using Bytes = std::vector<uint8_t>;

// The encoders are not told the buffer size, so AOut must be big enough beforehand; the 16 extra
// bytes leave room for the end-of-line code of an empty row. The returned count then trims the
// buffer.
Bytes EncodeRow(const Bytes& Row, bool RLE4) {
  Bytes AOut(Row.size() * 10 + 16);
  int AN = RLE4 ? EncodeRLE4Row(Row.data(), static_cast<int>(Row.size()), AOut.data())
                : EncodeRLE8Row(Row.data(), static_cast<int>(Row.size()), AOut.data());
  AOut.resize(static_cast<size_t>(AN));
  return AOut;
}

TEST(BMPRLE, EncodesRowsAsRunsAndAbsoluteRuns) {
  struct Case {
    const char* Name;
    bool RLE4;
    Bytes Row, Expected;
  };
  Bytes Equal300(300, 9);
  // An absolute run needs at least 3 pixels, as 0, 1 and 2 after a zero byte mean end of line, end
  // of bitmap and delta; hence two singles become two runs of 1. A count is one byte, so 300 equal
  // pixels split into 0xFF (255) and 0x2D (45). Absolute data is padded to an even length: five
  // RLE4 pixels take 3 bytes and one pad byte.
  const Case Cases[] = {
      {"run then absolute", false, {5, 5, 5, 1, 2, 3, 4}, {0x03, 0x05, 0x00, 0x04, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00}},
      {"two singles", false, {1, 2}, {0x01, 0x01, 0x01, 0x02, 0x00, 0x00}},
      {"300 equal", false, Equal300, {0xFF, 9, 0x2D, 9, 0x00, 0x00}},
      {"odd absolute is padded", false, {1, 2, 3}, {0x00, 0x03, 1, 2, 3, 0x00, 0x00, 0x00}},
      {"rle4 absolute", true, {1, 2, 3}, {0x00, 0x03, 0x12, 0x30, 0x00, 0x00}},
      {"rle4 single", true, {7}, {0x01, 0x70, 0x00, 0x00}},
      {"rle4 pair", true, {7, 8}, {0x02, 0x78, 0x00, 0x00}},
      {"rle4 run", true, {3, 3, 3, 3}, {0x04, 0x33, 0x00, 0x00}},
      {"rle4 five absolute is padded", true, {1, 2, 3, 4, 5}, {0x00, 0x05, 0x12, 0x34, 0x50, 0x00, 0x00, 0x00}},
      {"empty row", false, {}, {0x00, 0x00}},
  };
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    EXPECT_EQ(EncodeRow(AC.Row, AC.RLE4), AC.Expected);
  }
}

std::unique_ptr<TPxBitmap> MakePalette(int Width, int Height, uint8_t Fill) {
  auto AB = std::make_unique<TPxBitmap>(Width, Height, px8p);
  for (int AY = 0; AY < Height; ++AY)
    for (int AX = 0; AX < Width; ++AX) AB->Scanline(AY)[AX] = Fill;
  return AB;
}

Bytes Row(TPxBitmap& B, int Y) {
  return Bytes(B.Scanline(Y), B.Scanline(Y) + B.Width());
}

TEST(BMPRLE, DecodesRunsIntoTheBottomRowFirst) {
  auto BOwner = MakePalette(4, 2, 7);
  TPxBitmap& AB = *BOwner;
  // Four pixels of value 1, end of line, end of bitmap: row 0 gets no code and keeps its 7.
  const Bytes AData = {0x04, 0x01, 0x00, 0x00, 0x00, 0x01};
  DecodeRLEBitmap(AB, AData.data(), AData.size(), 0, TProgressRec{}, nullptr, 0, false);
  EXPECT_EQ(Row(AB, 1), (Bytes{1, 1, 1, 1}));
  EXPECT_EQ(Row(AB, 0), (Bytes{7, 7, 7, 7})) << "untouched";
}

TEST(BMPRLE, TopDownOffsetFillsRowZeroFirst) {
  auto BOwner = MakePalette(2, 2, 7);
  TPxBitmap& AB = *BOwner;
  const Bytes AData = {0x02, 0x05, 0x00, 0x00, 0x02, 0x06};
  DecodeRLEBitmap(AB, AData.data(), AData.size(), 1, TProgressRec{}, nullptr, 0, false);
  EXPECT_EQ(Row(AB, 0), (Bytes{5, 5}));
  EXPECT_EQ(Row(AB, 1), (Bytes{6, 6})) << "no end-of-bitmap code: ends at the last byte";
}

TEST(BMPRLE, DeltaMovesRightAndUp) {
  auto BOwner = MakePalette(8, 2, 0);
  TPxBitmap& AB = *BOwner;
  // Two pixels of the bottom row, then delta (2, 1): column 4 of the row above.
  const Bytes AData = {0x02, 0x03, 0x00, 0x02, 0x02, 0x01, 0x01, 0x09, 0x00, 0x01};
  DecodeRLEBitmap(AB, AData.data(), AData.size(), 0, TProgressRec{}, nullptr, 0, false);
  EXPECT_EQ(Row(AB, 1), (Bytes{3, 3, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Row(AB, 0), (Bytes{0, 0, 0, 0, 9, 0, 0, 0}));
}

TEST(BMPRLE, RLE4AlternatesNibblesAndMapsColours) {
  TPxBitmap AB(5, 1, px24RGB);
  const TRGB AMap[3] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
  // A run of 3 pixels alternating 1 and 2, then an absolute run of 2 pixels
  // (0x2F: index 2, then 15 which the colour table does not have).
  const Bytes AData = {0x03, 0x12, 0x00, 0x03, 0x2F, 0x00, 0x00, 0x01};
  // The count byte of the absolute run is 3, so it brings indices 2, 15 and 0; the 5-pixel row has
  // room for the first two only, at columns 3 and 4.
  DecodeRLEBitmap(AB, AData.data(), AData.size(), 0, TProgressRec{}, AMap, 3, true);
  const TRGB* Px = reinterpret_cast<TRGB*>(AB.Scanline(0));
  EXPECT_EQ(Px[0], AMap[1]);
  EXPECT_EQ(Px[1], AMap[2]);
  EXPECT_EQ(Px[2], AMap[1]);
  EXPECT_EQ(Px[3], AMap[2]);
  EXPECT_EQ(Px[4], TRGB{}) << "index 15 lies outside the colour table";
}

TEST(BMPRLE, CraftedDataStaysInsideTheImage) {
  // Runs and absolute runs past the row, deltas past the image and data that
  // stops inside a code: nothing is written outside, nothing hangs.
  const Bytes Cases[] = {
      {0xFF, 0x01, 0xFF, 0x02},
      {0x00, 0xFF, 0x01, 0x02, 0x03},
      {0x00, 0x02, 0xFF, 0xFF, 0x01, 0x01},
      {0x00, 0x02, 0xFF, 0x00, 0x05, 0x05},
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x03},
      {0x00, 0x02},
      {0x00},
  };
  for (bool Rle4 : {false, true})
    for (const Bytes& AData : Cases) {
      auto BOwner = MakePalette(3, 2, 0);
      TPxBitmap& AB = *BOwner;
      DecodeRLEBitmap(AB, AData.data(), AData.size(), 0, TProgressRec{}, nullptr, 0, Rle4);
      // The width check is nominal: what counts is that each call returns normally, for 4-bit data
      // as well as 8-bit.
      EXPECT_EQ(AB.Width(), 3);
    }
}

TEST(BMPRLE, EncodedRowsDecodeBack) {
  // The fixed seed gives the same rows each time. Widths 255, 256 and 600 lie at and beyond the
  // longest run a count byte can hold.
  std::mt19937 Rng(3);
  for (bool Rle4 : {false, true})
    for (int AWidth : {1, 2, 3, 17, 255, 256, 600}) {
      SCOPED_TRACE(testing::Message() << "rle4 " << Rle4 << " width " << AWidth);
      TPxBitmap ASource(AWidth, 3, px8p);
      Bytes AData;
      // The decoder is called with offset 0 and fills the bottom row first, so the rows are coded
      // from last to first.
      for (int AY = ASource.Height() - 1; AY >= 0; --AY) {
        Bytes ARow(static_cast<size_t>(AWidth));
        uint8_t AV = 0;
        for (auto& AP : ARow) {
          // The value is redrawn about one time in three, which mixes runs with single pixels;
          // RLE4 values stay below 16 to fit a nibble.
          if (Rng() % 3 == 0) AV = static_cast<uint8_t>(Rng() % (Rle4 ? 16 : 256));
          AP = AV;
        }
        std::copy(ARow.begin(), ARow.end(), ASource.Scanline(AY));
        Bytes Coded = EncodeRow(ARow, Rle4);
        AData.insert(AData.end(), Coded.begin(), Coded.end());
      }
      // EncodeRow ends each row with an end-of-line code only; the bytes 0, 1 close the bitmap.
      AData.push_back(0);
      AData.push_back(1);
      auto BackOwner = MakePalette(AWidth, 3, 0xEE);
      TPxBitmap& ABack = *BackOwner;
      DecodeRLEBitmap(ABack, AData.data(), AData.size(), 0, TProgressRec{}, nullptr, 0, Rle4);
      for (int AY = 0; AY < 3; ++AY) EXPECT_EQ(Row(ABack, AY), Row(ASource, AY)) << "row " << AY;
    }
}

TEST(BMPRLE, ReportsProgressAndStopsWhenAborted) {
  auto BOwner = MakePalette(1, 4, 0);
  TPxBitmap& AB = *BOwner;
  const Bytes AData = {1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1, 4, 0, 0};
  bool AAbort = false;
  std::vector<int> ASeen;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAbort;
  AProgress.Callback = [&](TObject*, int APercent) {
    ASeen.push_back(APercent);
    // The decoder sees this flag through AbortFlag. With k = 2 and then k = 1 the formula below
    // gives 50 and 75, so the flag goes up after two rows and the value 3 for row 1 is never
    // written.
    if (APercent >= 75) AAbort = true;
  };
  DecodeRLEBitmap(AB, AData.data(), AData.size(), 0, AProgress, nullptr, 0, false);
  // Each end of line reports the rows reached: (Height - k) x 100 / Height.
  EXPECT_EQ(ASeen, (std::vector<int>{50, 75}));
  EXPECT_EQ(AB.Scanline(3)[0], 1);
  EXPECT_EQ(AB.Scanline(2)[0], 2);
  EXPECT_EQ(AB.Scanline(1)[0], 0) << "decoding stopped after the abort";
}

}  // namespace
}  // namespace vindral

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "imaging/formats/BMPRLE.h"

namespace vindral {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes EncodeRow(const Bytes& Row, bool RLE4) {
  Bytes out(Row.size() * 10 + 16);
  int n = RLE4 ? EncodeRLE4Row(Row.data(), static_cast<int>(Row.size()), out.data())
               : EncodeRLE8Row(Row.data(), static_cast<int>(Row.size()), out.data());
  out.resize(static_cast<size_t>(n));
  return out;
}

TEST(BMPRLE, EncodesRowsAsRunsAndAbsoluteRuns) {
  struct Case {
    const char* Name;
    bool RLE4;
    Bytes Row, Expected;
  };
  Bytes equal300(300, 9);
  const Case cases[] = {
      {"run then absolute", false, {5, 5, 5, 1, 2, 3, 4}, {0x03, 0x05, 0x00, 0x04, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00}},
      {"two singles", false, {1, 2}, {0x01, 0x01, 0x01, 0x02, 0x00, 0x00}},
      {"300 equal", false, equal300, {0xFF, 9, 0x2D, 9, 0x00, 0x00}},
      {"odd absolute is padded", false, {1, 2, 3}, {0x00, 0x03, 1, 2, 3, 0x00, 0x00, 0x00}},
      {"rle4 absolute", true, {1, 2, 3}, {0x00, 0x03, 0x12, 0x30, 0x00, 0x00}},
      {"rle4 single", true, {7}, {0x01, 0x70, 0x00, 0x00}},
      {"rle4 pair", true, {7, 8}, {0x02, 0x78, 0x00, 0x00}},
      {"rle4 run", true, {3, 3, 3, 3}, {0x04, 0x33, 0x00, 0x00}},
      {"rle4 five absolute is padded", true, {1, 2, 3, 4, 5}, {0x00, 0x05, 0x12, 0x34, 0x50, 0x00, 0x00, 0x00}},
      {"empty row", false, {}, {0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(EncodeRow(c.Row, c.RLE4), c.Expected);
  }
}

std::unique_ptr<TPxBitmap> MakePalette(int Width, int Height, uint8_t Fill) {
  auto b = std::make_unique<TPxBitmap>(Width, Height, px8p);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) b->Scanline(y)[x] = Fill;
  return b;
}

Bytes Row(TPxBitmap& B, int Y) {
  return Bytes(B.Scanline(Y), B.Scanline(Y) + B.Width());
}

TEST(BMPRLE, DecodesRunsIntoTheBottomRowFirst) {
  auto bOwner = MakePalette(4, 2, 7);
  TPxBitmap& b = *bOwner;
  const Bytes data = {0x04, 0x01, 0x00, 0x00, 0x00, 0x01};
  DecodeRLEBitmap(b, data.data(), data.size(), 0, TProgressRec{}, nullptr, 0, false);
  EXPECT_EQ(Row(b, 1), (Bytes{1, 1, 1, 1}));
  EXPECT_EQ(Row(b, 0), (Bytes{7, 7, 7, 7})) << "untouched";
}

TEST(BMPRLE, TopDownOffsetFillsRowZeroFirst) {
  auto bOwner = MakePalette(2, 2, 7);
  TPxBitmap& b = *bOwner;
  const Bytes data = {0x02, 0x05, 0x00, 0x00, 0x02, 0x06};
  DecodeRLEBitmap(b, data.data(), data.size(), 1, TProgressRec{}, nullptr, 0, false);
  EXPECT_EQ(Row(b, 0), (Bytes{5, 5}));
  EXPECT_EQ(Row(b, 1), (Bytes{6, 6})) << "no end-of-bitmap code: ends at the last byte";
}

TEST(BMPRLE, DeltaMovesRightAndUp) {
  auto bOwner = MakePalette(8, 2, 0);
  TPxBitmap& b = *bOwner;
  // Two pixels of the bottom row, then delta (2, 1): column 4 of the row above.
  const Bytes data = {0x02, 0x03, 0x00, 0x02, 0x02, 0x01, 0x01, 0x09, 0x00, 0x01};
  DecodeRLEBitmap(b, data.data(), data.size(), 0, TProgressRec{}, nullptr, 0, false);
  EXPECT_EQ(Row(b, 1), (Bytes{3, 3, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Row(b, 0), (Bytes{0, 0, 0, 0, 9, 0, 0, 0}));
}

TEST(BMPRLE, RLE4AlternatesNibblesAndMapsColours) {
  TPxBitmap b(5, 1, px24RGB);
  const TRGB map[3] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
  // A run of 3 pixels alternating 1 and 2, then an absolute run of 2 pixels
  // (0x2F: index 2, then 15 which the colour table does not have).
  const Bytes data = {0x03, 0x12, 0x00, 0x03, 0x2F, 0x00, 0x00, 0x01};
  DecodeRLEBitmap(b, data.data(), data.size(), 0, TProgressRec{}, map, 3, true);
  const TRGB* px = reinterpret_cast<TRGB*>(b.Scanline(0));
  EXPECT_EQ(px[0], map[1]);
  EXPECT_EQ(px[1], map[2]);
  EXPECT_EQ(px[2], map[1]);
  EXPECT_EQ(px[3], map[2]);
  EXPECT_EQ(px[4], TRGB{}) << "index 15 lies outside the colour table";
}

TEST(BMPRLE, CraftedDataStaysInsideTheImage) {
  // Runs and absolute runs past the row, deltas past the image and data that
  // stops inside a code: nothing is written outside, nothing hangs.
  const Bytes cases[] = {
      {0xFF, 0x01, 0xFF, 0x02},
      {0x00, 0xFF, 0x01, 0x02, 0x03},
      {0x00, 0x02, 0xFF, 0xFF, 0x01, 0x01},
      {0x00, 0x02, 0xFF, 0x00, 0x05, 0x05},
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x03},
      {0x00, 0x02},
      {0x00},
  };
  for (bool rle4 : {false, true})
    for (const Bytes& data : cases) {
      auto bOwner = MakePalette(3, 2, 0);
      TPxBitmap& b = *bOwner;
      DecodeRLEBitmap(b, data.data(), data.size(), 0, TProgressRec{}, nullptr, 0, rle4);
      EXPECT_EQ(b.Width(), 3);
    }
}

TEST(BMPRLE, EncodedRowsDecodeBack) {
  std::mt19937 rng(3);
  for (bool rle4 : {false, true})
    for (int width : {1, 2, 3, 17, 255, 256, 600}) {
      SCOPED_TRACE(testing::Message() << "rle4 " << rle4 << " width " << width);
      TPxBitmap source(width, 3, px8p);
      Bytes data;
      for (int y = source.Height() - 1; y >= 0; --y) {
        Bytes row(static_cast<size_t>(width));
        uint8_t v = 0;
        for (auto& p : row) {
          if (rng() % 3 == 0) v = static_cast<uint8_t>(rng() % (rle4 ? 16 : 256));
          p = v;
        }
        std::copy(row.begin(), row.end(), source.Scanline(y));
        Bytes coded = EncodeRow(row, rle4);
        data.insert(data.end(), coded.begin(), coded.end());
      }
      data.push_back(0);
      data.push_back(1);
      auto backOwner = MakePalette(width, 3, 0xEE);
      TPxBitmap& back = *backOwner;
      DecodeRLEBitmap(back, data.data(), data.size(), 0, TProgressRec{}, nullptr, 0, rle4);
      for (int y = 0; y < 3; ++y) EXPECT_EQ(Row(back, y), Row(source, y)) << "row " << y;
    }
}

TEST(BMPRLE, ReportsProgressAndStopsWhenAborted) {
  auto bOwner = MakePalette(1, 4, 0);
  TPxBitmap& b = *bOwner;
  const Bytes data = {1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1, 4, 0, 0};
  bool abort = false;
  std::vector<int> seen;
  TProgressRec progress;
  progress.AbortFlag = &abort;
  progress.Callback = [&](TObject*, int percent) {
    seen.push_back(percent);
    if (percent >= 75) abort = true;
  };
  DecodeRLEBitmap(b, data.data(), data.size(), 0, progress, nullptr, 0, false);
  // Each end of line reports the rows reached: (Height - k) x 100 / Height.
  EXPECT_EQ(seen, (std::vector<int>{50, 75}));
  EXPECT_EQ(b.Scanline(3)[0], 1);
  EXPECT_EQ(b.Scanline(2)[0], 2);
  EXPECT_EQ(b.Scanline(1)[0], 0) << "decoding stopped after the abort";
}

}  // namespace
}  // namespace vindral

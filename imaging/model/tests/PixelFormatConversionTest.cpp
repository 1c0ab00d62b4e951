// Every pixel format converted into every other, in every storage: one table
// of expected bytes (made by tools/conversion_table.py from the conversion
// rules), walked pair by pair.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxColorSpaces.h"

using namespace vindral;

namespace {

struct ConversionCase {
  TPxPixelFormat Source, Dest;
  const char* Pixel0;
  const char* Pixel1;
};

const ConversionCase kCases[] = {
#include "ConversionTable.inc"
};

std::string Hex(const uint8_t* p, int n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// The two-pixel source of the table: a colour, then black.
void MakeSource(TPxBitmap& b, TPxPixelFormat f) {
  ASSERT_TRUE(b.Allocate(2, 1, f));
  uint8_t* row = b.GetScanline(0);
  switch (f) {
    case px1g: row[0] = 0x80; break;
    case px8p:
      b.SetPaletteEntry(7, TRGB{50, 100, 200});
      b.SetPaletteEntry(0, TRGB{0, 0, 0});
      row[0] = 7;
      row[1] = 0;
      break;
    case px8g: row[0] = 150, row[1] = 0; break;
    case px16g: b.SetWord(0, 0, 40000), b.SetWord(1, 0, 0); break;
    case px24RGB: b.SetRGB(0, 0, TRGB{50, 100, 200}), b.SetRGB(1, 0, TRGB{0, 0, 0}); break;
    case px32f: b.SetSingle(0, 0, 0.6f), b.SetSingle(1, 0, 0.0f); break;
    case pxCMYK: {
      TCMYK c0{200, 100, 50, 255}, c1{255, 255, 255, 0};
      std::memcpy(row, &c0, 4);
      std::memcpy(row + 4, &c1, 4);
      break;
    }
    case pxRGB48: b.SetRGB48(0, 0, TRGB48{51400, 25700, 12850}), b.SetRGB48(1, 0, TRGB48{0, 0, 0}); break;
    case pxCIELab: {
      TCIELab l0 = RGBToCIELab(TRGB{50, 100, 200}), l1{0, 0, 0};
      std::memcpy(row, &l0, 3);
      std::memcpy(row + 3, &l1, 3);
      break;
    }
    case px32RGB: {
      const uint8_t p[8] = {50, 100, 200, 255, 0, 0, 0, 255};
      std::memcpy(row, p, 8);
      break;
    }
    default: break;
  }
}

enum class Storage { Memory, Segments, File };

class PixelFormatConversion : public ::testing::TestWithParam<Storage> {
 protected:
  void SetUp() override {
    UseCMYKProfiles = false;
    savedLimit_ = PxMaxBlockSize;
    // Row segments are used when one block cannot be had.
    if (GetParam() == Storage::Segments) PxMaxBlockSize = 64;
  }
  void TearDown() override { PxMaxBlockSize = savedLimit_; }
  void Place(TPxBitmap& b) {
    if (GetParam() == Storage::File) {
      b.SetMemoryThreshold(0);
      b.SetLocation(pxFile);
    } else {
      b.SetLocation(pxMemory);
    }
  }
  void ExpectStorage(TPxBitmap& b) {
    switch (GetParam()) {
      case Storage::Memory: EXPECT_NE(b.Memory(), nullptr); break;
      case Storage::Segments: EXPECT_EQ(b.SegmentCount(), 4); break;
      case Storage::File: EXPECT_EQ(b.Location(), pxFile); break;
    }
  }
  int64_t savedLimit_ = -1;
};

}  // namespace

TEST_P(PixelFormatConversion, ConvertsEveryPairByItsRule) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(PixelFormatName(c.Source)) + " -> " + PixelFormatName(c.Dest));
    TPxBitmap b;
    Place(b);
    MakeSource(b, c.Source);
    b.SetPixelFormat(c.Dest);
    ASSERT_EQ(b.PixelFormat(), c.Dest);
    ASSERT_EQ(b.Width(), 2);
    ExpectStorage(b);
    const uint8_t* row = b.GetScanline(0);
    ASSERT_NE(row, nullptr);
    if (c.Dest == px1g) {
      EXPECT_EQ(row[0] & 0xC0, 0x80);
      continue;
    }
    int bytes = PixelFormatBits[c.Dest] / 8;
    EXPECT_EQ(Hex(row, bytes), c.Pixel0);
    EXPECT_EQ(Hex(row + bytes, bytes), c.Pixel1);
  }
}

TEST_P(PixelFormatConversion, KeepsTheAlphaChannelThroughEveryConversion) {
  for (int f = px1g; f <= px32RGB; ++f) {
    SCOPED_TRACE(PixelFormatName(static_cast<TPxPixelFormat>(f)));
    TPxBitmap b;
    Place(b);
    MakeSource(b, px24RGB);
    b.SetAlpha(1, 0, 77);
    b.SetPixelFormat(static_cast<TPxPixelFormat>(f));
    ASSERT_TRUE(b.HasAlphaChannel());
    EXPECT_EQ(b.GetAlpha(0, 0), 255);
    EXPECT_EQ(b.GetAlpha(1, 0), 77);
  }
}

INSTANTIATE_TEST_SUITE_P(Storages, PixelFormatConversion,
                         ::testing::Values(Storage::Memory, Storage::Segments, Storage::File),
                         [](const ::testing::TestParamInfo<Storage>& info) {
                           return info.param == Storage::Memory     ? "Memory"
                                  : info.param == Storage::Segments ? "Segments"
                                                                    : "File";
                         });

// Every pixel format in every storage (one memory block, row segments, the
// temporary file): created, resized both ways, copied and masked, pixel by
// pixel against a pattern.
#include <gtest/gtest.h>

#include <string>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxMask.h"

using namespace vindral;

namespace {

enum class Storage { Memory, Segments, File };

constexpr int kWidth = 13, kHeight = 7;

uint8_t PatternByte(int y, int i) { return static_cast<uint8_t>(y * 31 + i * 7 + 1); }

// The bytes of pixel (x, y) as text; a 1-bit pixel as "0" or "1".
std::string PixelAt(TPxBitmap& b, int x, int y) {
  const uint8_t* row = b.GetScanline(y);
  if (!row) return "?";
  if (b.PixelFormat() == px1g) return GetBit(row, x) ? "1" : "0";
  int n = PixelFormatBits[b.PixelFormat()] / 8;
  return std::string(reinterpret_cast<const char*>(row) + static_cast<ptrdiff_t>(x) * n, static_cast<size_t>(n));
}

std::string Zero(TPxPixelFormat f) { return f == px1g ? "0" : std::string(static_cast<size_t>(PixelFormatBits[f] / 8), '\0'); }

class FormatStorageMatrix : public ::testing::TestWithParam<Storage> {
 protected:
  void SetUp() override { saved_ = PxMaxBlockSize; }
  void TearDown() override { PxMaxBlockSize = saved_; }

  // For row segments no image of the test gets one block, while a segment of
  // up to three rows of the widest image (kWidth + 2) still can be had.
  void UseFormat(TPxPixelFormat f) {
    if (GetParam() == Storage::Segments) PxMaxBlockSize = AlignedRowLength(kWidth + 2, PixelFormatBits[f], 32) * 3;
  }

  void Place(TPxBitmap& b) {
    if (GetParam() == Storage::File) {
      b.SetMemoryThreshold(0);
      b.SetLocation(pxFile);
    } else {
      b.SetMemoryThreshold(INT64_MAX);
      b.SetLocation(pxMemory);
    }
  }
  void ExpectStorage(TPxBitmap& b) {
    switch (GetParam()) {
      case Storage::Memory: EXPECT_NE(b.Memory(), nullptr); break;
      case Storage::Segments: EXPECT_GT(b.SegmentCount(), 0); break;
      case Storage::File: EXPECT_EQ(b.Location(), pxFile); break;
    }
  }
  void MakePatterned(TPxBitmap& b, TPxPixelFormat f) {
    UseFormat(f);
    Place(b);
    ASSERT_TRUE(b.Allocate(kWidth, kHeight, f));
    ExpectStorage(b);
    for (int y = 0; y < kHeight; ++y) {
      uint8_t* row = b.GetScanline(y);
      ASSERT_NE(row, nullptr);
      for (int i = 0; i < b.RowLen(); ++i) row[i] = PatternByte(y, i);
    }
  }
  int64_t saved_ = -1;
};

}  // namespace

TEST_P(FormatStorageMatrix, ResizingKeepsWhatFitsAndZeroesTheRest) {
  for (int fi = px1g; fi < kPixelFormatCount; ++fi) {
    auto f = static_cast<TPxPixelFormat>(fi);
    SCOPED_TRACE(PixelFormatName(f));
    TPxBitmap original, b;
    MakePatterned(original, f);
    MakePatterned(b, f);
    b.SetWidth(kWidth + 2);
    b.SetHeight(kHeight + 2);
    ASSERT_EQ(b.Width(), kWidth + 2);
    ASSERT_EQ(b.Height(), kHeight + 2);
    EXPECT_EQ(b.PixelFormat(), f);
    ExpectStorage(b);
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) {
        std::string want = x < kWidth && y < kHeight ? PixelAt(original, x, y) : Zero(f);
        ASSERT_EQ(PixelAt(b, x, y), want) << x << "," << y;
      }
    b.SetWidth(8);
    b.SetHeight(4);
    ASSERT_EQ(b.Width(), 8);
    ExpectStorage(b);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(PixelAt(b, x, y), PixelAt(original, x, y)) << x << "," << y;
  }
}

TEST_P(FormatStorageMatrix, CopiesAreExact) {
  for (int fi = px1g; fi < kPixelFormatCount; ++fi) {
    auto f = static_cast<TPxPixelFormat>(fi);
    SCOPED_TRACE(PixelFormatName(f));
    TPxBitmap source, copy;
    MakePatterned(source, f);
    Place(copy);
    copy.Assign(source);
    ASSERT_EQ(copy.PixelFormat(), f);
    ASSERT_EQ(copy.Width(), kWidth);
    ExpectStorage(copy);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) ASSERT_EQ(PixelAt(copy, x, y), PixelAt(source, x, y)) << x << "," << y;
    EXPECT_EQ(copy.GetPaletteLength(), source.GetPaletteLength());
  }
}

TEST_P(FormatStorageMatrix, MaskCopiesOnlySelectedPixels) {
  TPxMask mask;
  mask.AllocateBits(kWidth, kHeight, 1);
  for (int y = 1; y < kHeight; ++y)
    for (int x = 2; x < kWidth; ++x)
      if ((x + y) % 3 != 0) mask.SetPixel(x, y, 1);
  for (int fi = px1g; fi < kPixelFormatCount; ++fi) {
    auto f = static_cast<TPxPixelFormat>(fi);
    SCOPED_TRACE(PixelFormatName(f));
    TPxBitmap source, dest;
    MakePatterned(source, f);
    Place(dest);
    ASSERT_TRUE(dest.Allocate(kWidth, kHeight, f));
    ExpectStorage(dest);
    mask.CopyBitmap(dest, source, false, false, false);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        std::string want = mask.IsPointInside(x, y) ? PixelAt(source, x, y) : Zero(f);
        ASSERT_EQ(PixelAt(dest, x, y), want) << x << "," << y;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Storages, FormatStorageMatrix,
                         ::testing::Values(Storage::Memory, Storage::Segments, Storage::File),
                         [](const ::testing::TestParamInfo<Storage>& info) {
                           return info.param == Storage::Memory     ? "Memory"
                                  : info.param == Storage::Segments ? "Segments"
                                                                    : "File";
                         });

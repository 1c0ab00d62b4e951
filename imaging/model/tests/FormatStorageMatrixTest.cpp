// Every pixel format in every storage (one memory block, row segments, the
// temporary file): created, resized both ways, copied and masked, pixel by
// pixel against a pattern.
#include <gtest/gtest.h>

#include <string>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxMask.h"

using namespace vindral;

namespace {

// Memory and Segments get the same settings from Place(). What tells them apart is the block limit
// that UseFormat() lowers for Segments.
enum class Storage { Memory, Segments, File };

// Neither row ends on a round boundary: 13 pixels at 1 bit stop inside the second byte, and at 24
// bits they take 39 bytes, which is no multiple of four.
constexpr int kWidth = 13, kHeight = 7;

// The cast wraps the sum at 256: row 6, byte 10 gives 186 + 70 + 1 = 257, stored as 1. The + 1
// keeps the very first byte from being zero.
uint8_t PatternByte(int Y, int I) {
  return static_cast<uint8_t>(Y * 31 + I * 7 + 1);
}

// The bytes of pixel (x, y) as text; a 1-bit pixel as "0" or "1".
std::string PixelAt(TPxBitmap& B, int X, int Y) {
  const uint8_t* Row = B.GetScanline(Y);
  if (!Row) return "?";
  // A 1-bit pixel has to leave here, because 1 / 8 below would give a length of zero.
  if (B.PixelFormat() == px1g) return GetBit(Row, X) ? "1" : "0";
  int N = PixelFormatBits[B.PixelFormat()] / 8;
  // The length is passed explicitly, since pixel bytes may be zero and would otherwise end the
  // text early.
  return std::string(reinterpret_cast<const char*>(Row) + static_cast<ptrdiff_t>(X) * N, static_cast<size_t>(N));
}

// Has the same form as the result of PixelAt(), so the two compare directly. The count and fill
// constructor keeps the zero bytes.
std::string Zero(TPxPixelFormat F) {
  return F == px1g ? "0" : std::string(static_cast<size_t>(PixelFormatBits[F] / 8), '\0');
}

class FormatStorageMatrix : public ::testing::TestWithParam<Storage> {
 protected:
  // PxMaxBlockSize is shared by the whole program. It is saved here and put back in TearDown(), so
  // the small limit does not reach later tests.
  void SetUp() override { FSaved = PxMaxBlockSize; }
  void TearDown() override { PxMaxBlockSize = FSaved; }

  // For row segments no image of the test gets one block, while a segment of
  // up to three rows of the widest image (kWidth + 2) still can be had.
  void UseFormat(TPxPixelFormat F) {
    // At 24 bits, 15 pixels take 45 bytes, aligned to 48, so the limit is 144. The 13 x 7 image
    // needs at least 39 * 7 = 273 bytes and cannot be one block.
    if (GetParam() == Storage::Segments) PxMaxBlockSize = AlignedRowLength(kWidth + 2, PixelFormatBits[F], 32) * 3;
  }

  // Called before the bitmap gets its pixels. Threshold and location are set to agree with each
  // other, so the size of the image does not decide where it goes.
  void Place(TPxBitmap& B) {
    if (GetParam() == Storage::File) {
      B.SetMemoryThreshold(0);
      B.SetLocation(pxFile);
    } else {
      B.SetMemoryThreshold(INT64_MAX);
      B.SetLocation(pxMemory);
    }
  }
  // Proves that the wanted storage is really in use. Without it a case could pass while testing
  // another storage.
  void ExpectStorage(TPxBitmap& B) {
    switch (GetParam()) {
      case Storage::Memory:
        EXPECT_NE(B.Memory(), nullptr);
        break;
      case Storage::Segments:
        EXPECT_GT(B.SegmentCount(), 0);
        break;
      case Storage::File:
        EXPECT_EQ(B.Location(), pxFile);
        break;
    }
  }
  // Has to return void, because the ASSERT macros leave the function with a plain return.
  void MakePatterned(TPxBitmap& B, TPxPixelFormat F) {
    UseFormat(F);
    Place(B);
    ASSERT_TRUE(B.Allocate(kWidth, kHeight, F));
    ExpectStorage(B);
    for (int Y = 0; Y < kHeight; ++Y) {
      uint8_t* Row = B.GetScanline(Y);
      ASSERT_NE(Row, nullptr);
      // Filling by bytes rather than pixels lets one loop serve the 1-bit format and the wide ones
      // alike.
      for (int I = 0; I < B.RowLen(); ++I) Row[I] = PatternByte(Y, I);
    }
  }
  int64_t FSaved = -1;
};

}  // namespace

TEST_P(FormatStorageMatrix, ResizingKeepsWhatFitsAndZeroesTheRest) {
  for (int Fi = px1g; Fi < kPixelFormatCount; ++Fi) {
    auto F = static_cast<TPxPixelFormat>(Fi);
    SCOPED_TRACE(PixelFormatName(F));
    TPxBitmap Original, B;
    // B is changed in place, so a second bitmap with the same pattern serves as the reference.
    MakePatterned(Original, F);
    MakePatterned(B, F);
    B.SetWidth(kWidth + 2);
    B.SetHeight(kHeight + 2);
    ASSERT_EQ(B.Width(), kWidth + 2);
    ASSERT_EQ(B.Height(), kHeight + 2);
    EXPECT_EQ(B.PixelFormat(), F);
    ExpectStorage(B);
    for (int Y = 0; Y < B.Height(); ++Y)
      for (int X = 0; X < B.Width(); ++X) {
        // The 1-bit case is the strict one. The second byte of row 1 is 31 + 7 + 1 = 39, or 0x27,
        // whose low three bits stand for columns 13 to 15. Columns 13 and 14 come into view when
        // the image widens, so those leftover bits must have been cleared.
        std::string Want = X < kWidth && Y < kHeight ? PixelAt(Original, X, Y) : Zero(F);
        ASSERT_EQ(PixelAt(B, X, Y), Want) << X << "," << Y;
      }
    // Shrinks the enlarged image, yet the comparison is still with Original, whose top left 8 x 4
    // pixels must have survived both resizes.
    B.SetWidth(8);
    B.SetHeight(4);
    ASSERT_EQ(B.Width(), 8);
    ExpectStorage(B);
    for (int Y = 0; Y < 4; ++Y)
      for (int X = 0; X < 8; ++X) ASSERT_EQ(PixelAt(B, X, Y), PixelAt(Original, X, Y)) << X << "," << Y;
  }
}

TEST_P(FormatStorageMatrix, CopiesAreExact) {
  for (int Fi = px1g; Fi < kPixelFormatCount; ++Fi) {
    auto F = static_cast<TPxPixelFormat>(Fi);
    SCOPED_TRACE(PixelFormatName(F));
    TPxBitmap Source, Copy;
    MakePatterned(Source, F);
    // Copy is placed but not allocated: its size and format have to come from Assign().
    Place(Copy);
    Copy.Assign(Source);
    ASSERT_EQ(Copy.PixelFormat(), F);
    ASSERT_EQ(Copy.Width(), kWidth);
    ExpectStorage(Copy);
    for (int Y = 0; Y < kHeight; ++Y)
      for (int X = 0; X < kWidth; ++X) ASSERT_EQ(PixelAt(Copy, X, Y), PixelAt(Source, X, Y)) << X << "," << Y;
    EXPECT_EQ(Copy.GetPaletteLength(), Source.GetPaletteLength());
  }
}

TEST_P(FormatStorageMatrix, MaskCopiesOnlySelectedPixels) {
  TPxMask Mask;
  Mask.AllocateBits(kWidth, kHeight, 1);
  // Row 0 and columns 0 and 1 stay unselected, so the selection box does not start at the origin.
  // Inside it, (2, 1) is left out because its sum is 3, while (3, 1) is selected.
  for (int Y = 1; Y < kHeight; ++Y)
    for (int X = 2; X < kWidth; ++X)
      if ((X + Y) % 3 != 0) Mask.SetPixel(X, Y, 1);
  for (int Fi = px1g; Fi < kPixelFormatCount; ++Fi) {
    auto F = static_cast<TPxPixelFormat>(Fi);
    SCOPED_TRACE(PixelFormatName(F));
    TPxBitmap Source, Dest;
    MakePatterned(Source, F);
    Place(Dest);
    // Dest is not filled, so the check for unselected pixels also relies on Allocate() giving
    // zeroed memory.
    ASSERT_TRUE(Dest.Allocate(kWidth, kHeight, F));
    ExpectStorage(Dest);
    Mask.CopyBitmap(Dest, Source, /*DestIsRect=*/false, /*SourceIsRect=*/false, /*CopyAlpha=*/false);
    for (int Y = 0; Y < kHeight; ++Y)
      for (int X = 0; X < kWidth; ++X) {
        std::string Want = Mask.IsPointInside(X, Y) ? PixelAt(Source, X, Y) : Zero(F);
        ASSERT_EQ(PixelAt(Dest, X, Y), Want) << X << "," << Y;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Storages, FormatStorageMatrix,
                         ::testing::Values(Storage::Memory, Storage::Segments, Storage::File),
                         [](const ::testing::TestParamInfo<Storage>& Info) {
                           // Becomes the end of the test name, as in CopiesAreExact/File.
                           // GoogleTest needs these names to be unique and made of letters, digits
                           // or underscores.
                           return Info.param == Storage::Memory     ? "Memory"
                                  : Info.param == Storage::Segments ? "Segments"
                                                                    : "File";
                         });

// Where the pixels of a bitmap live and how rows are reached.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "imaging/model/PxBitmap.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;

namespace {

// Counts directory entries by the "IMG-" name prefix, so other files in the folder do not matter.
int TempFilesIn(const std::filesystem::path& Dir) {
  int N = 0;
  for (auto& E : std::filesystem::directory_iterator(Dir))
    if (E.path().filename().string().rfind("IMG-", 0) == 0) ++N;
  return N;
}

// Each byte depends on both its row and its column, wrapping at 256: row 2, byte 3 holds 17.
// Swapped or overlapping rows therefore show up as a mismatch.
void FillPattern(TPxBitmap& B) {
  for (int Y = 0; Y < B.Height(); ++Y) {
    uint8_t* Row = B.GetScanline(Y);
    for (int I = 0; I < B.RowLen(); ++I) Row[I] = static_cast<uint8_t>(Y * 7 + I);
  }
}

// Rows and Bytes limit the check to the upper left part of the image.
bool HasPattern(TPxBitmap& B, int Rows, int Bytes) {
  for (int Y = 0; Y < Rows; ++Y) {
    const uint8_t* Row = B.GetScanline(Y);
    for (int I = 0; I < Bytes; ++I)
      if (Row[I] != static_cast<uint8_t>(Y * 7 + I)) return false;
  }
  return true;
}

}  // namespace

TEST(BitmapStorage, RefusesEmptySizesAndKeepsTheRequestedFormat) {
  TPxBitmap B;
  EXPECT_FALSE(B.Allocate(0, 10, px24RGB));
  EXPECT_EQ(B.Width(), 0);
  EXPECT_EQ(B.Height(), 0);
  // A refused allocation leaves the size at zero but still records the format asked for.
  EXPECT_EQ(B.PixelFormat(), px24RGB);
  EXPECT_TRUE(B.IsEmpty());
  EXPECT_FALSE(B.Allocate(10, 10, pxNull));
  EXPECT_EQ(B.GetScanline(0), nullptr);
}

// Allocate with unchanged geometry must not clear the image. A new row alignment marks the storage
// as outdated even though a row of four gray pixels takes 4 bytes either way, and the next
// Allocate then starts from zeros.
TEST(BitmapStorage, SecondAllocationOfTheSameSizeKeepsThePixels) {
  TPxBitmap B(4, 3, px8g);
  B.SetByte(1, 1, 99);
  EXPECT_TRUE(B.Allocate(4, 3, px8g));
  EXPECT_EQ(B.GetByte(1, 1), 99);
  B.SetRowAlignment(8);
  EXPECT_TRUE(B.NeedsRealloc());
  EXPECT_TRUE(B.Allocate(4, 3, px8g));
  EXPECT_EQ(B.GetByte(1, 1), 0);  // allocated anew, and fresh pixels are zero
}

TEST(BitmapStorage, FreshPixelsAreZeroInEveryStorage) {
  // Dirty the heap first, so that reused memory would show.
  for (int I = 0; I < 8; ++I) {
    TPxBitmap Dirty(33, 7, px24RGB);
    Dirty.Fill(0xFFFFFF);
  }
  for (TPxLocation Location : {pxMemory, pxFile, pxTBitmap}) {
    for (bool Segments : {false, true}) {
      // Row segments exist only for pixels in memory, so the other locations run once.
      if (Segments && Location != pxMemory) continue;
      int64_t Saved = PxMaxBlockSize;
      // A row of 33 pixels takes 99 bytes, padded to 100, so the image needs 700 bytes and a
      // 200-byte block holds two rows.
      if (Segments) PxMaxBlockSize = 200;  // no single block, but segments of two rows
      TPxBitmap B;
      // A threshold of 0 sends the pixels to a file, and the largest value keeps them in memory.
      B.SetMemoryThreshold(Location == pxFile ? 0 : INT64_MAX);
      B.SetLocation(Location);
      ASSERT_TRUE(B.Allocate(33, 7, px24RGB));
      // The limit is global and matters while allocating, so it is restored before the rows are
      // checked.
      PxMaxBlockSize = Saved;
      EXPECT_EQ(B.Location(), Location);
      EXPECT_EQ(B.SegmentCount() > 0, Segments);
      for (int Y = 0; Y < 7; ++Y) {
        const uint8_t* Row = B.GetScanline(Y);
        for (int I = 0; I < B.RowLen(); ++I) ASSERT_EQ(Row[I], 0) << Location << " row " << Y;
      }
    }
  }
}

// The threshold overrides the requested location in both directions. 100 x 100 pixels need 30000
// bytes, above 1000, and go to a file; 10 x 10 need 320 with padded rows and stay in memory.
TEST(BitmapStorage, MemoryThresholdChoosesBetweenMemoryAndFile) {
  TPxBitmap Big, Small;
  Big.SetMemoryThreshold(1000);
  Big.SetLocation(pxMemory);
  ASSERT_TRUE(Big.Allocate(100, 100, px24RGB));
  EXPECT_EQ(Big.Location(), pxFile);
  Small.SetMemoryThreshold(1000);
  Small.SetLocation(pxFile);
  ASSERT_TRUE(Small.Allocate(10, 10, px24RGB));
  EXPECT_EQ(Small.Location(), pxMemory);
}

TEST(BitmapStorage, RowAddressesFollowTheStorage) {
  TPxBitmap Block(5, 4, px24RGB);
  ASSERT_NE(Block.Memory(), nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(Block.Memory()) % 64, 0u);
  // A single block is stored bottom-up: with 16-byte rows, row 0 lies at offset 48 and row 3 at
  // the start.
  EXPECT_EQ(Block.GetScanline(0), Block.Memory() + Block.RowLen() * 3);
  EXPECT_EQ(Block.GetScanline(3), Block.Memory());
  EXPECT_EQ(Block.GetScanline(4), nullptr);
  EXPECT_EQ(Block.GetScanline(-1), nullptr);

  int64_t Saved = PxMaxBlockSize;
  PxMaxBlockSize = 50;  // no single block: row segments
  TPxBitmap Segmented(5, 8, px24RGB);
  PxMaxBlockSize = Saved;
  // Eight rows at two per segment make four segments. Within a segment the rows run top-down,
  // unlike in the single block.
  ASSERT_EQ(Segmented.SegmentCount(), 4);
  EXPECT_EQ(Segmented.RowsPerSegment(), 2);
  EXPECT_EQ(Segmented.GetScanline(1), Segmented.GetScanline(0) + Segmented.RowLen());
  FillPattern(Segmented);
  EXPECT_TRUE(HasPattern(Segmented, 8, Segmented.RowLen()));
}

// GetScanline on a file keeps just the row handed out last, so a pointer from an earlier call must
// not be used again. Rows needed together have to be locked, and each lock here is paired with an
// unlock.
TEST(BitmapStorage, FileRowsStayValidOnlyWhileMappedOrLocked) {
  TPxBitmap B;
  B.SetMemoryThreshold(0);
  ASSERT_TRUE(B.Allocate(16, 4, px8g));
  ASSERT_EQ(B.Location(), pxFile);
  std::memset(B.GetScanline(0), 1, 16);
  std::memset(B.GetScanline(1), 2, 16);  // releases row 0, which is written back
  // Reading row 0 again maps it anew, which shows that its bytes reached the file.
  EXPECT_EQ(B.GetScanline(0)[5], 1);
  uint8_t* R2 = B.LockScanline(2);
  uint8_t* R3 = B.LockScanline(3);
  std::memset(R2, 7, 16);
  std::memset(R3, 8, 16);
  EXPECT_EQ(R2[0], 7);  // both locked rows stay valid together
  B.UnlockScanline(2);
  B.UnlockScanline(3);
  EXPECT_EQ(B.GetByte(0, 2), 7);
  EXPECT_EQ(B.GetByte(15, 3), 8);
}

TEST(BitmapStorage, TemporaryFilesArePrivateAndGoneWhenFreed) {
  auto Dir = vindral::testing::TestFolder() / "tmp";
  std::filesystem::create_directories(Dir);
  // The folder is a global setting and is given here with its closing slash; it is cleared at the
  // end so that later tests do not use it.
  TempDirectory = Dir.string() + "/";
  {
    // The inner block destroys the bitmap before the folder is counted a second time.
    TPxBitmap B;
    B.SetMemoryThreshold(0);
    ASSERT_TRUE(B.Allocate(10, 10, px24RGB));
    ASSERT_EQ(B.Location(), pxFile);
    // Deleted on close: the name is gone from the folder at once, and the
    // open file is readable by its owner only.
    EXPECT_EQ(TempFilesIn(Dir), 0);
    struct stat St;
    ASSERT_EQ(fstat(B.FileBuffer().Handle(), &St), 0);
    EXPECT_EQ(St.st_mode & 0777, 0600u);
    // No links left means the file lives only through its open handle and disappears when that
    // closes.
    EXPECT_EQ(St.st_nlink, 0u);
  }
  EXPECT_EQ(TempFilesIn(Dir), 0);
  TempDirectory.clear();
}

namespace {

// In a child process: a file-size limit stands in for a full disk.
[[noreturn]] void AllocateUnderAFileSizeLimit() {
  // The default action of SIGXFSZ would end the process; ignored, it lets the file operation fail
  // with an error that the bitmap can handle.
  std::signal(SIGXFSZ, SIG_IGN);
  // 4096 bytes are far below the 30000 that the image needs.
  struct rlimit Limit = {4096, 4096};
  setrlimit(RLIMIT_FSIZE, &Limit);
  TPxBitmap B;
  B.SetMemoryThreshold(0);
  B.SetLocation(pxFile);
  bool Ok = B.Allocate(100, 100, px24RGB);
  // The exit code carries the result to the parent: 0 only if allocation succeeded, the pixels are
  // in memory, no storage failure is recorded and the last row can be reached.
  std::exit(Ok && B.Location() == pxMemory && !B.StorageFailed() && B.GetScanline(99) ? 0 : 1);
}

}  // namespace

TEST(BitmapStorage, ATemporaryFileThatCannotBeSizedFallsBackToMemory) {
  // The file cannot get its size, so the image goes to memory instead of to
  // a file that would lose rows.
  EXPECT_EXIT(AllocateUnderAFileSizeLimit(), ::testing::ExitedWithCode(0), "");
}

TEST(BitmapStorage, ResizingKeepsThePixelsThatFit) {
  for (TPxLocation Location : {pxMemory, pxFile}) {
    TPxBitmap B;
    // The threshold has to agree with the location, since it would otherwise move the pixels.
    B.SetMemoryThreshold(Location == pxFile ? 0 : INT64_MAX);
    B.SetLocation(Location);
    ASSERT_TRUE(B.Allocate(10, 10, px24RGB));
    for (int Y = 0; Y < 10; ++Y)
      for (int X = 0; X < 10; ++X) B.SetRGB(X, Y, TRGB{uint8_t(X), uint8_t(Y), 9});
    B.SetWidth(5);
    EXPECT_EQ(B.Width(), 5);
    EXPECT_EQ(B.GetRGB(4, 9), (TRGB{4, 9, 9}));
    B.SetHeight(20);
    EXPECT_EQ(B.Height(), 20);
    EXPECT_EQ(B.GetRGB(3, 9), (TRGB{3, 9, 9}));
    EXPECT_EQ(B.GetRGB(3, 15), (TRGB{0, 0, 0}));  // new rows are zero
  }
}

// Nine 1-bit pixels need 2 bytes; the default alignment pads the row to 4, and an alignment of 8
// bits removes the padding. The 0x80 in byte 1 is the ninth pixel, so it must survive the move.
TEST(BitmapStorage, RowAlignmentRelaysRowsAndKeepsPixels) {
  TPxBitmap B(9, 2, px1g);
  EXPECT_EQ(B.RowLen(), 4);
  B.GetScanline(0)[0] = 0xA5;
  B.GetScanline(1)[1] = 0x80;
  B.SetRowAlignment(8);
  EXPECT_EQ(B.RowLen(), 2);
  EXPECT_EQ(B.GetScanline(0)[0], 0xA5);
  EXPECT_EQ(B.GetScanline(1)[1], 0x80);
}

// Palette and alpha channel have to travel with the pixels on each move, not just the index bytes.
TEST(BitmapStorage, MovingBetweenLocationsKeepsTheImage) {
  TPxBitmap B(7, 5, px8p);
  B.SetPaletteEntry(3, TRGB{1, 2, 3});
  B.SetByte(6, 4, 3);
  B.SetAlpha(2, 2, 10);
  B.SetMemoryThreshold(0);
  B.SetLocation(pxFile);
  EXPECT_EQ(B.Location(), pxFile);
  EXPECT_EQ(B.GetByte(6, 4), 3);
  EXPECT_EQ(B.GetPaletteEntry(3), (TRGB{1, 2, 3}));
  EXPECT_EQ(B.GetAlpha(2, 2), 10);
  B.SetLocation(pxTBitmap);
  ASSERT_EQ(B.Location(), pxTBitmap);
  EXPECT_EQ(B.PixelFormat(), px8p);
  EXPECT_EQ(B.GetByte(6, 4), 3);
  EXPECT_EQ(B.GetPaletteEntry(3), (TRGB{1, 2, 3}));
  EXPECT_EQ(B.GetAlpha(2, 2), 10);
  // Raised first, because a threshold of 0 would send the pixels to a file again.
  B.SetMemoryThreshold(INT64_MAX);
  B.SetLocation(pxMemory);
  EXPECT_EQ(B.GetByte(6, 4), 3);
}

// A new 16-bit gray image is reduced to 8 bits, while float, CMYK, 48-bit and Lab allocations are
// refused. An existing float image is neither converted nor moved.
TEST(BitmapStorage, TBitmapHoldsOnlyItsFormats) {
  TPxBitmap B;
  B.SetLocation(pxTBitmap);
  ASSERT_TRUE(B.Allocate(4, 4, px16g));
  EXPECT_EQ(B.PixelFormat(), px8g);
  for (TPxPixelFormat F : {px32f, pxCMYK, pxRGB48, pxCIELab}) EXPECT_FALSE(B.Allocate(4, 4, F)) << F;
  // An image that a TBitmap cannot hold stays where it was.
  TPxBitmap Floats(3, 3, px32f);
  Floats.SetSingle(1, 1, 0.25f);
  Floats.SetLocation(pxTBitmap);
  EXPECT_EQ(Floats.Location(), pxMemory);
  EXPECT_EQ(Floats.GetSingle(1, 1), 0.25f);
}

TEST(BitmapStorage, DrawingOnTheCanvasOfAGrayImageReachesItsRows) {
  TPxBitmap B;
  B.SetLocation(pxTBitmap);
  ASSERT_TRUE(B.Allocate(4, 4, px8g));
  TCanvas* Canvas = B.GetCanvas();
  ASSERT_NE(Canvas, nullptr);
  Canvas->Brush.Color = clWhite;
  // The right and bottom edges are exclusive, so pixel (1, 1) is painted and (2, 2) stays zero.
  Canvas->FillRect(TRect{0, 0, 2, 2});
  EXPECT_EQ(B.GetByte(1, 1), 255);
  EXPECT_EQ(B.GetByte(2, 2), 0);
  EXPECT_EQ(B.GetScanline(0), B.GetVclBitmap()->ScanLine(0));
}

TEST(BitmapStorage, SixteenBitGrayMovedToATBitmapKeepsItsHighBytes) {
  TPxBitmap B(3, 2, px16g);
  B.SetMemoryThreshold(INT64_MAX);
  B.SetWord(0, 0, 0x1234);
  B.SetWord(2, 1, 0xFFFF);
  B.SetLocation(pxTBitmap);
  ASSERT_EQ(B.Location(), pxTBitmap);
  EXPECT_EQ(B.PixelFormat(), px8g);
  // The high byte is kept and the low one dropped: 0x1234 becomes 0x12.
  EXPECT_EQ(B.GetByte(0, 0), 0x12);
  EXPECT_EQ(B.GetByte(2, 1), 0xFF);
  EXPECT_EQ(B.GetByte(1, 0), 0);
}

// The bitmap works directly on the caller's rows, so pixels set through it appear in the TBitmap,
// which stays usable after FreeImage and after the wrapper is gone.
TEST(BitmapStorage, EncapsulatedTBitmapSharesRowsAndOutlivesTheImage) {
  TBitmap Vcl;
  Vcl.SetPixelFormat(pf24bit);
  Vcl.SetSize(6, 3);
  {
    TPxBitmap B;
    B.EncapsulateTBitmap(&Vcl, true);
    EXPECT_EQ(B.PixelFormat(), px24RGB);
    EXPECT_EQ(B.Width(), 6);
    EXPECT_EQ(B.GetScanline(1), Vcl.ScanLine(1));
    B.SetRGB(2, 1, TRGB{1, 2, 3});
    B.FreeImage(true);
  }
  // Byte 6 is the blue value of pixel 2, at three bytes per pixel.
  EXPECT_EQ(Vcl.ScanLine(1)[6], 1);
  EXPECT_EQ(Vcl.Width(), 6);
}

// The conversion changes the caller's own TBitmap to 24 bits, so both sides still agree on format
// and row length.
TEST(BitmapStorage, EncapsulatingUnreadableTBitmapFormatsConvertsThem) {
  TBitmap Vcl;
  Vcl.SetPixelFormat(pf16bit);
  Vcl.SetSize(5, 2);
  TPxBitmap B;
  B.EncapsulateTBitmap(&Vcl, true);
  EXPECT_EQ(B.PixelFormat(), px24RGB);
  EXPECT_EQ(Vcl.PixelFormat(), pf24bit);
  EXPECT_EQ(B.RowLen(), Vcl.BytesPerLine());
}

TEST(BitmapStorage, ExternalMemoryTopDownPutsRowZeroFirst) {
  uint8_t Buffer[4 * 3] = {};
  TPxBitmap B;
  // The last argument selects the row order: 1 puts row 0 at the start of the buffer, 0 puts it
  // last, at offset 8 for three rows of 4 bytes.
  B.UseExternalMemory(Buffer, 4, 3, px8g, true, 1);
  EXPECT_EQ(B.GetScanline(0), Buffer);
  B.UseExternalMemory(Buffer, 4, 3, px8g, true, 0);
  EXPECT_EQ(B.GetScanline(0), Buffer + 8);
  B.FreeImage(true);  // the caller's memory is not freed
  Buffer[0] = 1;
}

TEST(BitmapStorage, MoveImageHandsOverTheStorage) {
  TPxBitmap A(3, 3, px24RGB), B;
  A.SetRGB(1, 1, TRGB{5, 6, 7});
  A.SetAlpha(0, 0, 1);
  uint8_t* Memory = A.Memory();
  A.MoveImageTo(B);
  EXPECT_TRUE(A.IsEmpty());
  EXPECT_EQ(A.PixelFormat(), pxNull);
  EXPECT_FALSE(A.HasAlphaChannel());
  // The same address shows that the block changed owner and was not copied.
  EXPECT_EQ(B.Memory(), Memory);
  EXPECT_EQ(B.GetRGB(1, 1), (TRGB{5, 6, 7}));
  EXPECT_EQ(B.GetAlpha(0, 0), 1);
}

// Fresh pixels are black and so count as gray; one pixel with unequal channels is enough to change
// the answer.
TEST(BitmapStorage, GrayScaleTestPerFormat) {
  TPxBitmap Rgb(2, 1, px24RGB);
  EXPECT_TRUE(Rgb.IsGrayScale());
  Rgb.SetRGB(1, 0, TRGB{1, 1, 2});
  EXPECT_FALSE(Rgb.IsGrayScale());
  TPxBitmap P(2, 1, px8p);
  EXPECT_TRUE(P.IsGrayScale());
  // No pixel uses entry 200, yet the result changes: the test looks at the palette and not only at
  // the entries in use.
  P.SetPaletteEntry(200, TRGB{0, 0, 1});
  EXPECT_FALSE(P.IsGrayScale());
  TPxBitmap F(2, 1, px32f);
  EXPECT_TRUE(F.IsGrayScale());
}

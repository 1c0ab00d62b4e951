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

int TempFilesIn(const std::filesystem::path& dir) {
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind("IMG-", 0) == 0) ++n;
  return n;
}

void FillPattern(TPxBitmap& b) {
  for (int y = 0; y < b.Height(); ++y) {
    uint8_t* row = b.GetScanline(y);
    for (int i = 0; i < b.RowLen(); ++i) row[i] = static_cast<uint8_t>(y * 7 + i);
  }
}

bool HasPattern(TPxBitmap& b, int rows, int bytes) {
  for (int y = 0; y < rows; ++y) {
    const uint8_t* row = b.GetScanline(y);
    for (int i = 0; i < bytes; ++i)
      if (row[i] != static_cast<uint8_t>(y * 7 + i)) return false;
  }
  return true;
}

}  // namespace

TEST(BitmapStorage, RefusesEmptySizesAndKeepsTheRequestedFormat) {
  TPxBitmap b;
  EXPECT_FALSE(b.Allocate(0, 10, px24RGB));
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 0);
  EXPECT_EQ(b.PixelFormat(), px24RGB);
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_FALSE(b.Allocate(10, 10, pxNull));
  EXPECT_EQ(b.GetScanline(0), nullptr);
}

TEST(BitmapStorage, SecondAllocationOfTheSameSizeKeepsThePixels) {
  TPxBitmap b(4, 3, px8g);
  b.SetByte(1, 1, 99);
  EXPECT_TRUE(b.Allocate(4, 3, px8g));
  EXPECT_EQ(b.GetByte(1, 1), 99);
  b.SetRowAlignment(8);
  EXPECT_TRUE(b.NeedsRealloc());
  EXPECT_TRUE(b.Allocate(4, 3, px8g));
  EXPECT_EQ(b.GetByte(1, 1), 0);  // allocated anew, and fresh pixels are zero
}

TEST(BitmapStorage, FreshPixelsAreZeroInEveryStorage) {
  // Dirty the heap first, so that reused memory would show.
  for (int i = 0; i < 8; ++i) {
    TPxBitmap dirty(33, 7, px24RGB);
    dirty.Fill(0xFFFFFF);
  }
  for (TPxLocation location : {pxMemory, pxFile, pxTBitmap}) {
    for (bool segments : {false, true}) {
      if (segments && location != pxMemory) continue;
      int64_t saved = PxMaxBlockSize;
      if (segments) PxMaxBlockSize = 200;  // no single block, but segments of two rows
      TPxBitmap b;
      b.SetMemoryThreshold(location == pxFile ? 0 : INT64_MAX);
      b.SetLocation(location);
      ASSERT_TRUE(b.Allocate(33, 7, px24RGB));
      PxMaxBlockSize = saved;
      EXPECT_EQ(b.Location(), location);
      EXPECT_EQ(b.SegmentCount() > 0, segments);
      for (int y = 0; y < 7; ++y) {
        const uint8_t* row = b.GetScanline(y);
        for (int i = 0; i < b.RowLen(); ++i) ASSERT_EQ(row[i], 0) << location << " row " << y;
      }
    }
  }
}

TEST(BitmapStorage, MemoryThresholdChoosesBetweenMemoryAndFile) {
  TPxBitmap big, small;
  big.SetMemoryThreshold(1000);
  big.SetLocation(pxMemory);
  ASSERT_TRUE(big.Allocate(100, 100, px24RGB));
  EXPECT_EQ(big.Location(), pxFile);
  small.SetMemoryThreshold(1000);
  small.SetLocation(pxFile);
  ASSERT_TRUE(small.Allocate(10, 10, px24RGB));
  EXPECT_EQ(small.Location(), pxMemory);
}

TEST(BitmapStorage, RowAddressesFollowTheStorage) {
  TPxBitmap block(5, 4, px24RGB);
  ASSERT_NE(block.Memory(), nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block.Memory()) % 64, 0u);
  EXPECT_EQ(block.GetScanline(0), block.Memory() + block.RowLen() * 3);
  EXPECT_EQ(block.GetScanline(3), block.Memory());
  EXPECT_EQ(block.GetScanline(4), nullptr);
  EXPECT_EQ(block.GetScanline(-1), nullptr);

  int64_t saved = PxMaxBlockSize;
  PxMaxBlockSize = 50;  // no single block: row segments
  TPxBitmap segmented(5, 8, px24RGB);
  PxMaxBlockSize = saved;
  ASSERT_EQ(segmented.SegmentCount(), 4);
  EXPECT_EQ(segmented.RowsPerSegment(), 2);
  EXPECT_EQ(segmented.GetScanline(1), segmented.GetScanline(0) + segmented.RowLen());
  FillPattern(segmented);
  EXPECT_TRUE(HasPattern(segmented, 8, segmented.RowLen()));
}

TEST(BitmapStorage, FileRowsStayValidOnlyWhileMappedOrLocked) {
  TPxBitmap b;
  b.SetMemoryThreshold(0);
  ASSERT_TRUE(b.Allocate(16, 4, px8g));
  ASSERT_EQ(b.Location(), pxFile);
  std::memset(b.GetScanline(0), 1, 16);
  std::memset(b.GetScanline(1), 2, 16);  // releases row 0, which is written back
  EXPECT_EQ(b.GetScanline(0)[5], 1);
  uint8_t* r2 = b.LockScanline(2);
  uint8_t* r3 = b.LockScanline(3);
  std::memset(r2, 7, 16);
  std::memset(r3, 8, 16);
  EXPECT_EQ(r2[0], 7);  // both locked rows stay valid together
  b.UnlockScanline(2);
  b.UnlockScanline(3);
  EXPECT_EQ(b.GetByte(0, 2), 7);
  EXPECT_EQ(b.GetByte(15, 3), 8);
}

TEST(BitmapStorage, TemporaryFilesArePrivateAndGoneWhenFreed) {
  auto dir = vindral::testing::TestFolder() / "tmp";
  std::filesystem::create_directories(dir);
  TempDirectory = dir.string() + "/";
  {
    TPxBitmap b;
    b.SetMemoryThreshold(0);
    ASSERT_TRUE(b.Allocate(10, 10, px24RGB));
    ASSERT_EQ(b.Location(), pxFile);
    // Deleted on close: the name is gone from the folder at once, and the
    // open file is readable by its owner only.
    EXPECT_EQ(TempFilesIn(dir), 0);
    struct stat st;
    ASSERT_EQ(fstat(b.FileBuffer().Handle(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_nlink, 0u);
  }
  EXPECT_EQ(TempFilesIn(dir), 0);
  TempDirectory.clear();
}

namespace {

// In a child process: a file-size limit stands in for a full disk.
[[noreturn]] void AllocateUnderAFileSizeLimit() {
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = {4096, 4096};
  setrlimit(RLIMIT_FSIZE, &limit);
  TPxBitmap b;
  b.SetMemoryThreshold(0);
  b.SetLocation(pxFile);
  bool ok = b.Allocate(100, 100, px24RGB);
  std::exit(ok && b.Location() == pxMemory && !b.StorageFailed() && b.GetScanline(99) ? 0 : 1);
}

}  // namespace

TEST(BitmapStorage, ATemporaryFileThatCannotBeSizedFallsBackToMemory) {
  // The file cannot get its size, so the image goes to memory instead of to
  // a file that would lose rows.
  EXPECT_EXIT(AllocateUnderAFileSizeLimit(), ::testing::ExitedWithCode(0), "");
}

TEST(BitmapStorage, ResizingKeepsThePixelsThatFit) {
  for (TPxLocation location : {pxMemory, pxFile}) {
    TPxBitmap b;
    b.SetMemoryThreshold(location == pxFile ? 0 : INT64_MAX);
    b.SetLocation(location);
    ASSERT_TRUE(b.Allocate(10, 10, px24RGB));
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) b.SetRGB(x, y, TRGB{uint8_t(x), uint8_t(y), 9});
    b.SetWidth(5);
    EXPECT_EQ(b.Width(), 5);
    EXPECT_EQ(b.GetRGB(4, 9), (TRGB{4, 9, 9}));
    b.SetHeight(20);
    EXPECT_EQ(b.Height(), 20);
    EXPECT_EQ(b.GetRGB(3, 9), (TRGB{3, 9, 9}));
    EXPECT_EQ(b.GetRGB(3, 15), (TRGB{0, 0, 0}));  // new rows are zero
  }
}

TEST(BitmapStorage, RowAlignmentRelaysRowsAndKeepsPixels) {
  TPxBitmap b(9, 2, px1g);
  EXPECT_EQ(b.RowLen(), 4);
  b.GetScanline(0)[0] = 0xA5;
  b.GetScanline(1)[1] = 0x80;
  b.SetRowAlignment(8);
  EXPECT_EQ(b.RowLen(), 2);
  EXPECT_EQ(b.GetScanline(0)[0], 0xA5);
  EXPECT_EQ(b.GetScanline(1)[1], 0x80);
}

TEST(BitmapStorage, MovingBetweenLocationsKeepsTheImage) {
  TPxBitmap b(7, 5, px8p);
  b.SetPaletteEntry(3, TRGB{1, 2, 3});
  b.SetByte(6, 4, 3);
  b.SetAlpha(2, 2, 10);
  b.SetMemoryThreshold(0);
  b.SetLocation(pxFile);
  EXPECT_EQ(b.Location(), pxFile);
  EXPECT_EQ(b.GetByte(6, 4), 3);
  EXPECT_EQ(b.GetPaletteEntry(3), (TRGB{1, 2, 3}));
  EXPECT_EQ(b.GetAlpha(2, 2), 10);
  b.SetLocation(pxTBitmap);
  ASSERT_EQ(b.Location(), pxTBitmap);
  EXPECT_EQ(b.PixelFormat(), px8p);
  EXPECT_EQ(b.GetByte(6, 4), 3);
  EXPECT_EQ(b.GetPaletteEntry(3), (TRGB{1, 2, 3}));
  EXPECT_EQ(b.GetAlpha(2, 2), 10);
  b.SetMemoryThreshold(INT64_MAX);
  b.SetLocation(pxMemory);
  EXPECT_EQ(b.GetByte(6, 4), 3);
}

TEST(BitmapStorage, TBitmapHoldsOnlyItsFormats) {
  TPxBitmap b;
  b.SetLocation(pxTBitmap);
  ASSERT_TRUE(b.Allocate(4, 4, px16g));
  EXPECT_EQ(b.PixelFormat(), px8g);
  for (TPxPixelFormat f : {px32f, pxCMYK, pxRGB48, pxCIELab}) EXPECT_FALSE(b.Allocate(4, 4, f)) << f;
  // An image that a TBitmap cannot hold stays where it was.
  TPxBitmap floats(3, 3, px32f);
  floats.SetSingle(1, 1, 0.25f);
  floats.SetLocation(pxTBitmap);
  EXPECT_EQ(floats.Location(), pxMemory);
  EXPECT_EQ(floats.GetSingle(1, 1), 0.25f);
}

TEST(BitmapStorage, DrawingOnTheCanvasOfAGrayImageReachesItsRows) {
  TPxBitmap b;
  b.SetLocation(pxTBitmap);
  ASSERT_TRUE(b.Allocate(4, 4, px8g));
  TCanvas* canvas = b.GetCanvas();
  ASSERT_NE(canvas, nullptr);
  canvas->Brush.Color = clWhite;
  canvas->FillRect(TRect{0, 0, 2, 2});
  EXPECT_EQ(b.GetByte(1, 1), 255);
  EXPECT_EQ(b.GetByte(2, 2), 0);
  EXPECT_EQ(b.GetScanline(0), b.GetVclBitmap()->ScanLine(0));
}

TEST(BitmapStorage, SixteenBitGrayMovedToATBitmapKeepsItsHighBytes) {
  TPxBitmap b(3, 2, px16g);
  b.SetMemoryThreshold(INT64_MAX);
  b.SetWord(0, 0, 0x1234);
  b.SetWord(2, 1, 0xFFFF);
  b.SetLocation(pxTBitmap);
  ASSERT_EQ(b.Location(), pxTBitmap);
  EXPECT_EQ(b.PixelFormat(), px8g);
  EXPECT_EQ(b.GetByte(0, 0), 0x12);
  EXPECT_EQ(b.GetByte(2, 1), 0xFF);
  EXPECT_EQ(b.GetByte(1, 0), 0);
}

TEST(BitmapStorage, EncapsulatedTBitmapSharesRowsAndOutlivesTheImage) {
  TBitmap vcl;
  vcl.SetPixelFormat(pf24bit);
  vcl.SetSize(6, 3);
  {
    TPxBitmap b;
    b.EncapsulateTBitmap(&vcl, true);
    EXPECT_EQ(b.PixelFormat(), px24RGB);
    EXPECT_EQ(b.Width(), 6);
    EXPECT_EQ(b.GetScanline(1), vcl.ScanLine(1));
    b.SetRGB(2, 1, TRGB{1, 2, 3});
    b.FreeImage(true);
  }
  EXPECT_EQ(vcl.ScanLine(1)[6], 1);
  EXPECT_EQ(vcl.Width(), 6);
}

TEST(BitmapStorage, EncapsulatingUnreadableTBitmapFormatsConvertsThem) {
  TBitmap vcl;
  vcl.SetPixelFormat(pf16bit);
  vcl.SetSize(5, 2);
  TPxBitmap b;
  b.EncapsulateTBitmap(&vcl, true);
  EXPECT_EQ(b.PixelFormat(), px24RGB);
  EXPECT_EQ(vcl.PixelFormat(), pf24bit);
  EXPECT_EQ(b.RowLen(), vcl.BytesPerLine());
}

TEST(BitmapStorage, ExternalMemoryTopDownPutsRowZeroFirst) {
  uint8_t buffer[4 * 3] = {};
  TPxBitmap b;
  b.UseExternalMemory(buffer, 4, 3, px8g, true, 1);
  EXPECT_EQ(b.GetScanline(0), buffer);
  b.UseExternalMemory(buffer, 4, 3, px8g, true, 0);
  EXPECT_EQ(b.GetScanline(0), buffer + 8);
  b.FreeImage(true);  // the caller's memory is not freed
  buffer[0] = 1;
}

TEST(BitmapStorage, MoveImageHandsOverTheStorage) {
  TPxBitmap a(3, 3, px24RGB), b;
  a.SetRGB(1, 1, TRGB{5, 6, 7});
  a.SetAlpha(0, 0, 1);
  uint8_t* memory = a.Memory();
  a.MoveImageTo(b);
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.PixelFormat(), pxNull);
  EXPECT_FALSE(a.HasAlphaChannel());
  EXPECT_EQ(b.Memory(), memory);
  EXPECT_EQ(b.GetRGB(1, 1), (TRGB{5, 6, 7}));
  EXPECT_EQ(b.GetAlpha(0, 0), 1);
}

TEST(BitmapStorage, GrayScaleTestPerFormat) {
  TPxBitmap rgb(2, 1, px24RGB);
  EXPECT_TRUE(rgb.IsGrayScale());
  rgb.SetRGB(1, 0, TRGB{1, 1, 2});
  EXPECT_FALSE(rgb.IsGrayScale());
  TPxBitmap p(2, 1, px8p);
  EXPECT_TRUE(p.IsGrayScale());
  p.SetPaletteEntry(200, TRGB{0, 0, 1});
  EXPECT_FALSE(p.IsGrayScale());
  TPxBitmap f(2, 1, px32f);
  EXPECT_TRUE(f.IsGrayScale());
}

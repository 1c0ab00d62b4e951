// Packed DIBs in and out.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/model/PxBitmap.h"
#include "imaging/processing/PxDIBExchange.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;

namespace {

// Packed DIBs, a header with an optional colour table and pixel rows behind it, are read into
// bitmaps and written from them. Most reading tests start from this 40-byte header, append table
// and rows by hand, and pass the block as a pointer with its size; the writing tests get a global
// memory handle, which they must free. Readers return the header's bit count even when they refuse
// the pixels, so the tests look at the bitmap as well. The last test wraps written blocks as BMP
// files and lets Pillow judge them in both directions.
std::vector<uint8_t> Header(int W, int H, int Bits, int Compression, int Colours = 0) {
  std::vector<uint8_t> D(40, 0);
  // Stores the low N bytes of V, least significant first: Put(14, 24, 2) writes 0x18, 0x00.
  auto Put = [&](int At, uint32_t V, int N) {
    for (int I = 0; I < N; ++I) D[static_cast<size_t>(At + I)] = static_cast<uint8_t>(V >> (8 * I));
  };
  Put(0, 40, 4);
  Put(4, static_cast<uint32_t>(W), 4);
  // A positive height means that the rows are stored from the bottom up.
  Put(8, static_cast<uint32_t>(H), 4);
  Put(12, 1, 2);
  Put(14, static_cast<uint32_t>(Bits), 2);
  Put(16, static_cast<uint32_t>(Compression), 4);
  // The number of colour table entries; 0 stands for the full table of the bit depth.
  Put(32, static_cast<uint32_t>(Colours), 4);
  return D;
}

}  // namespace

TEST(DIBExchange, ReadsBitFieldAndPaletteDIBs) {
  std::vector<uint8_t> Dib = Header(2, 1, 16, 0);
  for (uint8_t B : {0xFF, 0x7F, 0x00, 0x7C, 0, 0}) Dib.push_back(B);  // $7FFF, $7C00
  TPxBitmap B;
  EXPECT_EQ(CopyDIBToPxBitmap(Dib.data(), B, nullptr, true, static_cast<int64_t>(Dib.size())), 16);
  // Without compression, 16 bits hold three 5-bit fields. The largest value, 31, becomes 31 * 8 =
  // 248 and not 255.
  EXPECT_EQ(B.GetRGB(0, 0), (TRGB{248, 248, 248}));
  // $7C00 fills only the top field, which is red. TRGB lists blue, green, red, so the 248 comes
  // last.
  EXPECT_EQ(B.GetRGB(1, 0), (TRGB{0, 0, 248}));

  // The count of 2 puts the pixels 8 bytes behind the header; a full 4-bit table would take 16 * 4
  // = 64.
  std::vector<uint8_t> Four = Header(3, 2, 4, 0, 2);
  for (uint8_t V : {10, 20, 30, 0, 200, 150, 100, 0}) Four.push_back(V);     // two colours
  // The high nibble is the left pixel, so 0x01, 0x10 reads as 0, 1, 1. Three pixels need two
  // bytes, and two more pad the row to a multiple of four.
  for (uint8_t V : {0x01, 0x10, 0, 0, 0x11, 0x00, 0, 0}) Four.push_back(V);  // bottom row first
  EXPECT_EQ(CopyDIBToPxBitmap(Four.data(), B, nullptr, true, static_cast<int64_t>(Four.size())), 4);
  EXPECT_EQ(B.GetRGB(0, 1), (TRGB{10, 20, 30}));
  EXPECT_EQ(B.GetRGB(1, 1), (TRGB{200, 150, 100}));
  EXPECT_EQ(B.GetRGB(2, 1), (TRGB{200, 150, 100}));
  EXPECT_EQ(B.GetRGB(1, 0), (TRGB{200, 150, 100}));
}

TEST(DIBExchange, KeepsOneBitRowsAsTheyAre) {
  std::vector<uint8_t> Dib = Header(8, 1, 1, 0);
  // Entry 0 is white here, yet the row byte is still expected to arrive as 0x0F, neither inverted
  // nor expanded to 24 bits.
  for (uint8_t V : {255, 255, 255, 0, 0, 0, 0, 0}) Dib.push_back(V);  // white, black
  for (uint8_t V : {0x0F, 0, 0, 0}) Dib.push_back(V);
  TPxBitmap B;
  EXPECT_EQ(CopyDIBToPxBitmap(Dib.data(), B, nullptr, true, static_cast<int64_t>(Dib.size())), 1);
  EXPECT_EQ(B.PixelFormat(), px1g);
  EXPECT_EQ(B.GetScanline(0)[0], 0x0F);
}

TEST(DIBExchange, UnknownCompressionsLeaveTheImageAllocated) {
  std::vector<uint8_t> Dib = Header(1, 1, 32, 2);
  // The pixel bytes are 9, so the black expected below shows that none of them was copied.
  Dib.resize(Dib.size() + 4, 9);
  TPxBitmap B;
  EXPECT_EQ(CopyDIBToPxBitmap(Dib.data(), B, nullptr, true, static_cast<int64_t>(Dib.size())), 32);
  EXPECT_EQ(B.Width(), 1);
  EXPECT_EQ(B.GetRGB(0, 0), (TRGB{0, 0, 0}));
  EXPECT_EQ(CopyDIBToPxBitmap(nullptr, B, nullptr, true), 0);
}

TEST(DIBExchange, TruncatedBlocksAreRefused) {
  std::vector<uint8_t> Dib = Header(100, 100, 24, 0);
  Dib.resize(Dib.size() + 50, 1);  // far fewer bytes than the rows need
  HGLOBAL Block = GlobalAlloc(GMEM_MOVEABLE, Dib.size());
  std::memcpy(GlobalLock(Block), Dib.data(), Dib.size());
  TPxBitmap B;
  // The return value is still 24, since the header itself is readable. A refusal shows only in the
  // empty bitmap.
  EXPECT_EQ(CopyDIBToPxBitmap(Block, B, nullptr, false), 24);
  EXPECT_TRUE(B.IsEmpty());  // no image of a size the block cannot hold
  GlobalFree(Block);
  // Nor for a compression that is not decoded: a huge claim, a tiny block.
  std::vector<uint8_t> Yuv = Header(800000, 200000, 16, 0x32595559);  // "YUY2"
  Yuv.resize(Yuv.size() + 64, 0);
  EXPECT_EQ(CopyDIBToPxBitmap(Yuv.data(), B, nullptr, true, static_cast<int64_t>(Yuv.size())), 16);
  EXPECT_TRUE(B.IsEmpty());
  // Half a header yields no bit count at all, hence 0.
  std::vector<uint8_t> ShortHeader(20, 0);
  EXPECT_EQ(CopyDIBToPxBitmap(ShortHeader.data(), B, nullptr, true, 20), 0);
}

TEST(DIBExchange, WritesPackedDIBsThatReadBack) {
  for (TPxPixelFormat F : {px1g, px8p, px8g, px24RGB, pxRGB48}) {
    SCOPED_TRACE(PixelFormatName(F));
    TPxBitmap B(13, 5, px24RGB);
    // Only black and white are used, so the picture survives the conversion to every format in the
    // list, one bit included.
    for (int Y = 0; Y < 5; ++Y)
      for (int X = 0; X < 13; ++X) B.SetRGB(X, Y, (X + Y) % 3 ? TRGB{255, 255, 255} : TRGB{0, 0, 0});
    B.SetPixelFormat(F);
    // The rectangle starts at (3, 1), and the zeros after it mean up to the image's edge: 13 - 3 =
    // 10 columns and 5 - 1 = 4 rows.
    HGLOBAL Dib = _CopyBitmaptoDIBEx(B, 3, 1, 0, 0, 300, 72);
    ASSERT_NE(Dib, nullptr);
    const uint8_t* P = static_cast<const uint8_t*>(GlobalLock(Dib));
    int32_t W, H, Xppm;
    std::memcpy(&W, P + 4, 4);
    std::memcpy(&H, P + 8, 4);
    std::memcpy(&Xppm, P + 24, 4);
    EXPECT_EQ(W, 10);
    EXPECT_EQ(H, 4);
    // The header counts pixels per metre: 300 / 0.0254 is 11811.
    EXPECT_EQ(Xppm, 11811);
    TPxBitmap Back;
    CopyDIBToPxBitmap(Dib, Back, nullptr, false);
    for (int Y = 0; Y < 4; ++Y)
      for (int X = 0; X < 10; ++X) ASSERT_EQ(Back.GetPixelAsRGB(X, Y), B.GetPixelAsRGB(X + 3, Y + 1)) << X << "," << Y;
    GlobalFree(Dib);
  }
}

TEST(DIBExchange, EmptyImagesGiveTheHeaderOnly) {
  TPxBitmap Empty;
  HGLOBAL Dib = _CopyBitmaptoDIBEx(Empty, 0, 0, 0, 0, 96, 96);
  ASSERT_NE(Dib, nullptr);
  // The block is four bytes longer than the DIB in it. The Pillow test below subtracts the same
  // four.
  EXPECT_EQ(GlobalSize(Dib), 40u + 4);
  TPxBitmap Gray(4, 4, px8g);
  Gray.FreeImage(true);
  GlobalFree(Dib);
  // Set again after the pixels are gone, so that the writer meets an empty image that is 8-bit.
  Gray.SetPixelFormat(px8g);
  Dib = _CopyBitmaptoDIBEx(Gray, 0, 0, 0, 0, 96, 96);
  EXPECT_EQ(GlobalSize(Dib), 40u + 1024 + 4);  // an empty 8-bit image: header and colour table
  GlobalFree(Dib);
}

TEST(DIBExchange, DrawsIntoADibSectionAndClonesBitmaps) {
  std::vector<uint8_t> Dib = Header(2, 1, 32, 0);
  for (uint8_t V : {1, 2, 3, 0, 4, 5, 6, 0}) Dib.push_back(V);
  TPxDibbitmap Section;
  EXPECT_EQ(DrawDIBToDibbitmap(Dib.data(), Section, nullptr, true, static_cast<int64_t>(Dib.size())), 32);
  EXPECT_EQ(Section.GetBitCount(), 24);
  // The section has three bytes a pixel, so byte 3 is the second pixel's blue. In the 32-bit
  // source that value stood at byte 4.
  EXPECT_EQ(Section.GetScanline(0)[3], 4);
  TBitmap Vcl;
  Vcl.SetPixelFormat(pf24bit);
  Vcl.SetSize(2, 2);
  Vcl.ScanLine(1)[0] = 9;
  auto Clone = CloneTBitmap(Vcl);
  // Changing the source after cloning shows that the clone owns its pixels.
  Vcl.ScanLine(1)[0] = 1;
  EXPECT_EQ(Clone->ScanLine(1)[0], 9);
  EXPECT_EQ(Clone->PixelFormat(), pf24bit);
  TBitmap Empty, Dest;
  Empty.SetPixelFormat(pf1bit);
  CopyTBitmapPixels(Empty, Dest);
  // An empty source gives a bitmap one pixel wide that still takes over the source's pixel format.
  EXPECT_EQ(Dest.Width(), 1);
  EXPECT_EQ(Dest.PixelFormat(), pf1bit);
}

namespace {

// A BMP file is a 14-byte file header followed by the packed DIB.
std::string AsBMPFile(const uint8_t* Dib, size_t Size, uint32_t BitsOffset) {
  std::string File = "BM";
  auto Put32 = [&](uint32_t V) {
    for (int I = 0; I < 4; ++I) File += static_cast<char>(V >> (8 * I));
  };
  Put32(static_cast<uint32_t>(14 + Size));
  Put32(0);
  // The file counts the pixel offset from its own start, while BitsOffset counts from the DIB's.
  // With a 256-entry table that is 14 + 40 + 1024 = 1078.
  Put32(14 + BitsOffset);
  File.append(reinterpret_cast<const char*>(Dib), Size);
  return File;
}

// Pillow's reading of a file: mode, size and the RGB bytes of every pixel.
std::string PillowPixels(const std::string& Path) {
  auto R = vindral::testing::RunProcess(
      {"/usr/bin/python3", "-c",
       "import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.load();"
       "sys.stdout.write('%s %dx%d ' % (im.mode, im.width, im.height) + im.convert('RGB').tobytes().hex())",
       Path});
  // On failure Python's error text takes the place of the pixels, so the caller's comparison fails
  // and shows the reason.
  return R.ExitCode == 0 ? R.Output : "failed: " + R.Errors;
}

// Writes red, green, blue as lowercase hex, high digit first, to match the output of Python's
// hex(): a red of 10 becomes "0a".
std::string OurPixels(TPxBitmap& B) {
  static const char* Digits = "0123456789abcdef";
  std::string S;
  for (int Y = 0; Y < B.Height(); ++Y)
    for (int X = 0; X < B.Width(); ++X) {
      TRGB C = B.GetPixelAsRGB(X, Y);
      for (uint8_t V : {C.r, C.g, C.b}) S += Digits[V >> 4], S += Digits[V & 15];
    }
  return S;
}

}  // namespace

TEST(DIBExchange, PackedDIBsAgreeWithPillowBothWays) {
  VINDRAL_REQUIRE_TOOL("python3");
  if (vindral::testing::RunProcess({"/usr/bin/python3", "-c", "import PIL"}).ExitCode != 0) GTEST_SKIP() << "no Pillow";
  const auto Dir = vindral::testing::TestFolder();
  struct Case {
    TPxPixelFormat Format;
    const char* Mode;
    // Size of the colour table at four bytes an entry: 2 entries take 8 bytes, 256 take 1024. It
    // places the pixel offset in the file header.
    uint32_t TableBytes;
  };
  for (const Case& C : {Case{px1g, "1", 8}, Case{px8p, "P", 1024}, Case{px8g, "L", 1024}, Case{px24RGB, "RGB", 0},
                        Case{pxRGB48, "RGB", 0}}) {
    SCOPED_TRACE(PixelFormatName(C.Format));
    // An odd size and a rectangle that starts off a byte boundary.
    TPxBitmap Image(23, 9, px24RGB);
    for (int Y = 0; Y < 9; ++Y)
      for (int X = 0; X < 23; ++X)
        Image.SetRGB(X, Y,
                     TRGB{static_cast<uint8_t>(X * 11), static_cast<uint8_t>(Y * 27),
                          static_cast<uint8_t>((X * Y) % 2 ? 250 : 5)});
    Image.SetPaletteUsed(64);
    Image.SetPixelFormat(C.Format);
    // The third number is the right edge, not a width: 20 - 3 = 17 columns. The bottom is 0, so
    // the rows run to the edge: 9 - 1 = 8.
    HGLOBAL Dib = _CopyBitmaptoDIBEx(Image, 3, 1, 20, 0, 96, 72);
    ASSERT_NE(Dib, nullptr);
    const auto* P = static_cast<const uint8_t*>(GlobalLock(Dib));
    const size_t Size = GlobalSize(Dib) - 4;
    const std::string Path = (Dir / (std::string(PixelFormatName(C.Format)) + ".bmp")).string();
    vindral::testing::WriteFileBytes(Path, AsBMPFile(P, Size, 40 + C.TableBytes));
    GlobalUnlock(Dib);

    TPxBitmap Expected;
    Expected.SetPixelFormat(px24RGB);
    ASSERT_TRUE(Expected.Allocate(17, 8, px24RGB));
    // Taken from Image after its format change, so colours lost in that conversion do not count.
    // Only the writing and reading are under test.
    for (int Y = 0; Y < 8; ++Y)
      for (int X = 0; X < 17; ++X) Expected.SetRGB(X, Y, Image.GetPixelAsRGB(X + 3, Y + 1));
    EXPECT_EQ(PillowPixels(Path), std::string(C.Mode) + " 17x8 " + OurPixels(Expected));

    // And back: what Pillow writes, read as a packed DIB behind the file header.
    const std::string PillowPath = Path + ".pil.bmp";
    auto R = vindral::testing::RunProcess(
        {"/usr/bin/python3", "-c", "import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])", Path,
         PillowPath});
    ASSERT_EQ(R.ExitCode, 0) << R.Errors;
    const std::string Written = vindral::testing::ReadFileBytes(PillowPath);
    TPxBitmap Back;
    const int BitCount =
        CopyDIBToPxBitmap(Written.data() + 14, Back, nullptr, true, static_cast<int64_t>(Written.size() - 14));
    // The 48-bit image was written with 24 bits a pixel, so it comes back as 24 too.
    EXPECT_EQ(BitCount, C.Format == px1g ? 1 : C.Format == px8p || C.Format == px8g ? 8 : 24);
    // Only one-bit DIBs keep their format on reading; 8-bit ones are expanded through their colour
    // table to 24 bits.
    EXPECT_EQ(Back.PixelFormat(), C.Format == px1g ? px1g : px24RGB);
    EXPECT_EQ(OurPixels(Back), OurPixels(Expected));
    GlobalFree(Dib);
  }
}

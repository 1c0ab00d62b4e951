// Packed DIBs in and out.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/model/PxBitmap.h"
#include "imaging/processing/PxDIBExchange.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;

namespace {

std::vector<uint8_t> Header(int w, int h, int bits, int compression, int colours = 0) {
  std::vector<uint8_t> d(40, 0);
  auto put = [&](int at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) d[static_cast<size_t>(at + i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(0, 40, 4);
  put(4, static_cast<uint32_t>(w), 4);
  put(8, static_cast<uint32_t>(h), 4);
  put(12, 1, 2);
  put(14, static_cast<uint32_t>(bits), 2);
  put(16, static_cast<uint32_t>(compression), 4);
  put(32, static_cast<uint32_t>(colours), 4);
  return d;
}

}  // namespace

TEST(DIBExchange, ReadsBitFieldAndPaletteDIBs) {
  std::vector<uint8_t> dib = Header(2, 1, 16, 0);
  for (uint8_t b : {0xFF, 0x7F, 0x00, 0x7C, 0, 0}) dib.push_back(b);  // $7FFF, $7C00
  TPxBitmap b;
  EXPECT_EQ(CopyDIBToPxBitmap(dib.data(), b, nullptr, true, static_cast<int64_t>(dib.size())), 16);
  EXPECT_EQ(b.GetRGB(0, 0), (TRGB{248, 248, 248}));
  EXPECT_EQ(b.GetRGB(1, 0), (TRGB{0, 0, 248}));

  std::vector<uint8_t> four = Header(3, 2, 4, 0, 2);
  for (uint8_t v : {10, 20, 30, 0, 200, 150, 100, 0}) four.push_back(v);  // two colours
  for (uint8_t v : {0x01, 0x10, 0, 0, 0x11, 0x00, 0, 0}) four.push_back(v);  // bottom row first
  EXPECT_EQ(CopyDIBToPxBitmap(four.data(), b, nullptr, true, static_cast<int64_t>(four.size())), 4);
  EXPECT_EQ(b.GetRGB(0, 1), (TRGB{10, 20, 30}));
  EXPECT_EQ(b.GetRGB(1, 1), (TRGB{200, 150, 100}));
  EXPECT_EQ(b.GetRGB(2, 1), (TRGB{200, 150, 100}));
  EXPECT_EQ(b.GetRGB(1, 0), (TRGB{200, 150, 100}));
}

TEST(DIBExchange, KeepsOneBitRowsAsTheyAre) {
  std::vector<uint8_t> dib = Header(8, 1, 1, 0);
  for (uint8_t v : {255, 255, 255, 0, 0, 0, 0, 0}) dib.push_back(v);  // white, black
  for (uint8_t v : {0x0F, 0, 0, 0}) dib.push_back(v);
  TPxBitmap b;
  EXPECT_EQ(CopyDIBToPxBitmap(dib.data(), b, nullptr, true, static_cast<int64_t>(dib.size())), 1);
  EXPECT_EQ(b.PixelFormat(), px1g);
  EXPECT_EQ(b.GetScanline(0)[0], 0x0F);
}

TEST(DIBExchange, UnknownCompressionsLeaveTheImageAllocated) {
  std::vector<uint8_t> dib = Header(1, 1, 32, 2);
  dib.resize(dib.size() + 4, 9);
  TPxBitmap b;
  EXPECT_EQ(CopyDIBToPxBitmap(dib.data(), b, nullptr, true, static_cast<int64_t>(dib.size())), 32);
  EXPECT_EQ(b.Width(), 1);
  EXPECT_EQ(b.GetRGB(0, 0), (TRGB{0, 0, 0}));
  EXPECT_EQ(CopyDIBToPxBitmap(nullptr, b, nullptr, true), 0);
}

TEST(DIBExchange, TruncatedBlocksAreRefused) {
  std::vector<uint8_t> dib = Header(100, 100, 24, 0);
  dib.resize(dib.size() + 50, 1);  // far fewer bytes than the rows need
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, dib.size());
  std::memcpy(GlobalLock(block), dib.data(), dib.size());
  TPxBitmap b;
  EXPECT_EQ(CopyDIBToPxBitmap(block, b, nullptr, false), 24);
  EXPECT_TRUE(b.IsEmpty());  // no image of a size the block cannot hold
  GlobalFree(block);
  // Nor for a compression that is not decoded: a huge claim, a tiny block.
  std::vector<uint8_t> yuv = Header(800000, 200000, 16, 0x32595559);  // "YUY2"
  yuv.resize(yuv.size() + 64, 0);
  EXPECT_EQ(CopyDIBToPxBitmap(yuv.data(), b, nullptr, true, static_cast<int64_t>(yuv.size())), 16);
  EXPECT_TRUE(b.IsEmpty());
  std::vector<uint8_t> shortHeader(20, 0);
  EXPECT_EQ(CopyDIBToPxBitmap(shortHeader.data(), b, nullptr, true, 20), 0);
}

TEST(DIBExchange, WritesPackedDIBsThatReadBack) {
  for (TPxPixelFormat f : {px1g, px8p, px8g, px24RGB, pxRGB48}) {
    SCOPED_TRACE(PixelFormatName(f));
    TPxBitmap b(13, 5, px24RGB);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 13; ++x) b.SetRGB(x, y, (x + y) % 3 ? TRGB{255, 255, 255} : TRGB{0, 0, 0});
    b.SetPixelFormat(f);
    HGLOBAL dib = _CopyBitmaptoDIBEx(b, 3, 1, 0, 0, 300, 72);
    ASSERT_NE(dib, nullptr);
    const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(dib));
    int32_t w, h, xppm;
    std::memcpy(&w, p + 4, 4);
    std::memcpy(&h, p + 8, 4);
    std::memcpy(&xppm, p + 24, 4);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(xppm, 11811);
    TPxBitmap back;
    CopyDIBToPxBitmap(dib, back, nullptr, false);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 10; ++x) ASSERT_EQ(back.GetPixelAsRGB(x, y), b.GetPixelAsRGB(x + 3, y + 1)) << x << "," << y;
    GlobalFree(dib);
  }
}

TEST(DIBExchange, EmptyImagesGiveTheHeaderOnly) {
  TPxBitmap empty;
  HGLOBAL dib = _CopyBitmaptoDIBEx(empty, 0, 0, 0, 0, 96, 96);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(GlobalSize(dib), 40u + 4);
  TPxBitmap gray(4, 4, px8g);
  gray.FreeImage(true);
  GlobalFree(dib);
  gray.SetPixelFormat(px8g);
  dib = _CopyBitmaptoDIBEx(gray, 0, 0, 0, 0, 96, 96);
  EXPECT_EQ(GlobalSize(dib), 40u + 1024 + 4);  // an empty 8-bit image: header and colour table
  GlobalFree(dib);
}

TEST(DIBExchange, DrawsIntoADibSectionAndClonesBitmaps) {
  std::vector<uint8_t> dib = Header(2, 1, 32, 0);
  for (uint8_t v : {1, 2, 3, 0, 4, 5, 6, 0}) dib.push_back(v);
  TPxDibbitmap section;
  EXPECT_EQ(DrawDIBToDibbitmap(dib.data(), section, nullptr, true, static_cast<int64_t>(dib.size())), 32);
  EXPECT_EQ(section.GetBitCount(), 24);
  EXPECT_EQ(section.GetScanline(0)[3], 4);
  TBitmap vcl;
  vcl.SetPixelFormat(pf24bit);
  vcl.SetSize(2, 2);
  vcl.ScanLine(1)[0] = 9;
  auto clone = CloneTBitmap(vcl);
  vcl.ScanLine(1)[0] = 1;
  EXPECT_EQ(clone->ScanLine(1)[0], 9);
  EXPECT_EQ(clone->PixelFormat(), pf24bit);
  TBitmap empty, dest;
  empty.SetPixelFormat(pf1bit);
  CopyTBitmapPixels(empty, dest);
  EXPECT_EQ(dest.Width(), 1);
  EXPECT_EQ(dest.PixelFormat(), pf1bit);
}

namespace {

// A BMP file is a 14-byte file header followed by the packed DIB.
std::string AsBMPFile(const uint8_t* dib, size_t size, uint32_t bitsOffset) {
  std::string file = "BM";
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) file += static_cast<char>(v >> (8 * i));
  };
  put32(static_cast<uint32_t>(14 + size));
  put32(0);
  put32(14 + bitsOffset);
  file.append(reinterpret_cast<const char*>(dib), size);
  return file;
}

// Pillow's reading of a file: mode, size and the RGB bytes of every pixel.
std::string PillowPixels(const std::string& path) {
  auto r = vindral::testing::RunProcess(
      {"/usr/bin/python3", "-c",
       "import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.load();"
       "sys.stdout.write('%s %dx%d ' % (im.mode, im.width, im.height) + im.convert('RGB').tobytes().hex())",
       path});
  return r.ExitCode == 0 ? r.Output : "failed: " + r.Errors;
}

std::string OurPixels(TPxBitmap& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      TRGB c = b.GetPixelAsRGB(x, y);
      for (uint8_t v : {c.r, c.g, c.b}) s += digits[v >> 4], s += digits[v & 15];
    }
  return s;
}

}  // namespace

TEST(DIBExchange, PackedDIBsAgreeWithPillowBothWays) {
  VINDRAL_REQUIRE_TOOL("python3");
  if (vindral::testing::RunProcess({"/usr/bin/python3", "-c", "import PIL"}).ExitCode != 0) GTEST_SKIP() << "no Pillow";
  const auto dir = vindral::testing::TestFolder();
  struct Case {
    TPxPixelFormat Format;
    const char* Mode;
    uint32_t TableBytes;
  };
  for (const Case& c : {Case{px1g, "1", 8}, Case{px8p, "P", 1024}, Case{px8g, "L", 1024}, Case{px24RGB, "RGB", 0},
                        Case{pxRGB48, "RGB", 0}}) {
    SCOPED_TRACE(PixelFormatName(c.Format));
    // An odd size and a rectangle that starts off a byte boundary.
    TPxBitmap image(23, 9, px24RGB);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 23; ++x)
        image.SetRGB(x, y, TRGB{static_cast<uint8_t>(x * 11), static_cast<uint8_t>(y * 27), static_cast<uint8_t>((x * y) % 2 ? 250 : 5)});
    image.SetPaletteUsed(64);
    image.SetPixelFormat(c.Format);
    HGLOBAL dib = _CopyBitmaptoDIBEx(image, 3, 1, 20, 0, 96, 72);
    ASSERT_NE(dib, nullptr);
    const auto* p = static_cast<const uint8_t*>(GlobalLock(dib));
    const size_t size = GlobalSize(dib) - 4;
    const std::string path = (dir / (std::string(PixelFormatName(c.Format)) + ".bmp")).string();
    vindral::testing::WriteFileBytes(path, AsBMPFile(p, size, 40 + c.TableBytes));
    GlobalUnlock(dib);

    TPxBitmap expected;
    expected.SetPixelFormat(px24RGB);
    ASSERT_TRUE(expected.Allocate(17, 8, px24RGB));
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 17; ++x) expected.SetRGB(x, y, image.GetPixelAsRGB(x + 3, y + 1));
    EXPECT_EQ(PillowPixels(path), std::string(c.Mode) + " 17x8 " + OurPixels(expected));

    // And back: what Pillow writes, read as a packed DIB behind the file header.
    const std::string pillowPath = path + ".pil.bmp";
    auto r = vindral::testing::RunProcess({"/usr/bin/python3", "-c",
                                           "import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])",
                                           path, pillowPath});
    ASSERT_EQ(r.ExitCode, 0) << r.Errors;
    const std::string written = vindral::testing::ReadFileBytes(pillowPath);
    TPxBitmap back;
    const int bitCount = CopyDIBToPxBitmap(written.data() + 14, back, nullptr, true, static_cast<int64_t>(written.size() - 14));
    EXPECT_EQ(bitCount, c.Format == px1g ? 1 : c.Format == px8p || c.Format == px8g ? 8 : 24);
    EXPECT_EQ(back.PixelFormat(), c.Format == px1g ? px1g : px24RGB);
    EXPECT_EQ(OurPixels(back), OurPixels(expected));
    GlobalFree(dib);
  }
}

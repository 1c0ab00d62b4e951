/*
 * Checks reading and writing of icon and cursor files, mainly by comparing pixels with what
 * icotool, ImageMagick, Pillow and netpbm decode from the same bytes. A typical test has a tool
 * build a file in the test folder, loads its bytes, runs them through ReadIconBytes into a
 * Decoded, and compares the RGBA form with the tool's picture. Other tests patch or build the
 * bytes by hand to reach cases the tools don't produce. The tests share file names in that folder,
 * so each one makes its source pictures again before using them.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>

#include "imaging/formats/CodecHelpers.h"
#include "imaging/formats/ICOCodec.h"
#include "imaging/formats/IconHandle.h"
#include "imaging/formats/tests/FormatTestSupport.h"
#include "imaging/io/FormatProbes.h"

namespace vindral {
namespace {

using testing::RGBAImage;

// Params carries both input and output: a test may set fields such as ICO_Background or IsResource
// before the read and look at sizes or hot spots after it. Bitmap exists from the start because
// the readers fill a bitmap they are given, while Mask stays null unless the reader makes one.
struct Decoded {
  std::unique_ptr<TPxBitmap> Bitmap = std::make_unique<TPxBitmap>();
  std::unique_ptr<TPxMask> Mask;
  TIOParamsVals Params;
  bool Aborted = false;
  RGBAImage Rgba() { return testing::FromBitmap(*Bitmap, Mask.get()); }
};

// Runs the cursor or the icon reader over bytes in memory. Index counts from 0. Native and Index
// overwrite whatever the caller put in those two settings; the other fields of Out.Params reach
// the reader as the caller left them.
void ReadIconBytes(const std::string& Bytes, Decoded& Out, bool Cursor = false, int Index = 0, bool Native = false,
                   bool ParamsOnly = false) {
  TBytesStream AIn(Bytes);
  bool AAbort = false;
  TProgressRec AProgress;
  // The reader reports failure only through this flag. It points to a local, so its value is
  // copied to Out.Aborted before the function returns.
  AProgress.AbortFlag = &AAbort;
  Out.Params.IsNativePixelFormat = Native;
  Out.Params.SetImageIndex(Index);
  if (Cursor)
    ReadCURStream(AIn, Out.Bitmap.get(), Out.Params, false, Out.Mask, AProgress, ParamsOnly);
  else
    ReadICOStream(AIn, Out.Bitmap.get(), Out.Params, false, Out.Mask, AProgress, ParamsOnly);
  Out.Aborted = AAbort;
}

std::filesystem::path Make(const std::string& Name) {
  return testing::TestFolder() / Name;
}

// icoutils' own decode of image Index (from 1) as PNG, read by Pillow.
RGBAImage IcotoolDecode(const std::filesystem::path& File, int Index) {
  // Every call writes the same file, so the picture is decoded here before another call can
  // replace it. The index counts from 1, which is why callers add 1 to the index they give
  // ReadIconBytes.
  const auto AOut = Make("extracted.png");
  testing::RunTool({"icotool", "-x", "-i", std::to_string(Index), "-o", AOut.string(), File.string()});
  return testing::DecodeWithPillow(AOut);
}

// The colour counts are picked to fit the palette depths the tests ask for: 12 colours go into a
// 4-bit table of 16, 200 into an 8-bit table of 256, and the monochrome pattern into 1 bit.
void MakePictures() {
  testing::RunTool(
      {"convert", "-size", "32x32", "gradient:rgba(255,0,0,1)-rgba(0,0,255,0.3)", Make("alpha32.png").string()});
  testing::RunTool({"convert", "-size", "16x16", "gradient:red-blue", "-colors", "12", Make("few16.png").string()});
  testing::RunTool(
      {"convert", "-size", "48x48", "gradient:yellow-navy", "-colors", "200", Make("many48.png").string()});
  testing::RunTool({"convert", "-size", "24x24", "pattern:checkerboard", "-monochrome", Make("mono24.png").string()});
  // Transparent corners over few colours, for the AND mask of palette depths.
  testing::RunTool({"convert", Make("few16.png").string(), "-alpha", "set", "-channel", "A", "-fx", "(i<5&&j<5)?0:1",
                    "+channel", Make("cut16.png").string()});
}

TEST(ICO, IcoutilsFilesDecodeLikeIcotool) {
  VINDRAL_REQUIRE_TOOL("icotool");
  MakePictures();
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
  };
  // One file for each storage form: palettes of 1, 4 and 8 bits, 24-bit colour, 32-bit with alpha,
  // and, through -r, an entry holding the PNG itself.
  const Case Cases[] = {
      {"mono1.ico", {"-b", "1", Make("mono24.png").string()}},
      {"few4.ico", {"-b", "4", Make("few16.png").string()}},
      {"cut4.ico", {"-b", "4", Make("cut16.png").string()}},
      {"many8.ico", {"-b", "8", Make("many48.png").string()}},
      {"rgb24.ico", {"-b", "24", Make("many48.png").string()}},
      {"alpha32.ico", {"-b", "32", Make("alpha32.png").string()}},
      {"png.ico", {"-r", Make("alpha32.png").string()}},
  };
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    std::vector<std::string> AArgv = {"icotool", "-c", "-o", Make(AC.Name).string()};
    AArgv.insert(AArgv.end(), AC.Args.begin(), AC.Args.end());
    testing::RunTool(AArgv);
    RGBAImage ATheirs = IcotoolDecode(Make(AC.Name), 1);
    // The native pixel format may change how the bitmap is stored but must not change the picture,
    // so both reads are held against the same reference.
    for (bool ANative : {false, true}) {
      Decoded AOurs;
      ReadIconBytes(testing::ReadFileBytes(Make(AC.Name)), AOurs, false, 0, ANative);
      ASSERT_FALSE(AOurs.Aborted);
      EXPECT_EQ(testing::CompareRGBA(AOurs.Rgba(), ATheirs), "") << "native " << ANative;
    }
  }
}

TEST(ICO, MultiImageIconsListTheirSizesAndPickByIndex) {
  VINDRAL_REQUIRE_TOOL("icotool");
  MakePictures();
  testing::RunTool({"icotool", "-c", "-o", Make("multi.ico").string(), Make("few16.png").string(),
                    Make("alpha32.png").string(), Make("many48.png").string()});
  const std::string ABytes = testing::ReadFileBytes(Make("multi.ico"));
  for (int AIndex = 0; AIndex < 3; ++AIndex) {
    SCOPED_TRACE(AIndex);
    Decoded AD;
    ReadIconBytes(ABytes, AD, false, AIndex);
    ASSERT_FALSE(AD.Aborted);
    EXPECT_EQ(testing::CompareRGBA(AD.Rgba(), IcotoolDecode(Make("multi.ico"), AIndex + 1)), "");
    // The size list describes the whole directory whichever image was picked, so these values are
    // the same on every pass. The zero size in slot 3 marks the end of the list.
    EXPECT_EQ(AD.Params.ICO_Sizes[0], (TSize{16, 16}));
    EXPECT_EQ(AD.Params.ICO_Sizes[1], (TSize{32, 32}));
    EXPECT_EQ(AD.Params.ICO_Sizes[2], (TSize{48, 48}));
    EXPECT_EQ(AD.Params.ICO_Sizes[3], (TSize{0, 0}));
  }
  TBytesStream Probe(ABytes);
  EXPECT_TRUE(TryICO(Probe));
  EXPECT_FALSE(TryCUR(Probe));
  EXPECT_EQ(ICOImageCount(Probe), 3);
  // The three probes above ran on one stream without a rewind between them. Each has to put the
  // position back, or the next would start reading in the middle of the file.
  EXPECT_EQ(Probe.Position(), 0);
  // An index outside the directory reads nothing and reports nothing.
  Decoded Outside;
  // The three images have the indexes 0 to 2, so 3 is the first one outside.
  ReadIconBytes(ABytes, Outside, false, 3);
  EXPECT_FALSE(Outside.Aborted);
  EXPECT_TRUE(Outside.Bitmap->IsEmpty());
}

TEST(ICO, CursorsKeepTheirHotSpot) {
  VINDRAL_REQUIRE_TOOL("icotool");
  MakePictures();
  testing::RunTool(
      {"icotool", "-c", "--cursor", "-X", "3", "-Y", "5", "-o", Make("c.cur").string(), Make("cut16.png").string()});
  const std::string ABytes = testing::ReadFileBytes(Make("c.cur"));
  Decoded AD;
  ReadIconBytes(ABytes, AD, true);
  ASSERT_FALSE(AD.Aborted);
  EXPECT_EQ(AD.Params.CUR_XHotSpot, 3);
  EXPECT_EQ(AD.Params.CUR_YHotSpot, 5);
  EXPECT_EQ(AD.Params.SamplesPerPixel, 1);
  EXPECT_EQ(testing::CompareRGBA(AD.Rgba(), IcotoolDecode(Make("c.cur"), 1)), "");
  TBytesStream Probe(ABytes);
  EXPECT_TRUE(TryCUR(Probe));
  EXPECT_FALSE(TryICO(Probe));
  // A cursor resource starts with its hot spot, then the image's header.
  const auto* AB = reinterpret_cast<const uint8_t*>(ABytes.data());
  // The directory header takes 6 bytes and the image offset sits 12 bytes into the first 16-byte
  // entry, hence 18.
  const uint32_t AOffset = GetLE32(AB + 18);
  // The explicit length 4 keeps the zero bytes, which would otherwise end the string after the 7.
  // The two little-endian words give the hot spot 7, 9, different from the 3, 5 in the file.
  std::string Resource = std::string("\x07\0\x09\0", 4) + ABytes.substr(AOffset);
  Decoded AR;
  // Set before the call, since ReadIconBytes leaves this field alone. It tells the reader to
  // expect no directory in front of the image.
  AR.Params.IsResource = true;
  ReadIconBytes(Resource, AR, true);
  EXPECT_EQ(AR.Params.CUR_XHotSpot, 7);
  EXPECT_EQ(AR.Params.CUR_YHotSpot, 9);
  EXPECT_EQ(testing::CompareRGBA(AR.Rgba(), AD.Rgba()), "");
}

TEST(ICO, HeaderSizesAndMasksFollowTheImageData) {
  VINDRAL_REQUIRE_TOOL("icotool");
  MakePictures();
  testing::RunTool({"convert", "-size", "256x256", "gradient:red-blue", Make("big.png").string()});
  testing::RunTool({"icotool", "-c", "-b", "32", "-o", Make("big.ico").string(), Make("big.png").string()});
  const std::string ABig = testing::ReadFileBytes(Make("big.ico"));
  // Byte 6 is the width of the first entry. One byte ends at 255, so the true size has to come
  // from the image data.
  EXPECT_EQ(ABig[6], 0) << "a 256-pixel entry stores 0";
  Decoded AD;
  ReadIconBytes(ABig, AD);
  EXPECT_EQ(AD.Bitmap->Width(), 256);
  EXPECT_EQ(AD.Bitmap->Height(), 256);
  EXPECT_FALSE(AD.Mask) << "fourth bytes all 255 give no mask";
  // A file that is really a BMP is read as one.
  testing::RunTool({"convert", Make("few16.png").string(), "BMP3:" + Make("really.bmp").string()});
  Decoded Bmp;
  ReadIconBytes(testing::ReadFileBytes(Make("really.bmp")), Bmp);
  EXPECT_EQ(testing::CompareRGBA(Bmp.Rgba(), testing::DecodeWithImageMagick(Make("really.bmp"))), "");
  // 32-bit images whose fourth bytes are all 0 take the AND mask.
  testing::RunTool({"icotool", "-c", "-b", "32", "-o", Make("a.ico").string(), Make("cut16.png").string()});
  std::string ZeroAlpha = testing::ReadFileBytes(Make("a.ico"));
  const uint32_t AOffset = GetLE32(reinterpret_cast<const uint8_t*>(ZeroAlpha.data()) + 18);
  // Clears the alpha byte of every pixel. Pixels start after the 40-byte header, four bytes each
  // with alpha last, so pixel 0 has its alpha at AOffset + 43 and pixel 1 at AOffset + 47.
  for (int AI = 0; AI < 16 * 16; ++AI) ZeroAlpha[AOffset + 40 + 4 * AI + 3] = 0;
  Decoded AndMask;
  ReadIconBytes(ZeroAlpha, AndMask);
  ASSERT_TRUE(AndMask.Mask);
  // In the mask 0 means transparent and 255 opaque. Pixel 0, 0 lies in the 5 x 5 block cut out of
  // the picture, and 10, 10 lies outside it.
  EXPECT_EQ(AndMask.Mask->GetPixel(0, 0), 0);
  EXPECT_EQ(AndMask.Mask->GetPixel(10, 10), 255);
}

TEST(ICO, BilevelTransparencyShowsTheBackground) {
  // 2 x 1 pixels, 1 bit, table black and white: pixel 0 stored 0 and
  // transparent, pixel 1 stored 0 and opaque.
  std::string Dib(40, '\0');
  // This pointer is good only until Dib grows, because appending may move its storage. All header
  // fields are therefore written before the first append below.
  auto* AH = reinterpret_cast<uint8_t*>(Dib.data());
  PutLE32(AH, 40);
  PutLE32(AH + 4, 2);
  // The header's height covers the colour rows and the AND rows together, so a picture one pixel
  // high stores 2.
  PutLE32(AH + 8, 2);
  PutLE16(AH + 12, 1);
  PutLE16(AH + 14, 1);
  // Two table entries of four bytes, black then white. The length is given because the text begins
  // with a zero byte.
  Dib += std::string("\0\0\0\0\xFF\xFF\xFF\0", 8);
  Dib += std::string("\0\0\0\0", 4);    // XOR row
  // Rows are padded to four bytes, and the top bit belongs to the leftmost pixel, so 0x80 marks
  // pixel 0 alone.
  Dib += std::string("\x80\0\0\0", 4);  // AND row: pixel 0 transparent
  // The header says type 1, an icon, with one image. The entry that follows says 2 x 1 pixels, 2
  // colours, 1 plane and 1 bit.
  std::string AFile = std::string("\0\0\1\0\1\0", 6) + std::string("\2\1\2\0\1\0\1\0", 8);
  uint8_t ASizes[8];
  PutLE32(ASizes, static_cast<uint32_t>(Dib.size()));
  // The image follows the directory directly: 6 bytes of header and one 16-byte entry make 22. The
  // size written before it is 40 + 8 + 4 + 4 = 56.
  PutLE32(ASizes + 4, 22);
  AFile += std::string(reinterpret_cast<char*>(ASizes), 8) + Dib;
  for (bool White : {true, false}) {
    SCOPED_TRACE(White);
    Decoded AD;
    // TRGB lists blue first, so the second background is pure red. A black and white bitmap can't
    // show it, and the transparent pixel is expected to stay black; only the white background
    // turns it to 255.
    AD.Params.ICO_Background = White ? TRGB{255, 255, 255} : TRGB{0, 0, 255};
    ReadIconBytes(AFile, AD);
    ASSERT_EQ(AD.Bitmap->PixelFormat(), px1g);
    EXPECT_EQ(AD.Bitmap->GetPixelAsRGB(0, 0).r, White ? 255 : 0);
    // Pixel 1 stores the same 0 as pixel 0 but is opaque, so the background must not touch it.
    EXPECT_EQ(AD.Bitmap->GetPixelAsRGB(1, 0).r, 0);
    ASSERT_TRUE(AD.Mask);
    EXPECT_EQ(AD.Mask->GetPixel(0, 0), 0);
  }
}

TEST(ICO, WrittenIconsOpenInIcotoolAndImageMagick) {
  VINDRAL_REQUIRE_TOOL("icotool");
  TPxBitmap Picture(64, 64, px24RGB);
  for (int AY = 0; AY < 64; ++AY)
    for (int AX = 0; AX < 64; ++AX) {
      // Integer division makes blocks of 16 pixels, for example AX 40 gives 40 / 16 * 60 = 120.
      // Four steps each way give 16 colours, as many as a 4-bit table holds.
      Picture.SetRGB(AX, AY, TRGB{static_cast<uint8_t>(AX / 16 * 60), static_cast<uint8_t>(AY / 16 * 60), 30});
      // The clear 8 x 8 corner shrinks with the picture, to 4 x 4 at size 32 and 2 x 2 at size 16,
      // so pixel 0, 0 stays transparent in each size.
      Picture.SetAlpha(AX, AY, AX < 8 && AY < 8 ? 0 : 255);
    }
  TIOParamsVals AParams;
  const std::vector<int> ABits = {32, 24, 8, 4, 1};
  const std::vector<TSize> ASizes = {{32, 32}, {32, 32}, {32, 32}, {16, 16}, {16, 16}};
  TBytesStream AOut;
  bool AAbort = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAbort;
  WriteICOStream(AOut, Picture, AParams, ABits, ASizes, AProgress);
  ASSERT_FALSE(AAbort);
  const std::string AWritten = AOut.Bytes();
  testing::WriteFileBytes(Make("ours.ico"), AWritten);
  const std::string AList = testing::RunTool({"icotool", "-l", Make("ours.ico").string()}).Output;
  // icotool numbers images from 1, so finding index 5 shows that it reached the last of the five.
  EXPECT_NE(AList.find("--index=5"), std::string::npos) << AList;
  const auto* AB = reinterpret_cast<const uint8_t*>(AWritten.data());
  struct Entry {
    int ColorCount, Planes, BitCount;
  };
  // Entries with a palette store their colour count and leave planes and bits at 0, while 24 and
  // 32 bits do the reverse. 256 colours don't fit in the one-byte count, so 255 stands there.
  const Entry AExpected[] = {{0, 1, 32}, {0, 1, 24}, {255, 0, 0}, {16, 0, 0}, {2, 0, 0}};
  for (int AI = 0; AI < 5; ++AI) {
    SCOPED_TRACE(AI);
    // Skips the 6-byte header and the entries before this one, so entry 2 starts at 6 + 32 = 38.
    // Within an entry, byte 2 is the colour count, 4 the planes, 6 the bits and 12 the image
    // offset.
    const uint8_t* AE = AB + 6 + 16 * AI;
    EXPECT_EQ(AE[2], AExpected[AI].ColorCount);
    EXPECT_EQ(GetLE16(AE + 4), AExpected[AI].Planes);
    EXPECT_EQ(GetLE16(AE + 6), AExpected[AI].BitCount);
    // Icons leave the pixels per metre at zero (icotool warns otherwise).
    const uint8_t* AInfo = AB + GetLE32(AE + 12);
    EXPECT_EQ(GetLE32(AInfo + 24), 0u);
    EXPECT_EQ(GetLE32(AInfo + 28), 0u);
    Decoded ABack;
    ReadIconBytes(AWritten, ABack, false, AI);
    ASSERT_FALSE(ABack.Aborted);
    RGBAImage ATheirs = IcotoolDecode(Make("ours.ico"), AI + 1);
    EXPECT_EQ(testing::CompareRGBA(ABack.Rgba(), ATheirs), "");
    EXPECT_EQ(testing::CompareRGBA(ABack.Rgba(), testing::DecodeWithImageMagick(Make("ours.ico"), AI)), "");
    // The 1-bit image, index 4, is left out of the mask check.
    if (AI < 4) {
      ASSERT_TRUE(ABack.Mask);
      EXPECT_EQ(ABack.Mask->GetPixel(0, 0), 0) << "the transparent corner";
    }
  }
}

TEST(ICO, BadFilesAbortWithoutHarm) {
  VINDRAL_REQUIRE_TOOL("icotool");
  MakePictures();
  testing::RunTool({"icotool", "-c", "-b", "8", "-o", Make("good.ico").string(), Make("many48.png").string()});
  const std::string Good = testing::ReadFileBytes(Make("good.ico"));
  std::string FarOffset = Good;
  // Still positive as a signed 32-bit number, but only 15 below the largest one, so adding even
  // the 40-byte header size to it would overflow such a number.
  PutLE32(reinterpret_cast<uint8_t*>(FarOffset.data()) + 18, 0x7FFFFFF0);
  std::string HugeHeader = Good;
  const uint32_t AOffset = GetLE32(reinterpret_cast<const uint8_t*>(Good.data()) + 18);
  PutLE32(reinterpret_cast<uint8_t*>(HugeHeader.data()) + AOffset + 4, 60000);
  // Twice the width, because the stored height counts the AND rows too; the header thus claims a
  // picture of 60000 x 60000.
  PutLE32(reinterpret_cast<uint8_t*>(HugeHeader.data()) + AOffset + 8, 120000);
  // Clears the entry's width and height as well, so the directory no longer gives the real 48 x
  // 48.
  HugeHeader[6] = 0, HugeHeader[7] = 0;
  std::string NoBits = Good;
  PutLE16(reinterpret_cast<uint8_t*>(NoBits.data()) + AOffset + 14, 0);
  // Bytes 8 and 12 are the first entry's colour count and the low byte of its bit count. With the
  // header's own count cleared above, no field is left to tell the depth.
  NoBits[8] = 0, NoBits[12] = 0;  // entry colour count and bit count 0
  struct Case {
    const char* Name;
    std::string Bytes;
  };
  // The 22 bytes of "directory only" hold the header and one whole entry but nothing of the image
  // it points to.
  const Case Cases[] = {
      {"offset past the end", FarOffset},
      {"huge header size", HugeHeader},
      {"no bit count", NoBits},
      {"directory only", Good.substr(0, 22)},
      {"empty", ""},
  };
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    Decoded AD;
    ReadIconBytes(AC.Bytes, AD);
    EXPECT_TRUE(AD.Aborted);
  }
  // Two bytes short of the 22 that the header and one entry need, so the probe has to refuse it.
  TBytesStream ShortProbe(Good.substr(0, 20));
  EXPECT_FALSE(TryICO(ShortProbe));
}

TEST(ICO, IconImagesBecomeBitmapsWithAlpha) {
  QImage AIcon(20, 10, QImage::Format_ARGB32);
  // Alpha runs in three bands across the width: 0 up to column 4, 128 for columns 5 to 9, and 255
  // from column 10. The checks below take one column from each.
  for (int AY = 0; AY < 10; ++AY)
    for (int AX = 0; AX < 20; ++AX)
      AIcon.setPixel(AX, AY, qRgba(AX * 12, AY * 25, 7, AX < 5 ? 0 : AX < 10 ? 128 : 255));
  TPxBitmap ABitmap;
  ASSERT_TRUE(IconToBitmap(AIcon, ABitmap));
  ASSERT_EQ(ABitmap.Width(), 20);
  ASSERT_EQ(ABitmap.Height(), 10);
  ASSERT_TRUE(ABitmap.HasAlphaChannel());
  // Blue comes first: pixel 12, 3 has red 12 * 12 = 144, green 3 * 25 = 75 and blue 7.
  EXPECT_EQ(ABitmap.GetRGB(12, 3), (TRGB{7, 75, 144}));
  EXPECT_EQ(ABitmap.GetAlphaChannel()->GetByte(2, 2), 0);
  EXPECT_EQ(ABitmap.GetAlphaChannel()->GetByte(7, 2), 128);
  EXPECT_EQ(ABitmap.GetAlphaChannel()->GetByte(15, 2), 255);
  // Only this part needs icotool, so the conversion checks around it run without the tool.
  if (!testing::ToolPath("icotool").empty()) {
    TBytesStream AOut;
    WriteIconToStream(AOut, AIcon);
    testing::WriteFileBytes(Make("handle.ico"), AOut.Bytes());
    const std::string AList = testing::RunTool({"icotool", "-l", Make("handle.ico").string()}).Output;
    EXPECT_NE(AList.find("--width=20 --height=10"), std::string::npos) << AList;
  }
  TBytesStream None;
  EXPECT_FALSE(WriteIconToStreamSafe(None, QImage()));
  EXPECT_FALSE(IconToBitmap(QImage(), ABitmap));
  // ABitmap still held the 20 x 10 picture before the call, so this shows that a failed conversion
  // empties its target.
  EXPECT_TRUE(ABitmap.IsEmpty());
  // Without a running GUI application there is no icon theme to ask.
  EXPECT_FALSE(FileIconToBitmap("/etc/hostname", ABitmap));
}

// Pillow's decode of every entry of an icon, by size (Pillow keeps them in
// its own order).
std::map<std::pair<int, int>, RGBAImage> PillowIconEntries(const std::filesystem::path& File) {
  // For each size the script sends a text line with width and height, then the raw RGBA bytes with
  // nothing between entries.
  testing::ProcessResult AR = testing::RunPython(
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
      "for size in im.ico.sizes():\n"
      "    e = im.ico.getimage(size).convert('RGBA')\n"
      "    sys.stdout.buffer.write(b'%d %d\\n' % e.size)\n"
      "    sys.stdout.buffer.write(e.tobytes())\n",
      {File.string()});
  std::map<std::pair<int, int>, RGBAImage> AEntries;
  size_t APos = 0;
  while (APos < AR.Output.size()) {
    // The search starts at an entry's text line, so the first newline found ends that line. Pixel
    // bytes that happen to equal a newline do no harm, because the loop steps over them by their
    // count.
    const size_t Eol = AR.Output.find('\n', APos);
    if (Eol == std::string::npos) break;
    RGBAImage AImage;
    std::istringstream Head(AR.Output.substr(APos, Eol - APos));
    Head >> AImage.Width >> AImage.Height;
    // For a 16 x 16 entry the line "16 16" and its newline take 6 bytes and the pixels 1024, so
    // the next entry starts 1030 bytes further on.
    const size_t ABytes = size_t(AImage.Width) * AImage.Height * 4;
    // Output that breaks off ends the loop and keeps the entries read so far; the caller notices
    // through the size of the map.
    if (AImage.Width <= 0 || Eol + 1 + ABytes > AR.Output.size()) break;
    AImage.Pixels.assign(AR.Output.begin() + static_cast<std::ptrdiff_t>(Eol + 1),
                         AR.Output.begin() + static_cast<std::ptrdiff_t>(Eol + 1 + ABytes));
    AEntries[{AImage.Width, AImage.Height}] = AImage;
    APos = Eol + 1 + ABytes;
  }
  return AEntries;
}

TEST(ICO, ImageMagickPillowAndNetpbmIconsDecodeLikeTheirTools) {
  VINDRAL_REQUIRE_TOOL("pamtowinicon");
  MakePictures();
  // ImageMagick: 32-bit entries, and a PNG entry for 256 pixels.
  testing::RunTool(
      {"convert", Make("alpha32.png").string(), "-define", "icon:auto-resize=48,32,16", Make("im.ico").string()});
  testing::RunTool(
      {"convert", Make("many48.png").string(), "-define", "icon:auto-resize=256,16", Make("im256.ico").string()});
  // The smallest icon there is: one pixel, half covered.
  testing::RunTool({"convert", "-size", "1x1", "xc:rgba(200,30,60,0.5)", Make("im1.ico").string()});
  for (const char* AName : {"im.ico", "im256.ico", "im1.ico"}) {
    SCOPED_TRACE(AName);
    const std::string ABytes = testing::ReadFileBytes(Make(AName));
    TBytesStream Probe(ABytes);
    const int ACount = ICOImageCount(Probe);
    // Without a lower bound, a count of 0 would skip the loop below and let the test pass with
    // nothing compared.
    ASSERT_GE(ACount, std::string(AName) == "im1.ico" ? 1 : 2);
    for (int AI = 0; AI < ACount; ++AI) {
      SCOPED_TRACE(AI);
      Decoded AOurs;
      ReadIconBytes(ABytes, AOurs, false, AI);
      ASSERT_FALSE(AOurs.Aborted);
      // The 256-pixel PNG entry holds 16-bit samples (see the netpbm case).
      const int ATolerance = std::string(AName) == "im256.ico" && AI == 0 ? 1 : 0;
      EXPECT_EQ(
          testing::CompareRGBA(AOurs.Rgba(), testing::DecodeWithImageMagick(Make(AName), AI), false, 0xFF, ATolerance),
          "");
    }
  }
  // Pillow: PNG entries by default, BMP entries on request.
  testing::RunPython(
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
      "im.save(sys.argv[2], sizes=[(16, 16), (32, 32)])\n"
      "im.save(sys.argv[3], sizes=[(16, 16), (32, 32)], bitmap_format='bmp')\n",
      {Make("alpha32.png").string(), Make("pil.ico").string(), Make("pil-bmp.ico").string()});
  for (const char* AName : {"pil.ico", "pil-bmp.ico"}) {
    SCOPED_TRACE(AName);
    const std::string ABytes = testing::ReadFileBytes(Make(AName));
    const auto ATheirs = PillowIconEntries(Make(AName));
    ASSERT_EQ(ATheirs.size(), 2u);
    for (int AI = 0; AI < 2; ++AI) {
      SCOPED_TRACE(AI);
      Decoded AOurs;
      ReadIconBytes(ABytes, AOurs, false, AI);
      ASSERT_FALSE(AOurs.Aborted);
      // Looks up Pillow's picture by the size just decoded, since the position in the file says
      // nothing about Pillow's order. A size Pillow doesn't know fails the next check.
      auto It = ATheirs.find({AOurs.Bitmap->Width(), AOurs.Bitmap->Height()});
      ASSERT_NE(It, ATheirs.end());
      EXPECT_EQ(testing::CompareRGBA(AOurs.Rgba(), It->second), "");
    }
  }
  // netpbm: 32-bit with alpha, a 4-bit palette image, and a 16-bit PNG entry
  // (its samples come to 8 bits by their high byte, netpbm's by rounding).
  struct Case {
    const char* Name;
    std::string Pam;
    std::vector<std::string> Options;
    // Largest accepted difference per sample. A 16-bit sample of 0x12FF gives 18 by its high byte
    // but 19 by rounding, so the PNG entry needs 1.
    int Tolerance;
  };
  // With -alphapam the transparency travels in the same image as the colours, so pamtowinicon
  // receives both. The few-colour picture is converted without it and stays opaque.
  const std::string AAlpha = testing::RunTool({"pngtopam", "-alphapam", Make("alpha32.png").string()}).Output;
  const std::string Few = testing::RunTool({"pngtopam", Make("few16.png").string()}).Output;
  // The threshold of 16 makes pamtowinicon store the 32-pixel picture as PNG. The one-pixel cases,
  // opaque and half covered, test the row padding at its smallest width.
  const Case Cases[] = {
      {"nb32.ico", AAlpha, {}, 0},
      {"nb4.ico", Few, {}, 0},
      {"nbpng.ico", AAlpha, {"-pngthreshold=16"}, 1},
      {"nb1x1.ico",
       testing::RunTool({"convert", "-size", "1x1", "xc:rgb(200,30,60)", "-depth", "8", "pam:-"}).Output,
       {},
       0},
      {"nb1x1a.ico",
       testing::RunTool({"convert", "-size", "1x1", "xc:rgba(200,30,60,0.5)", "-depth", "8", "pam:-"}).Output,
       {},
       0},
  };
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    std::vector<std::string> AArgv = {"pamtowinicon"};
    AArgv.insert(AArgv.end(), AC.Options.begin(), AC.Options.end());
    // The tool takes the picture on standard input and returns the icon on standard output. The
    // bytes are then saved so that winicontopam decodes exactly what ReadIconBytes gets.
    const std::string ABytes = testing::RunTool(AArgv, AC.Pam).Output;
    testing::WriteFileBytes(Make(AC.Name), ABytes);
    const RGBAImage ATheirs =
        testing::DecodePNM(testing::RunTool({"winicontopam", "-image=0", Make(AC.Name).string()}).Output);
    for (bool ANative : {false, true}) {
      Decoded AOurs;
      ReadIconBytes(ABytes, AOurs, false, 0, ANative);
      ASSERT_FALSE(AOurs.Aborted);
      EXPECT_EQ(testing::CompareRGBA(AOurs.Rgba(), ATheirs, false, 0xFF, AC.Tolerance), "") << "native " << ANative;
    }
  }
}

}  // namespace
}  // namespace vindral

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

struct Decoded {
  std::unique_ptr<TPxBitmap> Bitmap = std::make_unique<TPxBitmap>();
  std::unique_ptr<TPxMask> Mask;
  TIOParamsVals Params;
  bool Aborted = false;
  RGBAImage Rgba() { return testing::FromBitmap(*Bitmap, Mask.get()); }
};

void ReadIconBytes(const std::string& Bytes, Decoded& Out, bool Cursor = false, int Index = 0, bool Native = false,
                   bool ParamsOnly = false) {
  TBytesStream in(Bytes);
  bool abort = false;
  TProgressRec progress;
  progress.AbortFlag = &abort;
  Out.Params.IsNativePixelFormat = Native;
  Out.Params.SetImageIndex(Index);
  if (Cursor)
    ReadCURStream(in, Out.Bitmap.get(), Out.Params, false, Out.Mask, progress, ParamsOnly);
  else
    ReadICOStream(in, Out.Bitmap.get(), Out.Params, false, Out.Mask, progress, ParamsOnly);
  Out.Aborted = abort;
}

std::filesystem::path Make(const std::string& Name) {
  return testing::TestFolder() / Name;
}

// icoutils' own decode of image Index (from 1) as PNG, read by Pillow.
RGBAImage IcotoolDecode(const std::filesystem::path& File, int Index) {
  const auto out = Make("extracted.png");
  testing::RunTool({"icotool", "-x", "-i", std::to_string(Index), "-o", out.string(), File.string()});
  return testing::DecodeWithPillow(out);
}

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
  const Case cases[] = {
      {"mono1.ico", {"-b", "1", Make("mono24.png").string()}},
      {"few4.ico", {"-b", "4", Make("few16.png").string()}},
      {"cut4.ico", {"-b", "4", Make("cut16.png").string()}},
      {"many8.ico", {"-b", "8", Make("many48.png").string()}},
      {"rgb24.ico", {"-b", "24", Make("many48.png").string()}},
      {"alpha32.ico", {"-b", "32", Make("alpha32.png").string()}},
      {"png.ico", {"-r", Make("alpha32.png").string()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> argv = {"icotool", "-c", "-o", Make(c.Name).string()};
    argv.insert(argv.end(), c.Args.begin(), c.Args.end());
    testing::RunTool(argv);
    RGBAImage theirs = IcotoolDecode(Make(c.Name), 1);
    for (bool native : {false, true}) {
      Decoded ours;
      ReadIconBytes(testing::ReadFileBytes(Make(c.Name)), ours, false, 0, native);
      ASSERT_FALSE(ours.Aborted);
      EXPECT_EQ(testing::CompareRGBA(ours.Rgba(), theirs), "") << "native " << native;
    }
  }
}

TEST(ICO, MultiImageIconsListTheirSizesAndPickByIndex) {
  VINDRAL_REQUIRE_TOOL("icotool");
  MakePictures();
  testing::RunTool({"icotool", "-c", "-o", Make("multi.ico").string(), Make("few16.png").string(),
                    Make("alpha32.png").string(), Make("many48.png").string()});
  const std::string bytes = testing::ReadFileBytes(Make("multi.ico"));
  for (int index = 0; index < 3; ++index) {
    SCOPED_TRACE(index);
    Decoded d;
    ReadIconBytes(bytes, d, false, index);
    ASSERT_FALSE(d.Aborted);
    EXPECT_EQ(testing::CompareRGBA(d.Rgba(), IcotoolDecode(Make("multi.ico"), index + 1)), "");
    EXPECT_EQ(d.Params.ICO_Sizes[0], (TSize{16, 16}));
    EXPECT_EQ(d.Params.ICO_Sizes[1], (TSize{32, 32}));
    EXPECT_EQ(d.Params.ICO_Sizes[2], (TSize{48, 48}));
    EXPECT_EQ(d.Params.ICO_Sizes[3], (TSize{0, 0}));
  }
  TBytesStream probe(bytes);
  EXPECT_TRUE(TryICO(probe));
  EXPECT_FALSE(TryCUR(probe));
  EXPECT_EQ(ICOImageCount(probe), 3);
  EXPECT_EQ(probe.Position(), 0);
  // An index outside the directory reads nothing and reports nothing.
  Decoded outside;
  ReadIconBytes(bytes, outside, false, 3);
  EXPECT_FALSE(outside.Aborted);
  EXPECT_TRUE(outside.Bitmap->IsEmpty());
}

TEST(ICO, CursorsKeepTheirHotSpot) {
  VINDRAL_REQUIRE_TOOL("icotool");
  MakePictures();
  testing::RunTool(
      {"icotool", "-c", "--cursor", "-X", "3", "-Y", "5", "-o", Make("c.cur").string(), Make("cut16.png").string()});
  const std::string bytes = testing::ReadFileBytes(Make("c.cur"));
  Decoded d;
  ReadIconBytes(bytes, d, true);
  ASSERT_FALSE(d.Aborted);
  EXPECT_EQ(d.Params.CUR_XHotSpot, 3);
  EXPECT_EQ(d.Params.CUR_YHotSpot, 5);
  EXPECT_EQ(d.Params.SamplesPerPixel, 1);
  EXPECT_EQ(testing::CompareRGBA(d.Rgba(), IcotoolDecode(Make("c.cur"), 1)), "");
  TBytesStream probe(bytes);
  EXPECT_TRUE(TryCUR(probe));
  EXPECT_FALSE(TryICO(probe));
  // A cursor resource starts with its hot spot, then the image's header.
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint32_t offset = GetLE32(b + 18);
  std::string resource = std::string("\x07\0\x09\0", 4) + bytes.substr(offset);
  Decoded r;
  r.Params.IsResource = true;
  ReadIconBytes(resource, r, true);
  EXPECT_EQ(r.Params.CUR_XHotSpot, 7);
  EXPECT_EQ(r.Params.CUR_YHotSpot, 9);
  EXPECT_EQ(testing::CompareRGBA(r.Rgba(), d.Rgba()), "");
}

TEST(ICO, HeaderSizesAndMasksFollowTheImageData) {
  VINDRAL_REQUIRE_TOOL("icotool");
  MakePictures();
  testing::RunTool({"convert", "-size", "256x256", "gradient:red-blue", Make("big.png").string()});
  testing::RunTool({"icotool", "-c", "-b", "32", "-o", Make("big.ico").string(), Make("big.png").string()});
  const std::string big = testing::ReadFileBytes(Make("big.ico"));
  EXPECT_EQ(big[6], 0) << "a 256-pixel entry stores 0";
  Decoded d;
  ReadIconBytes(big, d);
  EXPECT_EQ(d.Bitmap->Width(), 256);
  EXPECT_EQ(d.Bitmap->Height(), 256);
  EXPECT_FALSE(d.Mask) << "fourth bytes all 255 give no mask";
  // A file that is really a BMP is read as one.
  testing::RunTool({"convert", Make("few16.png").string(), "BMP3:" + Make("really.bmp").string()});
  Decoded bmp;
  ReadIconBytes(testing::ReadFileBytes(Make("really.bmp")), bmp);
  EXPECT_EQ(testing::CompareRGBA(bmp.Rgba(), testing::DecodeWithImageMagick(Make("really.bmp"))), "");
  // 32-bit images whose fourth bytes are all 0 take the AND mask.
  testing::RunTool({"icotool", "-c", "-b", "32", "-o", Make("a.ico").string(), Make("cut16.png").string()});
  std::string zeroAlpha = testing::ReadFileBytes(Make("a.ico"));
  const uint32_t offset = GetLE32(reinterpret_cast<const uint8_t*>(zeroAlpha.data()) + 18);
  for (int i = 0; i < 16 * 16; ++i) zeroAlpha[offset + 40 + 4 * i + 3] = 0;
  Decoded andMask;
  ReadIconBytes(zeroAlpha, andMask);
  ASSERT_TRUE(andMask.Mask);
  EXPECT_EQ(andMask.Mask->GetPixel(0, 0), 0);
  EXPECT_EQ(andMask.Mask->GetPixel(10, 10), 255);
}

TEST(ICO, BilevelTransparencyShowsTheBackground) {
  // 2 x 1 pixels, 1 bit, table black and white: pixel 0 stored 0 and
  // transparent, pixel 1 stored 0 and opaque.
  std::string dib(40, '\0');
  auto* h = reinterpret_cast<uint8_t*>(dib.data());
  PutLE32(h, 40);
  PutLE32(h + 4, 2);
  PutLE32(h + 8, 2);
  PutLE16(h + 12, 1);
  PutLE16(h + 14, 1);
  dib += std::string("\0\0\0\0\xFF\xFF\xFF\0", 8);
  dib += std::string("\0\0\0\0", 4);    // XOR row
  dib += std::string("\x80\0\0\0", 4);  // AND row: pixel 0 transparent
  std::string file = std::string("\0\0\1\0\1\0", 6) + std::string("\2\1\2\0\1\0\1\0", 8);
  uint8_t sizes[8];
  PutLE32(sizes, static_cast<uint32_t>(dib.size()));
  PutLE32(sizes + 4, 22);
  file += std::string(reinterpret_cast<char*>(sizes), 8) + dib;
  for (bool white : {true, false}) {
    SCOPED_TRACE(white);
    Decoded d;
    d.Params.ICO_Background = white ? TRGB{255, 255, 255} : TRGB{0, 0, 255};
    ReadIconBytes(file, d);
    ASSERT_EQ(d.Bitmap->PixelFormat(), px1g);
    EXPECT_EQ(d.Bitmap->GetPixelAsRGB(0, 0).r, white ? 255 : 0);
    EXPECT_EQ(d.Bitmap->GetPixelAsRGB(1, 0).r, 0);
    ASSERT_TRUE(d.Mask);
    EXPECT_EQ(d.Mask->GetPixel(0, 0), 0);
  }
}

TEST(ICO, WrittenIconsOpenInIcotoolAndImageMagick) {
  VINDRAL_REQUIRE_TOOL("icotool");
  TPxBitmap picture(64, 64, px24RGB);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      picture.SetRGB(x, y, TRGB{static_cast<uint8_t>(x / 16 * 60), static_cast<uint8_t>(y / 16 * 60), 30});
      picture.SetAlpha(x, y, x < 8 && y < 8 ? 0 : 255);
    }
  TIOParamsVals params;
  const std::vector<int> bits = {32, 24, 8, 4, 1};
  const std::vector<TSize> sizes = {{32, 32}, {32, 32}, {32, 32}, {16, 16}, {16, 16}};
  TBytesStream out;
  bool abort = false;
  TProgressRec progress;
  progress.AbortFlag = &abort;
  WriteICOStream(out, picture, params, bits, sizes, progress);
  ASSERT_FALSE(abort);
  const std::string written = out.Bytes();
  testing::WriteFileBytes(Make("ours.ico"), written);
  const std::string list = testing::RunTool({"icotool", "-l", Make("ours.ico").string()}).Output;
  EXPECT_NE(list.find("--index=5"), std::string::npos) << list;
  const auto* b = reinterpret_cast<const uint8_t*>(written.data());
  struct Entry {
    int ColorCount, Planes, BitCount;
  };
  const Entry expected[] = {{0, 1, 32}, {0, 1, 24}, {255, 0, 0}, {16, 0, 0}, {2, 0, 0}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const uint8_t* e = b + 6 + 16 * i;
    EXPECT_EQ(e[2], expected[i].ColorCount);
    EXPECT_EQ(GetLE16(e + 4), expected[i].Planes);
    EXPECT_EQ(GetLE16(e + 6), expected[i].BitCount);
    Decoded back;
    ReadIconBytes(written, back, false, i);
    ASSERT_FALSE(back.Aborted);
    RGBAImage theirs = IcotoolDecode(Make("ours.ico"), i + 1);
    EXPECT_EQ(testing::CompareRGBA(back.Rgba(), theirs), "");
    EXPECT_EQ(testing::CompareRGBA(back.Rgba(), testing::DecodeWithImageMagick(Make("ours.ico"), i)), "");
    if (i < 4) {
      ASSERT_TRUE(back.Mask);
      EXPECT_EQ(back.Mask->GetPixel(0, 0), 0) << "the transparent corner";
    }
  }
}

TEST(ICO, BadFilesAbortWithoutHarm) {
  VINDRAL_REQUIRE_TOOL("icotool");
  MakePictures();
  testing::RunTool({"icotool", "-c", "-b", "8", "-o", Make("good.ico").string(), Make("many48.png").string()});
  const std::string good = testing::ReadFileBytes(Make("good.ico"));
  std::string farOffset = good;
  PutLE32(reinterpret_cast<uint8_t*>(farOffset.data()) + 18, 0x7FFFFFF0);
  std::string hugeHeader = good;
  const uint32_t offset = GetLE32(reinterpret_cast<const uint8_t*>(good.data()) + 18);
  PutLE32(reinterpret_cast<uint8_t*>(hugeHeader.data()) + offset + 4, 60000);
  PutLE32(reinterpret_cast<uint8_t*>(hugeHeader.data()) + offset + 8, 120000);
  hugeHeader[6] = 0, hugeHeader[7] = 0;
  std::string noBits = good;
  PutLE16(reinterpret_cast<uint8_t*>(noBits.data()) + offset + 14, 0);
  noBits[8] = 0, noBits[12] = 0;  // entry colour count and bit count 0
  struct Case {
    const char* Name;
    std::string Bytes;
  };
  const Case cases[] = {
      {"offset past the end", farOffset},
      {"huge header size", hugeHeader},
      {"no bit count", noBits},
      {"directory only", good.substr(0, 22)},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Decoded d;
    ReadIconBytes(c.Bytes, d);
    EXPECT_TRUE(d.Aborted);
  }
  TBytesStream shortProbe(good.substr(0, 20));
  EXPECT_FALSE(TryICO(shortProbe));
}

TEST(ICO, IconImagesBecomeBitmapsWithAlpha) {
  QImage icon(20, 10, QImage::Format_ARGB32);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) icon.setPixel(x, y, qRgba(x * 12, y * 25, 7, x < 5 ? 0 : x < 10 ? 128 : 255));
  TPxBitmap bitmap;
  ASSERT_TRUE(IconToBitmap(icon, bitmap));
  ASSERT_EQ(bitmap.Width(), 20);
  ASSERT_EQ(bitmap.Height(), 10);
  ASSERT_TRUE(bitmap.HasAlphaChannel());
  EXPECT_EQ(bitmap.GetRGB(12, 3), (TRGB{7, 75, 144}));
  EXPECT_EQ(bitmap.GetAlphaChannel()->GetByte(2, 2), 0);
  EXPECT_EQ(bitmap.GetAlphaChannel()->GetByte(7, 2), 128);
  EXPECT_EQ(bitmap.GetAlphaChannel()->GetByte(15, 2), 255);
  if (!testing::ToolPath("icotool").empty()) {
    TBytesStream out;
    WriteIconToStream(out, icon);
    testing::WriteFileBytes(Make("handle.ico"), out.Bytes());
    const std::string list = testing::RunTool({"icotool", "-l", Make("handle.ico").string()}).Output;
    EXPECT_NE(list.find("--width=20 --height=10"), std::string::npos) << list;
  }
  TBytesStream none;
  EXPECT_FALSE(WriteIconToStreamSafe(none, QImage()));
  EXPECT_FALSE(IconToBitmap(QImage(), bitmap));
  EXPECT_TRUE(bitmap.IsEmpty());
  // Without a running GUI application there is no icon theme to ask.
  EXPECT_FALSE(FileIconToBitmap("/etc/hostname", bitmap));
}

// Pillow's decode of every entry of an icon, by size (Pillow keeps them in
// its own order).
std::map<std::pair<int, int>, RGBAImage> PillowIconEntries(const std::filesystem::path& File) {
  testing::ProcessResult r = testing::RunPython(
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
      "for size in im.ico.sizes():\n"
      "    e = im.ico.getimage(size).convert('RGBA')\n"
      "    sys.stdout.buffer.write(b'%d %d\\n' % e.size)\n"
      "    sys.stdout.buffer.write(e.tobytes())\n",
      {File.string()});
  std::map<std::pair<int, int>, RGBAImage> entries;
  size_t pos = 0;
  while (pos < r.Output.size()) {
    const size_t eol = r.Output.find('\n', pos);
    if (eol == std::string::npos) break;
    RGBAImage image;
    std::istringstream head(r.Output.substr(pos, eol - pos));
    head >> image.Width >> image.Height;
    const size_t bytes = size_t(image.Width) * image.Height * 4;
    if (image.Width <= 0 || eol + 1 + bytes > r.Output.size()) break;
    image.Pixels.assign(r.Output.begin() + static_cast<std::ptrdiff_t>(eol + 1),
                        r.Output.begin() + static_cast<std::ptrdiff_t>(eol + 1 + bytes));
    entries[{image.Width, image.Height}] = image;
    pos = eol + 1 + bytes;
  }
  return entries;
}

TEST(ICO, ImageMagickPillowAndNetpbmIconsDecodeLikeTheirTools) {
  VINDRAL_REQUIRE_TOOL("pamtowinicon");
  MakePictures();
  // ImageMagick: 32-bit entries, and a PNG entry for 256 pixels.
  testing::RunTool(
      {"convert", Make("alpha32.png").string(), "-define", "icon:auto-resize=48,32,16", Make("im.ico").string()});
  testing::RunTool(
      {"convert", Make("many48.png").string(), "-define", "icon:auto-resize=256,16", Make("im256.ico").string()});
  for (const char* name : {"im.ico", "im256.ico"}) {
    SCOPED_TRACE(name);
    const std::string bytes = testing::ReadFileBytes(Make(name));
    TBytesStream probe(bytes);
    const int count = ICOImageCount(probe);
    ASSERT_GE(count, 2);
    for (int i = 0; i < count; ++i) {
      SCOPED_TRACE(i);
      Decoded ours;
      ReadIconBytes(bytes, ours, false, i);
      ASSERT_FALSE(ours.Aborted);
      // The 256-pixel PNG entry holds 16-bit samples (see the netpbm case).
      const int tolerance = std::string(name) == "im256.ico" && i == 0 ? 1 : 0;
      EXPECT_EQ(
          testing::CompareRGBA(ours.Rgba(), testing::DecodeWithImageMagick(Make(name), i), false, 0xFF, tolerance), "");
    }
  }
  // Pillow: PNG entries by default, BMP entries on request.
  testing::RunPython(
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
      "im.save(sys.argv[2], sizes=[(16, 16), (32, 32)])\n"
      "im.save(sys.argv[3], sizes=[(16, 16), (32, 32)], bitmap_format='bmp')\n",
      {Make("alpha32.png").string(), Make("pil.ico").string(), Make("pil-bmp.ico").string()});
  for (const char* name : {"pil.ico", "pil-bmp.ico"}) {
    SCOPED_TRACE(name);
    const std::string bytes = testing::ReadFileBytes(Make(name));
    const auto theirs = PillowIconEntries(Make(name));
    ASSERT_EQ(theirs.size(), 2u);
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      Decoded ours;
      ReadIconBytes(bytes, ours, false, i);
      ASSERT_FALSE(ours.Aborted);
      auto it = theirs.find({ours.Bitmap->Width(), ours.Bitmap->Height()});
      ASSERT_NE(it, theirs.end());
      EXPECT_EQ(testing::CompareRGBA(ours.Rgba(), it->second), "");
    }
  }
  // netpbm: 32-bit with alpha, a 4-bit palette image, and a 16-bit PNG entry
  // (its samples come to 8 bits by their high byte, netpbm's by rounding).
  struct Case {
    const char* Name;
    std::string Pam;
    std::vector<std::string> Options;
    int Tolerance;
  };
  const std::string alpha = testing::RunTool({"pngtopam", "-alphapam", Make("alpha32.png").string()}).Output;
  const std::string few = testing::RunTool({"pngtopam", Make("few16.png").string()}).Output;
  const Case cases[] = {
      {"nb32.ico", alpha, {}, 0},
      {"nb4.ico", few, {}, 0},
      {"nbpng.ico", alpha, {"-pngthreshold=16"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> argv = {"pamtowinicon"};
    argv.insert(argv.end(), c.Options.begin(), c.Options.end());
    const std::string bytes = testing::RunTool(argv, c.Pam).Output;
    testing::WriteFileBytes(Make(c.Name), bytes);
    const RGBAImage theirs =
        testing::DecodePNM(testing::RunTool({"winicontopam", "-image=0", Make(c.Name).string()}).Output);
    for (bool native : {false, true}) {
      Decoded ours;
      ReadIconBytes(bytes, ours, false, 0, native);
      ASSERT_FALSE(ours.Aborted);
      EXPECT_EQ(testing::CompareRGBA(ours.Rgba(), theirs, false, 0xFF, c.Tolerance), "") << "native " << native;
    }
  }
}

}  // namespace
}  // namespace vindral

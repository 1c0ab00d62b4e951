#include <gtest/gtest.h>

#include <memory>

#include "imaging/formats/BMPCodec.h"
#include "imaging/formats/CodecHelpers.h"
#include "imaging/formats/tests/FormatTestSupport.h"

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

void ReadBMPBytes(const std::string& Bytes, Decoded& Out, bool Native = false, bool ParamsOnly = false,
                  bool NoFileHeader = false) {
  TBytesStream in(Bytes);
  bool abort = false;
  TProgressRec progress;
  progress.AbortFlag = &abort;
  Out.Params.IsNativePixelFormat = Native;
  ReadBMPStream(in, *Out.Bitmap, 0, false, Out.Mask, NoFileHeader, ParamsOnly, progress, Out.Params);
  Out.Aborted = abort;
}

std::string WriteBMPBytes(TPxBitmap& Bitmap, TIOParamsVals& Params, bool SaveAlpha = false) {
  TBytesStream out;
  bool abort = false;
  TProgressRec progress;
  progress.AbortFlag = &abort;
  WriteBMPStream(out, Bitmap, Params, SaveAlpha, progress);
  EXPECT_FALSE(abort);
  return out.Bytes();
}

// A BMP built by hand: file header, 40-byte header (or HeaderSize bytes),
// colour table, then Pixels as stored.
std::string HandMadeBMP(int Width, int Height, int Bits, uint32_t Compression, const std::vector<uint32_t>& Table,
                        const std::string& Pixels, uint32_t ColorsUsed = 0, uint32_t HeaderSize = 40,
                        const std::vector<uint32_t>& Masks = {}) {
  std::string header(HeaderSize, '\0');
  auto* h = reinterpret_cast<uint8_t*>(header.data());
  PutLE32(h, HeaderSize);
  PutLE32(h + 4, static_cast<uint32_t>(Width));
  PutLE32(h + 8, static_cast<uint32_t>(Height));
  PutLE16(h + 12, 1);
  PutLE16(h + 14, static_cast<uint32_t>(Bits));
  PutLE32(h + 16, Compression);
  PutLE32(h + 32, ColorsUsed);
  std::string extra;
  for (uint32_t m : Masks) {
    uint8_t b[4];
    PutLE32(b, m);
    extra.append(reinterpret_cast<char*>(b), 4);
  }
  for (uint32_t c : Table) {
    uint8_t b[4];
    PutLE32(b, c);
    extra.append(reinterpret_cast<char*>(b), 4);
  }
  std::string file = "BM" + std::string(12, '\0') + header + extra;
  auto* f = reinterpret_cast<uint8_t*>(file.data());
  PutLE32(f + 2, static_cast<uint32_t>(file.size() + Pixels.size()));
  PutLE32(f + 10, static_cast<uint32_t>(file.size()));
  return file + Pixels;
}

std::filesystem::path Make(const std::string& Name) {
  return testing::TestFolder() / Name;
}

// The last argument is the output format prefix ("BMP3:").
std::string MakeImage(const std::string& Name, const std::vector<std::string>& ConvertArgs) {
  std::vector<std::string> argv = {"convert"};
  argv.insert(argv.end(), ConvertArgs.begin(), ConvertArgs.end() - 1);
  argv.push_back(ConvertArgs.back() + Make(Name).string());
  testing::RunTool(argv);
  return Make(Name).string();
}

TEST(BMP, ToolFilesDecodeLikeTheToolInEveryVariant) {
  VINDRAL_REQUIRE_TOOL("convert");
  const std::vector<std::string> gradient = {"-size", "37x23", "gradient:red-blue"};
  const std::vector<std::string> plasma = {"-seed", "3", "-size", "37x23", "plasma:fractal"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    std::string Name;
    std::vector<std::string> Args;
    uint8_t ChannelMask = 0xFF;
  };
  // clang-format off
  const Case cases[] = {
      {"v3-24.bmp", with(plasma, {"BMP3:"})},
      {"v5-24.bmp", with(plasma, {"BMP:"})},
      {"core-24.bmp", with(plasma, {"BMP2:"})},
      {"core-4.bmp", with(gradient, {"-colors", "16", "-type", "palette", "BMP2:"})},
      {"v3-4.bmp", with(gradient, {"-colors", "16", "BMP3:"})},
      {"v3-8.bmp", with(plasma, {"-colors", "200", "-type", "palette", "BMP3:"})},
      {"v3-rle8.bmp", with(plasma, {"-colors", "200", "-type", "palette", "-compress", "RLE", "BMP3:"})},
      {"v3-rle8-few.bmp", with(gradient, {"-colors", "5", "-type", "palette", "-compress", "RLE", "BMP3:"})},
      {"v3-1-mono.bmp", with(gradient, {"-monochrome", "BMP3:"})},
      {"v3-1-colours.bmp", with(gradient, {"-colors", "2", "-type", "palette", "BMP3:"})},
      {"v5-32-alpha.bmp", {"-size", "37x23", "gradient:rgba(255,0,0,1)-rgba(0,0,255,0.2)", "BMP:"}},
      {"v5-565.bmp", with(plasma, {"-define", "bmp:subtype=RGB565", "BMP:"}), 0xF8},
      {"v5-555.bmp", with(plasma, {"-define", "bmp:subtype=RGB555", "BMP:"}), 0xF8},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> args = c.Args;
    std::string format = args.back();
    args.pop_back();
    args.push_back(format + Make(c.Name).string());
    std::vector<std::string> argv = {"convert"};
    argv.insert(argv.end(), args.begin(), args.end());
    testing::RunTool(argv);
    RGBAImage theirs = testing::DecodeWithImageMagick(Make(c.Name));
    for (bool native : {false, true}) {
      Decoded ours;
      ReadBMPBytes(testing::ReadFileBytes(Make(c.Name)), ours, native);
      ASSERT_FALSE(ours.Aborted);
      EXPECT_EQ(testing::CompareRGBA(ours.Rgba(), theirs, false, c.ChannelMask), "") << "native " << native;
    }
  }
}

TEST(BMP, PillowAndNetpbmFilesDecodeLikeTheirTools) {
  VINDRAL_REQUIRE_TOOL("ppmtobmp");
  testing::RunPython(
      "import sys\nfrom PIL import Image\n"
      "im = Image.new('RGB', (29, 17))\n"
      "im.putdata([((x * 9) % 256, (y * 15) % 256, (x * y) % 256) for y in range(17) for x in range(29)])\n"
      "folder = sys.argv[1]\n"
      "for mode in ['1', 'L', 'P', 'RGB', 'RGBA']:\n"
      "    m = im.convert(mode) if mode != 'P' else im.quantize(77)\n"
      "    if mode == 'RGBA': m.putalpha(Image.linear_gradient('L').resize((29, 17)))\n"
      "    m.save(folder + '/pil-' + mode + '.bmp')\n",
      {testing::TestFolder().string()});
  for (const char* mode : {"1", "L", "P", "RGB", "RGBA"}) {
    SCOPED_TRACE(mode);
    auto path = Make(std::string("pil-") + mode + ".bmp");
    Decoded ours;
    ReadBMPBytes(testing::ReadFileBytes(path), ours);
    ASSERT_FALSE(ours.Aborted);
    // Pillow reads 32-bit files without their fourth bytes; they hold the
    // alpha it wrote.
    const bool rgba = std::string(mode) == "RGBA";
    EXPECT_EQ(testing::CompareRGBA(ours.Rgba(), testing::DecodeWithPillow(path), rgba), "");
    if (rgba) {
      ASSERT_TRUE(ours.Mask);
      EXPECT_NE(ours.Mask->GetPixel(0, 0), ours.Mask->GetPixel(28, 16));
    }
  }
  std::string ppm = testing::RunTool({"convert", "-seed", "5", "-size", "31x19", "plasma:fractal", "ppm:-"}).Output;
  std::string pgm = testing::RunTool({"convert", "-size", "31x19", "gradient:", "-colors", "14", "pgm:-"}).Output;
  std::string pbm = testing::RunTool({"convert", "-size", "31x19", "gradient:", "-monochrome", "pbm:-"}).Output;
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    const std::string& Input;
  };
  // clang-format off
  const Case cases[] = {
      {"windows 24", {"ppmtobmp", "-windows", "-bpp", "24"}, ppm},
      {"os2 24", {"ppmtobmp", "-os2", "-bpp", "24"}, ppm},
      {"windows 4", {"ppmtobmp", "-windows", "-bpp", "4"}, pgm},
      {"os2 8", {"ppmtobmp", "-os2", "-bpp", "8"}, pgm},
      {"windows 1", {"ppmtobmp", "-windows", "-bpp", "1"}, pbm},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string bmp = testing::RunTool(c.Args, c.Input).Output;
    Decoded ours;
    ReadBMPBytes(bmp, ours);
    ASSERT_FALSE(ours.Aborted);
    EXPECT_EQ(testing::CompareRGBA(ours.Rgba(), testing::DecodePNM(testing::RunTool({"bmptopnm"}, bmp).Output)), "");
  }
}

TEST(BMP, CraftedVariantsDecodeLikeImageMagick) {
  VINDRAL_REQUIRE_TOOL("convert");
  // Top-down rows, a 108-byte header and RLE4 data, made from ImageMagick
  // files by rewriting their bytes.
  MakeImage("base.bmp", {"-seed", "9", "-size", "21x13", "plasma:fractal", "BMP3:"});
  MakeImage("base4.bmp", {"-size", "21x13", "gradient:red-blue", "-colors", "9", "BMP3:"});
  testing::RunPython(
      "import sys, struct\nfolder = sys.argv[1]\n"
      "b = bytearray(open(folder + '/base.bmp', 'rb').read())\n"
      "off, = struct.unpack_from('<I', b, 10); w, h = struct.unpack_from('<ii', b, 18)\n"
      "row = (w * 3 + 3) // 4 * 4\n"
      "rows = [b[off + i * row: off + (i + 1) * row] for i in range(h)]\n"
      "top = b[:off] + b''.join(reversed(rows)); struct.pack_into('<i', top, 22, -h)\n"
      "open(folder + '/topdown.bmp', 'wb').write(top)\n"
      "long = b[:14] + struct.pack('<I', 108) + b[18:54] + bytes(68) + b[54:]\n"
      "struct.pack_into('<I', long, 2, len(long)); struct.pack_into('<I', long, 10, off + 68)\n"
      "open(folder + '/v4.bmp', 'wb').write(long)\n"
      "p = bytearray(open(folder + '/base4.bmp', 'rb').read())\n"
      "off, = struct.unpack_from('<I', p, 10); w, h = struct.unpack_from('<ii', p, 18)\n"
      "row = (w * 4 + 31) // 32 * 4\n"
      "data = bytearray()\n"
      "for y in range(h):\n"
      "    r = p[off + y * row: off + (y + 1) * row]\n"
      "    px = [(r[x // 2] >> 4) if x % 2 == 0 else (r[x // 2] & 15) for x in range(w)]\n"
      "    x = 0\n"
      "    while x < w:\n"
      "        n = 1\n"
      "        while x + n < w and n < 255 and px[x + n] == px[x]: n += 1\n"
      "        if n >= 2:\n"
      "            data += bytes([n, px[x] * 17]); x += n; continue\n"
      "        k = 1\n"
      "        while x + k < w and k < 255 and not (x + k + 1 < w and px[x + k] == px[x + k + 1]): k += 1\n"
      "        if k < 3:\n"
      "            for i in range(k): data += bytes([1, px[x + i] << 4])\n"
      "        else:\n"
      "            lit = bytes((px[x + i] << 4) | (px[x + i + 1] if i + 1 < k else 0) for i in range(0, k, 2))\n"
      "            data += bytes([0, k]) + lit + (b'\\x00' if len(lit) % 2 else b'')\n"
      "        x += k\n"
      "    data += b'\\x00\\x00'\n"
      "data += b'\\x00\\x01'\n"
      "rle = p[:off] + data\n"
      "struct.pack_into('<I', rle, 30, 2); struct.pack_into('<I', rle, 34, len(data))\n"
      "struct.pack_into('<I', rle, 2, len(rle))\n"
      "open(folder + '/rle4.bmp', 'wb').write(rle)\n",
      {testing::TestFolder().string()});
  for (const char* name : {"topdown.bmp", "v4.bmp", "rle4.bmp"}) {
    SCOPED_TRACE(name);
    Decoded ours;
    ReadBMPBytes(testing::ReadFileBytes(Make(name)), ours);
    ASSERT_FALSE(ours.Aborted);
    EXPECT_EQ(testing::CompareRGBA(ours.Rgba(), testing::DecodeWithImageMagick(Make(name))), "");
  }
  Decoded v4;
  ReadBMPBytes(testing::ReadFileBytes(Make("v4.bmp")), v4);
  EXPECT_EQ(v4.Params.BMP_Version, ioBMP_BM);
  Decoded rle4;
  ReadBMPBytes(testing::ReadFileBytes(Make("rle4.bmp")), rle4, true);
  EXPECT_EQ(rle4.Bitmap->PixelFormat(), px8p);
  EXPECT_EQ(rle4.Params.BMP_Compression, ioBMP_RLE);
  EXPECT_EQ(rle4.Params.BitsPerSample, 4);
}

TEST(BMP, RowOrderFollowsTheSignOfTheHeight) {
  // Two stored rows: first (blue 1) then (blue 2), each 2 pixels + padding.
  const std::string pixels = std::string("\x01\0\0\x01\0\0\0\0", 8) + std::string("\x02\0\0\x02\0\0\0\0", 8);
  for (int height : {2, -2}) {
    SCOPED_TRACE(height);
    Decoded d;
    ReadBMPBytes(HandMadeBMP(2, height, 24, 0, {}, pixels), d);
    ASSERT_FALSE(d.Aborted);
    EXPECT_EQ(d.Params.Height, 2);
    EXPECT_EQ(d.Bitmap->GetRGB(0, 0).b, height > 0 ? 2 : 1);
    EXPECT_EQ(d.Bitmap->GetRGB(0, 1).b, height > 0 ? 1 : 2);
  }
}

TEST(BMP, SixteenBitMasksKeepTheHighBits) {
  struct Case {
    const char* Name;
    uint32_t Compression;
    std::vector<uint32_t> Masks;
    uint16_t Pixel;
    TRGB Expected;
  };
  // clang-format off
  const Case cases[] = {
      {"default 5-5-5", 0, {}, 0x7FFF, {248, 248, 248}},
      {"5-6-5 masks", 3, {0xF800, 0x07E0, 0x001F}, 0xFFFF, {248, 252, 248}},
      {"5-6-5 red", 3, {0xF800, 0x07E0, 0x001F}, 0xF800, {0, 0, 248}},
      {"4-4-4 masks", 3, {0x0F00, 0x00F0, 0x000F}, 0x0F0F, {240, 0, 240}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string px = {static_cast<char>(c.Pixel & 0xFF), static_cast<char>(c.Pixel >> 8), 0, 0};
    Decoded d;
    ReadBMPBytes(HandMadeBMP(1, 1, 16, c.Compression, {}, px, 0, 40, c.Masks), d);
    EXPECT_EQ(d.Bitmap->GetRGB(0, 0), c.Expected);
    EXPECT_EQ(d.Params.BitsPerSample, 5);
    EXPECT_EQ(d.Params.SamplesPerPixel, 3);
  }
}

TEST(BMP, FourthBytesBecomeAnAlphaMaskOnlyWhenTheyVary) {
  // Top-down 2 x 2: alpha 10, 20 / 30, 40 lands on each own pixel.
  std::string varying = std::string("\1\2\3\x0A\1\2\3\x14") + std::string("\1\2\3\x1E\1\2\3\x28");
  Decoded d;
  ReadBMPBytes(HandMadeBMP(2, -2, 32, 0, {}, varying), d);
  ASSERT_TRUE(d.Mask);
  EXPECT_EQ(d.Mask->GetPixel(0, 0), 10);
  EXPECT_EQ(d.Mask->GetPixel(1, 0), 20);
  EXPECT_EQ(d.Mask->GetPixel(0, 1), 30);
  EXPECT_EQ(d.Mask->GetPixel(1, 1), 40);
  EXPECT_EQ(d.Bitmap->GetRGB(1, 1), (TRGB{1, 2, 3}));
  EXPECT_EQ(d.Params.SamplesPerPixel, 4);
  for (char fourth : {'\0', '\xFF'}) {
    std::string flat = {1, 2, 3, fourth, 1, 2, 3, fourth};
    Decoded f;
    ReadBMPBytes(HandMadeBMP(2, 1, 32, 0, {}, flat), f);
    EXPECT_FALSE(f.Mask) << "fourth bytes all " << int(static_cast<uint8_t>(fourth));
  }
}

TEST(BMP, BilevelTablesChooseTheBitSense) {
  const std::string pixels("\x80\0\0\0", 4);  // pixel 0 bit set, pixel 1 clear
  struct Case {
    const char* Name;
    std::vector<uint32_t> Table;
    TPxPixelFormat Format;
    TRGB Pixel0, Pixel1;
  };
  // clang-format off
  const Case cases[] = {
      {"black, white", {0x000000, 0xFFFFFF}, px1g, {255, 255, 255}, {0, 0, 0}},
      {"white, black", {0xFFFFFF, 0x000000}, px1g, {0, 0, 0}, {255, 255, 255}},
      {"two colours", {0x0000FF, 0x00FF00}, px24RGB, {0, 255, 0}, {255, 0, 0}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Decoded d;
    ReadBMPBytes(HandMadeBMP(2, 1, 1, 0, c.Table, pixels), d);
    EXPECT_EQ(d.Bitmap->PixelFormat(), c.Format);
    EXPECT_EQ(d.Bitmap->GetPixelAsRGB(0, 0), c.Pixel0);
    EXPECT_EQ(d.Bitmap->GetPixelAsRGB(1, 0), c.Pixel1);
  }
}

TEST(BMP, ReadsHeadersAndTablesOfEveryLength) {
  // Colours used 300 counts as none, so 8 bits give 256 entries.
  std::vector<uint32_t> table(256, 0x123456);
  Decoded many;
  ReadBMPBytes(HandMadeBMP(1, 1, 8, 0, table, std::string(4, '\0'), 300), many);
  EXPECT_EQ(many.Params.ColorMapCount(), 256);
  EXPECT_EQ(many.Params.BMP_Version, ioBMP_BM3);
  // A 108-byte header: the table starts right after it.
  Decoded v4;
  ReadBMPBytes(HandMadeBMP(1, 1, 8, 0, {0x00FF00, 0x0000FF}, std::string("\1\0\0\0", 4), 2, 108), v4);
  EXPECT_EQ(v4.Params.BMP_Version, ioBMP_BM);
  EXPECT_EQ(v4.Bitmap->GetRGB(0, 0), (TRGB{255, 0, 0}));
  Decoded v2;
  ReadBMPBytes(HandMadeBMP(1, 1, 24, 0, {}, std::string(4, '\0'), 0, 64), v2);
  EXPECT_EQ(v2.Params.BMP_Version, ioBMP_BMOS2V2);
  // Width or height 0: parameters only, no error.
  Decoded empty;
  ReadBMPBytes(HandMadeBMP(0, 5, 24, 0, {}, ""), empty);
  EXPECT_FALSE(empty.Aborted);
  EXPECT_TRUE(empty.Bitmap->IsEmpty());
  EXPECT_EQ(empty.Params.Height, 5);
  // A packed DIB without file header.
  Decoded dib;
  std::string file = HandMadeBMP(1, 1, 24, 0, {}, std::string("\7\0\0\0", 4));
  ReadBMPBytes(file.substr(14), dib, false, false, true);
  EXPECT_EQ(dib.Bitmap->GetRGB(0, 0).b, 7);
}

TEST(BMP, BadFilesAbortWithoutHarm) {
  const std::string good = HandMadeBMP(4, 4, 24, 0, {}, std::string(48, '\x11'));
  struct Case {
    const char* Name;
    std::string Bytes;
  };
  std::string huge = HandMadeBMP(60000, 60000, 24, 0, {}, std::string(16, '\0'));
  std::string hugeRLE = HandMadeBMP(60000, 60000, 8, 1, std::vector<uint32_t>(256, 0), std::string(16, '\0'));
  std::string badHeader = good;
  PutLE32(reinterpret_cast<uint8_t*>(badHeader.data()) + 14, 0x7FFFFFFF);
  std::string negativeWidth = good;
  PutLE32(reinterpret_cast<uint8_t*>(negativeWidth.data()) + 18, 0xFFFFFFF0);
  // clang-format off
  const Case cases[] = {
      {"no signature", "XX" + good.substr(2)},
      {"short file header", good.substr(0, 9)},
      {"huge size, little data", huge},
      {"huge RLE size, little data", hugeRLE},
      {"header larger than the file", badHeader},
      {"negative width", negativeWidth},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Decoded d;
    ReadBMPBytes(c.Bytes, d);
    EXPECT_TRUE(d.Aborted);
  }
  // Truncated pixel data is not an error: the rows that are there are read.
  Decoded cut;
  ReadBMPBytes(good.substr(0, good.size() - 20), cut);
  EXPECT_FALSE(cut.Aborted);
  EXPECT_EQ(cut.Bitmap->GetRGB(0, 3).b, 0x11);
  EXPECT_EQ(cut.Bitmap->GetRGB(0, 0).b, 0) << "rows past the data stay as allocated";
}

TEST(BMP, WritesTheDocumentedHeaderFields) {
  TPxBitmap one(1, 1, px24RGB);
  TIOParamsVals params;
  params.SetDpiX(72);
  params.SetDpiY(72);
  const std::string bytes = WriteBMPBytes(one, params);
  ASSERT_EQ(bytes.size(), 58u);
  auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_EQ(GetLE32(b + 2), 58u);
  EXPECT_EQ(GetLE32(b + 10), 54u);
  EXPECT_EQ(GetLE16(b + 28), 24);
  EXPECT_EQ(GetLE32(b + 34), 4u);
  EXPECT_EQ(GetLE32(b + 38), 2835u);
  EXPECT_EQ(GetLE32(b + 46), 0u);
  EXPECT_EQ(GetLE32(b + 50), 16777216u);
  // A resolution of 0 is written as 300 DPI.
  TIOParamsVals fresh;
  const std::string unset = WriteBMPBytes(one, fresh);
  EXPECT_EQ(GetLE32(reinterpret_cast<const uint8_t*>(unset.data()) + 38), 11811u);

  // An RLE request with the core header is written uncompressed, without
  // an end-of-bitmap code.
  TPxBitmap pal(3, 2, px8p);
  pal.SetPaletteEntry(1, TRGB{0, 0, 255});
  pal.Scanline(0)[1] = 1;
  params.BitsPerSample = 8;
  params.SamplesPerPixel = 1;
  params.BMP_Version = ioBMP_BMOS2V1;
  params.BMP_Compression = ioBMP_RLE;
  const std::string core = WriteBMPBytes(pal, params);
  auto* c = reinterpret_cast<const uint8_t*>(core.data());
  EXPECT_EQ(GetLE32(c + 14), 12u);
  EXPECT_EQ(core.size(), 14u + 12 + 256 * 3 + 2 * 4);
  Decoded back;
  ReadBMPBytes(core, back);
  EXPECT_EQ(back.Bitmap->GetRGB(1, 0), (TRGB{0, 0, 255}));
}

TEST(BMP, WrittenFilesOpenInImageMagickWithTheSamePixels) {
  VINDRAL_REQUIRE_TOOL("convert");
  TPxBitmap picture;
  testing::MakeTestPicture(picture, 45, 31);
  // A picture of 12 colours for the palette depths, so that they are lossless.
  TPxBitmap few(45, 31, px24RGB);
  for (int y = 0; y < 31; ++y)
    for (int x = 0; x < 45; ++x)
      few.SetRGB(x, y, TRGB{static_cast<uint8_t>((x / 8) * 40), static_cast<uint8_t>(y > 15 ? 200 : 10), 77});
  TPxBitmap two(45, 31, px24RGB);
  for (int y = 0; y < 31; ++y)
    for (int x = 0; x < 45; ++x) two.SetRGB(x, y, (x + y) % 3 ? TRGB{200, 10, 10} : TRGB{10, 10, 90});
  TPxBitmap withAlpha;
  testing::MakeTestPicture(withAlpha, 45, 31);
  for (int y = 0; y < 31; ++y)
    for (int x = 0; x < 45; ++x) withAlpha.SetAlpha(x, y, static_cast<uint8_t>(x * 5));

  struct Case {
    const char* Name;
    TPxBitmap* Source;
    int Bits, Samples;
    TIOBMPVersion Version;
    TIOBMPCompression Compression;
    bool SaveAlpha;
  };
  // clang-format off
  const Case cases[] = {
      {"24 v3", &picture, 8, 3, ioBMP_BM3, ioBMP_UNCOMPRESSED, false},
      {"24 core", &picture, 8, 3, ioBMP_BMOS2V1, ioBMP_UNCOMPRESSED, false},
      {"24 os2 v2", &picture, 8, 3, ioBMP_BMOS2V2, ioBMP_UNCOMPRESSED, false},
      {"8", &few, 8, 1, ioBMP_BM3, ioBMP_UNCOMPRESSED, false},
      {"8 rle", &few, 8, 1, ioBMP_BM3, ioBMP_RLE, false},
      {"4", &few, 4, 1, ioBMP_BM3, ioBMP_UNCOMPRESSED, false},
      {"4 rle", &few, 4, 1, ioBMP_BM3, ioBMP_RLE, false},
      {"4 core", &few, 4, 1, ioBMP_BMOS2V1, ioBMP_UNCOMPRESSED, false},
      {"1 two colours", &two, 1, 1, ioBMP_BM3, ioBMP_UNCOMPRESSED, false},
      {"32 alpha", &withAlpha, 8, 3, ioBMP_BM3, ioBMP_UNCOMPRESSED, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TIOParamsVals params;
    params.BitsPerSample = c.Bits;
    params.SamplesPerPixel = c.Samples;
    params.BMP_Version = c.Version;
    params.BMP_Compression = c.Compression;
    const std::string bytes = WriteBMPBytes(*c.Source, params, c.SaveAlpha);
    testing::WriteFileBytes(Make("out.bmp"), bytes);
    RGBAImage expected = testing::FromBitmap(*c.Source);
    EXPECT_EQ(testing::CompareRGBA(testing::DecodeWithImageMagick(Make("out.bmp")), expected, !c.SaveAlpha), "");
    EXPECT_EQ(testing::CompareWithImageMagick(Make("out.bmp"), expected, !c.SaveAlpha), 0);
    // Pillow and netpbm show the colours (both leave the fourth bytes aside).
    EXPECT_EQ(testing::CompareRGBA(testing::DecodeWithPillow(Make("out.bmp")), expected, true), "");
    // netpbm 11.1 refuses every 64-byte (OS/2 2.x) header ("says height is zero").
    if (c.Version != ioBMP_BMOS2V2) {
      EXPECT_EQ(testing::CompareRGBA(testing::DecodePNM(testing::RunTool({"bmptopnm"}, bytes).Output), expected, true),
                "");
    }
    Decoded back;
    ReadBMPBytes(bytes, back);
    EXPECT_EQ(testing::CompareRGBA(back.Rgba(), expected, !c.SaveAlpha), "");
  }
}

}  // namespace
}  // namespace vindral

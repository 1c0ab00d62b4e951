/*
 * Tests the BMP reader and writer against other programs and against files built byte by byte.
 * Files to read come from ImageMagick, Pillow, netpbm, Python scripts that rewrite bytes, or
 * HandMadeBMP; ReadBMPBytes decodes them in memory and the result is compared with the tool's own
 * decoding or with fixed values. For writing, WriteBMPBytes returns the file as a string, which is
 * checked field by field, opened by the tools and read back by the reader. Failure travels through
 * an abort flag, which both helpers hook up for the length of one call. Tests that need outside
 * tools name one first through VINDRAL_REQUIRE_TOOL.
 */
#include <gtest/gtest.h>

#include <memory>

#include "imaging/formats/BMPCodec.h"
#include "imaging/formats/CodecHelpers.h"
#include "imaging/formats/tests/FormatTestSupport.h"

namespace vindral {
namespace {

using testing::RGBAImage;

// Holds what one read produces. Bitmap must exist before the read, since the reader takes it by
// reference, while Mask stays null unless the file brings usable alpha; Rgba hands both on, a null
// mask included.
struct Decoded {
  std::unique_ptr<TPxBitmap> Bitmap = std::make_unique<TPxBitmap>();
  std::unique_ptr<TPxMask> Mask;
  TIOParamsVals Params;
  bool Aborted = false;
  RGBAImage Rgba() { return testing::FromBitmap(*Bitmap, Mask.get()); }
};

// Reads a whole file from memory. The abort flag is local, so its final value is copied to
// Out.Aborted before the pointer in AProgress goes stale. Native goes in through Params, the same
// object that brings back the file's properties, so it has to be set before the call.
void ReadBMPBytes(const std::string& Bytes, Decoded& Out, bool Native = false, bool ParamsOnly = false,
                  bool NoFileHeader = false) {
  TBytesStream AIn(Bytes);
  bool AAbort = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAbort;
  Out.Params.IsNativePixelFormat = Native;
  ReadBMPStream(AIn, *Out.Bitmap, 0, false, Out.Mask, NoFileHeader, ParamsOnly, AProgress, Out.Params);
  Out.Aborted = AAbort;
}

// Each successful write is also a check that the abort flag stayed down, so callers need not test
// it. Params is taken by reference and can be reused for several writes.
std::string WriteBMPBytes(TPxBitmap& Bitmap, TIOParamsVals& Params, bool SaveAlpha = false) {
  TBytesStream AOut;
  bool AAbort = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAbort;
  WriteBMPStream(AOut, Bitmap, Params, SaveAlpha, AProgress);
  EXPECT_FALSE(AAbort);
  return AOut.Bytes();
}

// A BMP built by hand: file header, 40-byte header (or HeaderSize bytes),
// colour table, then Pixels as stored.
std::string HandMadeBMP(int Width, int Height, int Bits, uint32_t Compression, const std::vector<uint32_t>& Table,
                        const std::string& Pixels, uint32_t ColorsUsed = 0, uint32_t HeaderSize = 40,
                        const std::vector<uint32_t>& Masks = {}) {
  // HeaderSize must be at least 36, because the last field written below covers bytes 32 to 35.
  // Fields not set here, such as the image size at offset 20, stay 0.
  std::string AHeader(HeaderSize, '\0');
  auto* AH = reinterpret_cast<uint8_t*>(AHeader.data());
  PutLE32(AH, HeaderSize);
  PutLE32(AH + 4, static_cast<uint32_t>(Width));
  // The cast keeps the bit pattern of a negative height: -2 is stored as 0xFFFFFFFE, which marks
  // rows stored from the top down.
  PutLE32(AH + 8, static_cast<uint32_t>(Height));
  PutLE16(AH + 12, 1);
  PutLE16(AH + 14, static_cast<uint32_t>(Bits));
  PutLE32(AH + 16, Compression);
  PutLE32(AH + 32, ColorsUsed);
  std::string AExtra;
  // Channel masks follow a 40-byte header directly and come before the pixels, so they go into
  // AExtra first.
  for (uint32_t AM : Masks) {
    uint8_t AB[4];
    PutLE32(AB, AM);
    AExtra.append(reinterpret_cast<char*>(AB), 4);
  }
  // An entry is written low byte first, giving blue, green, red, 0 in the file: 0x0000FF is blue
  // and 0x00FF00 is green.
  for (uint32_t AC : Table) {
    uint8_t AB[4];
    PutLE32(AB, AC);
    AExtra.append(reinterpret_cast<char*>(AB), 4);
  }
  // The signature and 12 zero bytes make up the 14-byte file header; the next lines fill in two of
  // its fields.
  std::string AFile = "BM" + std::string(12, '\0') + AHeader + AExtra;
  auto* AF = reinterpret_cast<uint8_t*>(AFile.data());
  PutLE32(AF + 2, static_cast<uint32_t>(AFile.size() + Pixels.size()));
  // AFile does not hold the pixels yet, so its size is exactly the offset where they start: 14 +
  // 40 = 54 without masks or table.
  PutLE32(AF + 10, static_cast<uint32_t>(AFile.size()));
  return AFile + Pixels;
}

// Only builds a path inside the test folder; the file appears when a tool or WriteFileBytes writes
// to it.
std::filesystem::path Make(const std::string& Name) {
  return testing::TestFolder() / Name;
}

// The last argument is the output format prefix ("BMP3:").
std::string MakeImage(const std::string& Name, const std::vector<std::string>& ConvertArgs) {
  // ConvertArgs must not be empty: its last element is held back and glued to the path, as convert
  // expects the format prefix and the file name in one argument, such as "BMP3:" followed by the
  // path.
  std::vector<std::string> AArgv = {"convert"};
  AArgv.insert(AArgv.end(), ConvertArgs.begin(), ConvertArgs.end() - 1);
  AArgv.push_back(ConvertArgs.back() + Make(Name).string());
  testing::RunTool(AArgv);
  return Make(Name).string();
}

TEST(BMP, ToolFilesDecodeLikeTheToolInEveryVariant) {
  VINDRAL_REQUIRE_TOOL("convert");
  const std::vector<std::string> Gradient = {"-size", "37x23", "gradient:red-blue"};
  const std::vector<std::string> Plasma = {"-seed", "3", "-size", "37x23", "plasma:fractal"};
  // AA is taken by value, so Gradient and Plasma stay unchanged and can serve for many cases.
  auto With = [](std::vector<std::string> AA, const std::vector<std::string>& AB) {
    AA.insert(AA.end(), AB.begin(), AB.end());
    return AA;
  };
  struct Case {
    std::string Name;
    std::vector<std::string> Args;
    // Bits of each channel that must agree. The 16-bit files keep 5 bits per channel (6 for green
    // in 5-6-5) and programs fill the missing low bits differently, so those cases compare only
    // the top five, 0xF8.
    uint8_t ChannelMask = 0xFF;
  };
  // clang-format off
  const Case Cases[] = {
      {"v3-24.bmp", With(Plasma, {"BMP3:"})},
      {"v5-24.bmp", With(Plasma, {"BMP:"})},
      {"core-24.bmp", With(Plasma, {"BMP2:"})},
      {"core-4.bmp", With(Gradient, {"-colors", "16", "-type", "palette", "BMP2:"})},
      {"v3-4.bmp", With(Gradient, {"-colors", "16", "BMP3:"})},
      {"v3-8.bmp", With(Plasma, {"-colors", "200", "-type", "palette", "BMP3:"})},
      {"v3-rle8.bmp", With(Plasma, {"-colors", "200", "-type", "palette", "-compress", "RLE", "BMP3:"})},
      {"v3-rle8-few.bmp", With(Gradient, {"-colors", "5", "-type", "palette", "-compress", "RLE", "BMP3:"})},
      {"v3-1-mono.bmp", With(Gradient, {"-monochrome", "BMP3:"})},
      {"v3-1-colours.bmp", With(Gradient, {"-colors", "2", "-type", "palette", "BMP3:"})},
      {"v5-32-alpha.bmp", {"-size", "37x23", "gradient:rgba(255,0,0,1)-rgba(0,0,255,0.2)", "BMP:"}},
      {"v5-565.bmp", With(Plasma, {"-define", "bmp:subtype=RGB565", "BMP:"}), 0xF8},
      {"v5-555.bmp", With(Plasma, {"-define", "bmp:subtype=RGB555", "BMP:"}), 0xF8},
  };
  // clang-format on
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    std::vector<std::string> AArgs = AC.Args;
    std::string AFormat = AArgs.back();
    AArgs.pop_back();
    AArgs.push_back(AFormat + Make(AC.Name).string());
    std::vector<std::string> AArgv = {"convert"};
    AArgv.insert(AArgv.end(), AArgs.begin(), AArgs.end());
    testing::RunTool(AArgv);
    RGBAImage ATheirs = testing::DecodeWithImageMagick(Make(AC.Name));
    // Both settings must show the same colours, although a native read may keep a palette where
    // the other expands it.
    for (bool ANative : {false, true}) {
      Decoded AOurs;
      ReadBMPBytes(testing::ReadFileBytes(Make(AC.Name)), AOurs, ANative);
      ASSERT_FALSE(AOurs.Aborted);
      // An empty string means no difference. The false makes the comparison cover alpha as well,
      // which matters for the 32-bit case.
      EXPECT_EQ(testing::CompareRGBA(AOurs.Rgba(), ATheirs, false, AC.ChannelMask), "") << "native " << ANative;
    }
  }
}

TEST(BMP, PillowAndNetpbmFilesDecodeLikeTheirTools) {
  VINDRAL_REQUIRE_TOOL("ppmtobmp");
  // Writes one file for each Pillow mode. quantize(77) gives a palette with fewer than 256
  // colours, and the RGBA picture gets a vertical alpha gradient, so its fourth bytes vary from
  // row to row.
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
  for (const char* AMode : {"1", "L", "P", "RGB", "RGBA"}) {
    SCOPED_TRACE(AMode);
    auto APath = Make(std::string("pil-") + AMode + ".bmp");
    Decoded AOurs;
    ReadBMPBytes(testing::ReadFileBytes(APath), AOurs);
    ASSERT_FALSE(AOurs.Aborted);
    // Pillow reads 32-bit files without their fourth bytes; they hold the
    // alpha it wrote.
    const bool ARgba = std::string(AMode) == "RGBA";
    EXPECT_EQ(testing::CompareRGBA(AOurs.Rgba(), testing::DecodeWithPillow(APath), ARgba), "");
    if (ARgba) {
      // The mask has to be asserted before the next line dereferences it.
      ASSERT_TRUE(AOurs.Mask);
      // The gradient runs from top to bottom, so opposite corners must differ; a flat mask would
      // mean that the alpha was lost.
      EXPECT_NE(AOurs.Mask->GetPixel(0, 0), AOurs.Mask->GetPixel(28, 16));
    }
  }
  // The inputs suit the depths used below: full colour for 24 bits, 14 grey levels to fit the 16
  // entries of a 4-bit table, and two levels for 1 bit.
  std::string APpm = testing::RunTool({"convert", "-seed", "5", "-size", "31x19", "plasma:fractal", "ppm:-"}).Output;
  std::string APgm = testing::RunTool({"convert", "-size", "31x19", "gradient:", "-colors", "14", "pgm:-"}).Output;
  std::string Pbm = testing::RunTool({"convert", "-size", "31x19", "gradient:", "-monochrome", "pbm:-"}).Output;
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    // A reference, not a copy, so APpm, APgm and Pbm must outlive the table of cases.
    const std::string& Input;
  };
  // clang-format off
  const Case Cases[] = {
      {"windows 24", {"ppmtobmp", "-windows", "-bpp", "24"}, APpm},
      {"os2 24", {"ppmtobmp", "-os2", "-bpp", "24"}, APpm},
      {"windows 4", {"ppmtobmp", "-windows", "-bpp", "4"}, APgm},
      {"os2 8", {"ppmtobmp", "-os2", "-bpp", "8"}, APgm},
      {"windows 1", {"ppmtobmp", "-windows", "-bpp", "1"}, Pbm},
  };
  // clang-format on
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    std::string Bmp = testing::RunTool(AC.Args, AC.Input).Output;
    Decoded AOurs;
    ReadBMPBytes(Bmp, AOurs);
    ASSERT_FALSE(AOurs.Aborted);
    // No file is written here: the same bytes go to our reader and, through standard input, to
    // bmptopnm, whose output is the reference.
    EXPECT_EQ(testing::CompareRGBA(AOurs.Rgba(), testing::DecodePNM(testing::RunTool({"bmptopnm"}, Bmp).Output)), "");
  }
}

TEST(BMP, CraftedVariantsDecodeLikeImageMagick) {
  VINDRAL_REQUIRE_TOOL("convert");
  // Top-down rows, a 108-byte header and RLE4 data, made from ImageMagick
  // files by rewriting their bytes.
  MakeImage("base.bmp", {"-seed", "9", "-size", "21x13", "plasma:fractal", "BMP3:"});
  MakeImage("base4.bmp", {"-size", "21x13", "gradient:red-blue", "-colors", "9", "BMP3:"});
  // The top-down file reverses the stored rows and also negates the height, so the picture stays
  // the same. The long-header file inserts 68 zero bytes after the 40-byte header to reach 108,
  // and moves the pixel offset by the same 68. The RLE4 file replaces the pixel data with codes,
  // then sets compression 2, the data length and the file size to match. In a run, px * 17 puts an
  // index in both nibbles: 9 becomes 0x99. Literals shorter than 3 pixels are written as runs of
  // 1, because absolute runs cannot be that short.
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
  for (const char* AName : {"topdown.bmp", "v4.bmp", "rle4.bmp"}) {
    SCOPED_TRACE(AName);
    Decoded AOurs;
    ReadBMPBytes(testing::ReadFileBytes(Make(AName)), AOurs);
    ASSERT_FALSE(AOurs.Aborted);
    EXPECT_EQ(testing::CompareRGBA(AOurs.Rgba(), testing::DecodeWithImageMagick(Make(AName))), "");
  }
  // The picture alone cannot show which header was recognised, so the files are read again for
  // their parameters.
  Decoded V4;
  ReadBMPBytes(testing::ReadFileBytes(Make("v4.bmp")), V4);
  EXPECT_EQ(V4.Params.BMP_Version, ioBMP_BM);
  Decoded Rle4;
  // A native read keeps the palette. The bitmap holds one byte per index (px8p) even for 4-bit
  // data, while BitsPerSample still reports the 4 bits of the file.
  ReadBMPBytes(testing::ReadFileBytes(Make("rle4.bmp")), Rle4, true);
  EXPECT_EQ(Rle4.Bitmap->PixelFormat(), px8p);
  EXPECT_EQ(Rle4.Params.BMP_Compression, ioBMP_RLE);
  EXPECT_EQ(Rle4.Params.BitsPerSample, 4);
}

TEST(BMP, RowOrderFollowsTheSignOfTheHeight) {
  // Two stored rows: first (blue 1) then (blue 2), each 2 pixels + padding.
  const std::string APixels = std::string("\x01\0\0\x01\0\0\0\0", 8) + std::string("\x02\0\0\x02\0\0\0\0", 8);
  for (int AHeight : {2, -2}) {
    SCOPED_TRACE(AHeight);
    Decoded AD;
    // With height 2 the first stored row is the bottom one, so row 0 shows blue 2; with -2 it is
    // the top one and row 0 shows blue 1. The reported height is 2 both times.
    ReadBMPBytes(HandMadeBMP(2, AHeight, 24, 0, {}, APixels), AD);
    ASSERT_FALSE(AD.Aborted);
    EXPECT_EQ(AD.Params.Height, 2);
    EXPECT_EQ(AD.Bitmap->GetRGB(0, 0).b, AHeight > 0 ? 2 : 1);
    EXPECT_EQ(AD.Bitmap->GetRGB(0, 1).b, AHeight > 0 ? 1 : 2);
  }
}

TEST(BMP, SixteenBitMasksKeepTheHighBits) {
  struct Case {
    const char* Name;
    uint32_t Compression;
    std::vector<uint32_t> Masks;
    // Samples move to the top of their byte and the low bits stay 0: a full 5-bit sample gives 31
    // x 8 = 248, 6 bits give 63 x 4 = 252 and 4 bits give 15 x 16 = 240. Expected is in the order
    // blue, green, red.
    uint16_t Pixel;
    TRGB Expected;
  };
  // clang-format off
  const Case Cases[] = {
      {"default 5-5-5", 0, {}, 0x7FFF, {248, 248, 248}},
      {"5-6-5 masks", 3, {0xF800, 0x07E0, 0x001F}, 0xFFFF, {248, 252, 248}},
      {"5-6-5 red", 3, {0xF800, 0x07E0, 0x001F}, 0xF800, {0, 0, 248}},
      {"4-4-4 masks", 3, {0x0F00, 0x00F0, 0x000F}, 0x0F0F, {240, 0, 240}},
  };
  // clang-format on
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    // The pixel is stored low byte first, and two zero bytes pad the row to a multiple of 4.
    std::string Px = {static_cast<char>(AC.Pixel & 0xFF), static_cast<char>(AC.Pixel >> 8), 0, 0};
    Decoded AD;
    ReadBMPBytes(HandMadeBMP(1, 1, 16, AC.Compression, {}, Px, 0, 40, AC.Masks), AD);
    EXPECT_EQ(AD.Bitmap->GetRGB(0, 0), AC.Expected);
    // BitsPerSample is 5 for all 16-bit cases, whatever the masks: 5-6-5 and 4-4-4 report it too.
    EXPECT_EQ(AD.Params.BitsPerSample, 5);
    EXPECT_EQ(AD.Params.SamplesPerPixel, 3);
  }
}

TEST(BMP, FourthBytesBecomeAnAlphaMaskOnlyWhenTheyVary) {
  // Top-down 2 x 2: alpha 10, 20 / 30, 40 lands on each own pixel.
  std::string Varying = std::string("\1\2\3\x0A\1\2\3\x14") + std::string("\1\2\3\x1E\1\2\3\x28");
  Decoded AD;
  ReadBMPBytes(HandMadeBMP(2, -2, 32, 0, {}, Varying), AD);
  // Guards the GetPixel calls below, which would otherwise go through a null pointer.
  ASSERT_TRUE(AD.Mask);
  EXPECT_EQ(AD.Mask->GetPixel(0, 0), 10);
  EXPECT_EQ(AD.Mask->GetPixel(1, 0), 20);
  EXPECT_EQ(AD.Mask->GetPixel(0, 1), 30);
  EXPECT_EQ(AD.Mask->GetPixel(1, 1), 40);
  EXPECT_EQ(AD.Bitmap->GetRGB(1, 1), (TRGB{1, 2, 3}));
  EXPECT_EQ(AD.Params.SamplesPerPixel, 4);
  for (char Fourth : {'\0', '\xFF'}) {
    // A brace list keeps zero bytes, where a plain string literal would end at the first one.
    std::string Flat = {1, 2, 3, Fourth, 1, 2, 3, Fourth};
    Decoded AF;
    ReadBMPBytes(HandMadeBMP(2, 1, 32, 0, {}, Flat), AF);
    // Fourth bytes that are all 0 are commonly just padding, and taking them as alpha would hide
    // the whole picture; all 255 adds nothing to an opaque one.
    EXPECT_FALSE(AF.Mask) << "fourth bytes all " << int(static_cast<uint8_t>(Fourth));
  }
}

// The top bit of a byte is the leftmost pixel, so 0x80 means index 1 and then index 0. A black and
// white table gives px1g in either order, and the same stored byte must then show opposite pixels.
// Other colour pairs do not fit a grey format and come out as px24RGB.
TEST(BMP, BilevelTablesChooseTheBitSense) {
  const std::string APixels("\x80\0\0\0", 4);  // pixel 0 bit set, pixel 1 clear
  struct Case {
    const char* Name;
    std::vector<uint32_t> Table;
    TPxPixelFormat Format;
    TRGB Pixel0, Pixel1;
  };
  // clang-format off
  const Case Cases[] = {
      {"black, white", {0x000000, 0xFFFFFF}, px1g, {255, 255, 255}, {0, 0, 0}},
      {"white, black", {0xFFFFFF, 0x000000}, px1g, {0, 0, 0}, {255, 255, 255}},
      {"two colours", {0x0000FF, 0x00FF00}, px24RGB, {0, 255, 0}, {255, 0, 0}},
  };
  // clang-format on
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    Decoded AD;
    ReadBMPBytes(HandMadeBMP(2, 1, 1, 0, AC.Table, APixels), AD);
    EXPECT_EQ(AD.Bitmap->PixelFormat(), AC.Format);
    EXPECT_EQ(AD.Bitmap->GetPixelAsRGB(0, 0), AC.Pixel0);
    EXPECT_EQ(AD.Bitmap->GetPixelAsRGB(1, 0), AC.Pixel1);
  }
}

TEST(BMP, ReadsHeadersAndTablesOfEveryLength) {
  // Colours used 300 counts as none, so 8 bits give 256 entries.
  std::vector<uint32_t> ATable(256, 0x123456);
  Decoded Many;
  // The header is followed by all 256 entries; taking the count of 300 literally would run the
  // table into the pixel data.
  ReadBMPBytes(HandMadeBMP(1, 1, 8, 0, ATable, std::string(4, '\0'), 300), Many);
  EXPECT_EQ(Many.Params.ColorMapCount(), 256);
  EXPECT_EQ(Many.Params.BMP_Version, ioBMP_BM3);
  // A 108-byte header: the table starts right after it.
  Decoded V4;
  // The pixel has index 1, the blue entry 0x0000FF. A table looked for after 40 bytes would start
  // in the zero part of the longer header, and the pixel would not come out blue.
  ReadBMPBytes(HandMadeBMP(1, 1, 8, 0, {0x00FF00, 0x0000FF}, std::string("\1\0\0\0", 4), 2, 108), V4);
  EXPECT_EQ(V4.Params.BMP_Version, ioBMP_BM);
  EXPECT_EQ(V4.Bitmap->GetRGB(0, 0), (TRGB{255, 0, 0}));
  Decoded V2;
  // The header size alone selects the version here: 64 bytes mean OS/2 2.x.
  ReadBMPBytes(HandMadeBMP(1, 1, 24, 0, {}, std::string(4, '\0'), 0, 64), V2);
  EXPECT_EQ(V2.Params.BMP_Version, ioBMP_BMOS2V2);
  // Width or height 0: parameters only, no error.
  Decoded Empty;
  ReadBMPBytes(HandMadeBMP(0, 5, 24, 0, {}, ""), Empty);
  EXPECT_FALSE(Empty.Aborted);
  EXPECT_TRUE(Empty.Bitmap->IsEmpty());
  EXPECT_EQ(Empty.Params.Height, 5);
  // A packed DIB without file header.
  Decoded Dib;
  std::string AFile = HandMadeBMP(1, 1, 24, 0, {}, std::string("\7\0\0\0", 4));
  // Cutting 14 bytes removes the signature and the pixel offset, so the reader has to work out
  // from the header itself where the pixels begin.
  ReadBMPBytes(AFile.substr(14), Dib, false, false, true);
  EXPECT_EQ(Dib.Bitmap->GetRGB(0, 0).b, 7);
}

TEST(BMP, BadFilesAbortWithoutHarm) {
  // Four pixels of 3 bytes need no padding, so 4 rows take 48 bytes and the file 102.
  const std::string Good = HandMadeBMP(4, 4, 24, 0, {}, std::string(48, '\x11'));
  struct Case {
    const char* Name;
    std::string Bytes;
  };
  // The header claims 60000 x 60000 x 3 bytes, about 10.8 billion, with 16 present: the read must
  // abort. The RLE case is listed separately, since the size of coded data does not follow from
  // width and height.
  std::string Huge = HandMadeBMP(60000, 60000, 24, 0, {}, std::string(16, '\0'));
  std::string HugeRLE = HandMadeBMP(60000, 60000, 8, 1, std::vector<uint32_t>(256, 0), std::string(16, '\0'));
  std::string BadHeader = Good;
  // Offset 14 is the header size, right after the file header; offset 18 is the width, and
  // 0xFFFFFFF0 reads as -16.
  PutLE32(reinterpret_cast<uint8_t*>(BadHeader.data()) + 14, 0x7FFFFFFF);
  std::string NegativeWidth = Good;
  PutLE32(reinterpret_cast<uint8_t*>(NegativeWidth.data()) + 18, 0xFFFFFFF0);
  // clang-format off
  const Case Cases[] = {
      {"no signature", "XX" + Good.substr(2)},
      {"short file header", Good.substr(0, 9)},
      {"huge size, little data", Huge},
      {"huge RLE size, little data", HugeRLE},
      {"header larger than the file", BadHeader},
      {"negative width", NegativeWidth},
  };
  // clang-format on
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    Decoded AD;
    ReadBMPBytes(AC.Bytes, AD);
    EXPECT_TRUE(AD.Aborted);
  }
  // Truncated pixel data is not an error: the rows that are there are read.
  Decoded ACut;
  // Of the 48 pixel bytes 28 remain: two full rows of 12 bytes, which are rows 3 and 2, and 4
  // bytes of row 1. Row 0 is stored last and gets nothing.
  ReadBMPBytes(Good.substr(0, Good.size() - 20), ACut);
  EXPECT_FALSE(ACut.Aborted);
  EXPECT_EQ(ACut.Bitmap->GetRGB(0, 3).b, 0x11);
  EXPECT_EQ(ACut.Bitmap->GetRGB(0, 0).b, 0) << "rows past the data stay as allocated";
}

TEST(BMP, WritesTheDocumentedHeaderFields) {
  TPxBitmap One(1, 1, px24RGB);
  TIOParamsVals AParams;
  AParams.SetDpiX(72);
  AParams.SetDpiY(72);
  const std::string ABytes = WriteBMPBytes(One, AParams);
  // 14 bytes of file header, 40 of header and one row of 3 bytes padded to 4 make 58.
  ASSERT_EQ(ABytes.size(), 58u);
  auto* AB = reinterpret_cast<const uint8_t*>(ABytes.data());
  EXPECT_EQ(GetLE32(AB + 2), 58u);
  EXPECT_EQ(GetLE32(AB + 10), 54u);
  EXPECT_EQ(GetLE16(AB + 28), 24);
  EXPECT_EQ(GetLE32(AB + 34), 4u);
  // Resolution is stored in pixels per metre: 72 / 0.0254 = 2834.6, rounded to 2835. The unset
  // case below gives 300 / 0.0254 = 11811 in the same way.
  EXPECT_EQ(GetLE32(AB + 38), 2835u);
  EXPECT_EQ(GetLE32(AB + 46), 0u);
  EXPECT_EQ(GetLE32(AB + 50), 16777216u);
  // A resolution of 0 is written as 300 DPI.
  TIOParamsVals Fresh;
  const std::string AUnset = WriteBMPBytes(One, Fresh);
  EXPECT_EQ(GetLE32(reinterpret_cast<const uint8_t*>(AUnset.data()) + 38), 11811u);

  // An RLE request with the core header is written uncompressed, without
  // an end-of-bitmap code.
  TPxBitmap Pal(3, 2, px8p);
  Pal.SetPaletteEntry(1, TRGB{0, 0, 255});
  Pal.Scanline(0)[1] = 1;
  AParams.BitsPerSample = 8;
  AParams.SamplesPerPixel = 1;
  AParams.BMP_Version = ioBMP_BMOS2V1;
  AParams.BMP_Compression = ioBMP_RLE;
  const std::string Core = WriteBMPBytes(Pal, AParams);
  auto* AC = reinterpret_cast<const uint8_t*>(Core.data());
  EXPECT_EQ(GetLE32(AC + 14), 12u);
  // The core header takes 12 bytes and its table has 3 bytes per entry instead of 4. Two rows of 3
  // pixels, padded to 4 bytes, follow: 802 bytes in all, which leaves no room for RLE codes.
  EXPECT_EQ(Core.size(), 14u + 12 + 256 * 3 + 2 * 4);
  Decoded ABack;
  ReadBMPBytes(Core, ABack);
  // Entry 1 is red in blue, green, red order, so reading it back checks both the 3-byte entries
  // and the place of the pixel.
  EXPECT_EQ(ABack.Bitmap->GetRGB(1, 0), (TRGB{0, 0, 255}));
}

TEST(BMP, WrittenFilesOpenInImageMagickWithTheSamePixels) {
  VINDRAL_REQUIRE_TOOL("convert");
  TPxBitmap Picture;
  testing::MakeTestPicture(Picture, 45, 31);
  // A picture of 12 colours for the palette depths, so that they are lossless.
  TPxBitmap Few(45, 31, px24RGB);
  // Red takes 6 values, as AX / 8 runs from 0 to 5, and green takes 2, which gives the 12 colours.
  // The largest red is 200, so the cast loses nothing.
  for (int AY = 0; AY < 31; ++AY)
    for (int AX = 0; AX < 45; ++AX)
      Few.SetRGB(AX, AY, TRGB{static_cast<uint8_t>((AX / 8) * 40), static_cast<uint8_t>(AY > 15 ? 200 : 10), 77});
  TPxBitmap Two(45, 31, px24RGB);
  for (int AY = 0; AY < 31; ++AY)
    for (int AX = 0; AX < 45; ++AX) Two.SetRGB(AX, AY, (AX + AY) % 3 ? TRGB{200, 10, 10} : TRGB{10, 10, 90});
  TPxBitmap WithAlpha;
  testing::MakeTestPicture(WithAlpha, 45, 31);
  // AX * 5 reaches 220 at most and does not wrap. The values must vary, because the reader makes
  // no mask from fourth bytes that are all 0 or all 255.
  for (int AY = 0; AY < 31; ++AY)
    for (int AX = 0; AX < 45; ++AX) WithAlpha.SetAlpha(AX, AY, static_cast<uint8_t>(AX * 5));

  struct Case {
    const char* Name;
    TPxBitmap* Source;
    // Bits per sample and samples per pixel: 8 and 3 make 24 bits per pixel, 4 and 1 make a 4-bit
    // palette file. The alpha case also asks for 8 and 3 and gets its fourth byte through
    // SaveAlpha.
    int Bits, Samples;
    TIOBMPVersion Version;
    TIOBMPCompression Compression;
    bool SaveAlpha;
  };
  // clang-format off
  const Case Cases[] = {
      {"24 v3", &Picture, 8, 3, ioBMP_BM3, ioBMP_UNCOMPRESSED, false},
      {"24 core", &Picture, 8, 3, ioBMP_BMOS2V1, ioBMP_UNCOMPRESSED, false},
      {"24 os2 v2", &Picture, 8, 3, ioBMP_BMOS2V2, ioBMP_UNCOMPRESSED, false},
      {"8", &Few, 8, 1, ioBMP_BM3, ioBMP_UNCOMPRESSED, false},
      {"8 rle", &Few, 8, 1, ioBMP_BM3, ioBMP_RLE, false},
      {"4", &Few, 4, 1, ioBMP_BM3, ioBMP_UNCOMPRESSED, false},
      {"4 rle", &Few, 4, 1, ioBMP_BM3, ioBMP_RLE, false},
      {"4 core", &Few, 4, 1, ioBMP_BMOS2V1, ioBMP_UNCOMPRESSED, false},
      {"1 two colours", &Two, 1, 1, ioBMP_BM3, ioBMP_UNCOMPRESSED, false},
      {"32 alpha", &WithAlpha, 8, 3, ioBMP_BM3, ioBMP_UNCOMPRESSED, true},
  };
  // clang-format on
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    TIOParamsVals AParams;
    AParams.BitsPerSample = AC.Bits;
    AParams.SamplesPerPixel = AC.Samples;
    AParams.BMP_Version = AC.Version;
    AParams.BMP_Compression = AC.Compression;
    const std::string ABytes = WriteBMPBytes(*AC.Source, AParams, AC.SaveAlpha);
    testing::WriteFileBytes(Make("out.bmp"), ABytes);
    // The expected pixels come from the source bitmap and not from the written file, so a wrong
    // palette or a lost row shows up as a difference.
    RGBAImage AExpected = testing::FromBitmap(*AC.Source);
    // The third argument leaves alpha out of the comparison when none was saved.
    EXPECT_EQ(testing::CompareRGBA(testing::DecodeWithImageMagick(Make("out.bmp")), AExpected, !AC.SaveAlpha), "");
    EXPECT_EQ(testing::CompareWithImageMagick(Make("out.bmp"), AExpected, !AC.SaveAlpha), 0);
    // Pillow and netpbm show the colours (both leave the fourth bytes aside).
    EXPECT_EQ(testing::CompareRGBA(testing::DecodeWithPillow(Make("out.bmp")), AExpected, true), "");
    // netpbm 11.1 refuses every 64-byte (OS/2 2.x) header ("says height is zero").
    if (AC.Version != ioBMP_BMOS2V2) {
      EXPECT_EQ(
          testing::CompareRGBA(testing::DecodePNM(testing::RunTool({"bmptopnm"}, ABytes).Output), AExpected, true), "");
    }
    // The other programs have judged the file by now; reading it back shows that our own reader
    // agrees, alpha included when it was saved.
    Decoded ABack;
    ReadBMPBytes(ABytes, ABack);
    EXPECT_EQ(testing::CompareRGBA(ABack.Rgba(), AExpected, !AC.SaveAlpha), "");
  }
}

}  // namespace
}  // namespace vindral

// GIF and PNG files from ImageMagick and Pillow against their decodes.

#include <gtest/gtest.h>
#include <zlib.h>

#include "SecondaryTestSupport.h"
#include "imaging/secondary/GIFGraphic.h"
#include "imaging/secondary/PNGGraphic.h"

namespace vindral {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Loads GIF and PNG files through the picture class and compares the pixels with what ImageMagick
// or Pillow decodes from the same file. Cases the tools do not write, such as damaged chunks and
// huge size claims, are put together byte by byte. The helper here writes such bytes to a file and
// gives back the text of the refusal, or an empty string if the load went through; an exception of
// another type passes on and fails the test. The two tests of huge claims load from memory
// instead, so that they can look at the graphic after the throw.
std::string LoadError(const std::string& Ext, const std::string& Data) {
  const fs::path AFile = TestFolder() / ("bad." + Ext);
  WriteFileBytes(AFile, Data);
  try {
    LoadThroughPicture(AFile);
  } catch (const EInvalidGraphic& AE) {
    return AE.what();
  }
  return "";
}

TEST(GIF, FilesOfImageMagickAndPillow) {
  VINDRAL_REQUIRE_TOOL("convert");
  TKitScope AKit;
  struct {
    const char* Name;
    std::vector<std::string> Args;
  } ACases[] = {
      {"plain.gif", {"rose:", "-resize", "37x23!"}},
      {"interlaced.gif", {"rose:", "-resize", "31x19!", "-interlace", "GIF"}},
      {"few.gif", {"rose:", "-resize", "17x5!", "-colors", "3"}},
      {"row.gif", {"rose:", "-resize", "9x1!", "-interlace", "GIF"}},
      {"clear.gif", {"rose:", "-resize", "21x13!", "-fuzz", "20%", "-transparent", "white"}},
      {"grey.gif", {"rose:", "-resize", "15x11!", "-colorspace", "Gray", "-colors", "7"}},
      {"frames.gif", {"rose:", "-resize", "11x8!", "(", "+clone", "-negate", ")", "-loop", "0"}},
  };
  // Interlaced GIF rows come in four passes: every 8th from 0, every 8th from 4, every 4th from 2
  // and every 2nd from 1. The 19-row case fills them with 3, 2, 5 and 9 rows, while the one-row
  // case has only row 0 and leaves the last three passes empty.
  for (const auto& AC : ACases) {
    SCOPED_TRACE(AC.Name);
    const fs::path AFile = TestFolder() / AC.Name;
    std::vector<std::string> AArgs = {"convert"};
    AArgs.insert(AArgs.end(), AC.Args.begin(), AC.Args.end());
    AArgs.push_back(AFile.string());
    RunTool(AArgs);
    EXPECT_EQ(PeakDifference(LoadThroughPicture(AFile), DecodeWithImageMagick(AFile)), 0);
  }
  const fs::path APillow = TestFolder() / "pillow.gif";
  // The indices run up to 12 * 7 + 6 * 3 = 102, so they do not wrap, while the palette bytes do:
  // entry n is 3n, 3n + 1, 3n + 2 modulo 256.
  RunPython(
      "import sys\nfrom PIL import Image\nim = Image.new('P', (13, 7))\n"
      "im.putpalette([i % 256 for i in range(768)])\n"
      "im.putdata([(x * 7 + y * 3) % 256 for y in range(7) for x in range(13)])\nim.save(sys.argv[1])\n",
      {APillow.string()});
  EXPECT_EQ(PeakDifference(LoadThroughPicture(APillow), DecodeWithPillow(APillow)), 0);
}

TEST(GIF, WidthZeroTakesTheScreenAndJunkIsRefused) {
  TKitScope AKit;
  // Screen 4 × 2, global table of 2 colours, image descriptor of width 0.
  TByteWriter W;
  W.Bytes("GIF89a");
  // The flag 0x80 announces a global colour table, and its zero size bits mean 2 entries, hence
  // the six bytes that follow.
  W.LE16(4), W.LE16(2), W.U8(0x80), W.U8(0), W.U8(0);
  // The length is given because the text begins with zero bytes, at which a plain C string would
  // end.
  W.Bytes(std::string("\x00\x00\x00\xFF\xFF\xFF", 6));
  W.U8(0x2C), W.LE16(0), W.LE16(0), W.LE16(0), W.LE16(2), W.U8(0);
  W.U8(2);
  // The zero-length block ends the image data before any pixel, then comes the trailer. The file
  // must load all the same, so the test is about the size alone.
  W.U8(0), W.U8(0x3B);
  const fs::path AFile = TestFolder() / "zero.gif";
  WriteFileBytes(AFile, W.Data);
  const RGBAImage AImage = LoadThroughPicture(AFile);
  // The descriptor says 0, so the 4 can only come from the screen size.
  EXPECT_EQ(AImage.Width, 4);
  EXPECT_EQ(AImage.Height, 2);
  EXPECT_EQ(LoadError("gif", "not a gif file at all, really not"),
            "Bild konnte nicht geladen werden. Ungültiges oder unerwartetes GIF Bildformat.");
}

// A few bytes claiming a huge picture are refused before its bitmap is
// made (it once took 400 MB and seconds for a 55-byte file).
TEST(GIF, HugeClaimRefusedBeforeTheBitmapIsMade) {
  TKitScope AKit;
  TByteWriter W;
  W.Bytes("GIF89a");
  W.LE16(20000), W.LE16(20000), W.U8(0x80), W.U8(0), W.U8(0);
  W.Bytes(std::string("\x00\x00\x00\xFF\xFF\xFF", 6));
  W.U8(0x2C), W.LE16(0), W.LE16(0), W.LE16(20000), W.LE16(20000), W.U8(0);
  // Two bytes of compressed data stand against 20000 * 20000 = 400 million claimed pixels; the
  // whole file is 35 bytes long.
  W.U8(2), W.U8(2), W.U8(0x4C), W.U8(0x01), W.U8(0), W.U8(0x3B);
  TMemoryStream AStream;
  AStream.WriteBuffer(W.Data.data(), static_cast<int64_t>(W.Data.size()));
  // Writing leaves the position at the end, so the stream must be rewound before it is read.
  AStream.SetPosition(0);
  TGIFGraphic AGraphic;
  EXPECT_THROW(AGraphic.LoadFromStream(AStream), EInvalidGraphic);
  // A width of 0 after the throw shows that the size had not been set yet when the file was
  // refused.
  EXPECT_EQ(AGraphic.Width(), 0);
}

TEST(PNG, EveryColourTypeDepthAndInterlacing) {
  VINDRAL_REQUIRE_TOOL("convert");
  TKitScope AKit;
  struct {
    int Type, Depth;
  } ACases[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  // The 15 pairs are all the combinations of colour type and bit depth that PNG allows; each is
  // written plain and interlaced, which makes 30 files.
  for (const auto& AC : ACases)
    for (const char* AInterlace : {"none", "PNG"}) {
      const std::string AName = "t" + std::to_string(AC.Type) + "d" + std::to_string(AC.Depth) + AInterlace + ".png";
      SCOPED_TRACE(AName);
      const fs::path AFile = TestFolder() / AName;
      std::vector<std::string> AArgs = {"convert", "rose:", "-resize", "29x19!"};
      if (AC.Type == 0 || AC.Type == 4) AArgs.insert(AArgs.end(), {"-colorspace", "Gray"});
      // A palette image may have no more colours than its depth can index: 2, 4 and 16 for the
      // depths 1, 2 and 4. Depth 8 is held to 200 instead of 256.
      if (AC.Type == 3) AArgs.insert(AArgs.end(), {"-colors", std::to_string(std::min(1 << AC.Depth, 200))});
      // Shallow grey files are first cut to the 2, 4 or 16 levels that fit their depth.
      if (AC.Type == 0 && AC.Depth < 8) AArgs.insert(AArgs.end(), {"-colors", std::to_string(1 << AC.Depth)});
      if (AC.Type == 4 || AC.Type == 6)
        AArgs.insert(AArgs.end(), {"-alpha", "set", "-channel", "A", "-evaluate", "set", "60%", "+channel"});
      AArgs.insert(AArgs.end(),
                   {"-depth", std::to_string(AC.Depth), "-define", "png:color-type=" + std::to_string(AC.Type),
                    "-define", "png:bit-depth=" + std::to_string(AC.Depth), "-interlace", AInterlace, AFile.string()});
      RunTool(AArgs);
      // The header values that really ended up in the file are read back for the failure message
      // only; nothing is asserted on them.
      const ProcessResult AInfo = RunTool(
          {"identify", "-format", "%[png:IHDR.color-type-orig] %[png:IHDR.bit-depth-orig] %[png:IHDR.interlace-method]",
           AFile.string()});
      SCOPED_TRACE(AInfo.Output);
      const RGBAImage AOurs = LoadThroughPicture(AFile);
      const RGBAImage ATheirs = DecodeWithImageMagick(AFile);
      // Sixteen-bit samples are cut to eight bits, ImageMagick rounds.
      EXPECT_LE(PeakDifference(AOurs, ATheirs), AC.Depth == 16 ? 1 : 0);
      // The upper bound above would also accept a negative result, so this closes the range from
      // below.
      EXPECT_GE(PeakDifference(AOurs, ATheirs), 0);
    }
}

TEST(PNG, PillowFilesAndDamagedChunks) {
  TKitScope AKit;
  const fs::path AFile = TestFolder() / "pillow.png";
  RunPython(
      "import sys\nfrom PIL import Image\nim = Image.new('RGB', (11, 6))\n"
      "im.putdata([(x * 20, y * 40, (x + y) * 9) for y in range(6) for x in range(11)])\n"
      "im.save(sys.argv[1])\n",
      {AFile.string()});
  EXPECT_EQ(PeakDifference(LoadThroughPicture(AFile), DecodeWithPillow(AFile)), 0);
  // Image data spread over many small IDAT chunks, and a palette with a
  // transparent entry.
  const fs::path ASplit = TestFolder() / "split.png", ATrns = TestFolder() / "trns.png";
  // Each of the 9 rows is a zero filter byte and 23 * 3 = 69 samples, 630 bytes in all. The
  // compressed stream is cut every 7 bytes without regard to its content, so the reader has to
  // carry its inflate state from one chunk to the next.
  RunPython(
      "import sys, zlib, struct\nfrom PIL import Image\n"
      "w, h = 23, 9\n"
      "raw = b''.join(b'\\x00' + bytes((x * 11 + y * 5) % 256 for x in range(w * 3)) for y in range(h))\n"
      "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
      "z = zlib.compress(raw)\n"
      "out = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))\n"
      "out += b''.join(chunk(b'IDAT', z[i:i + 7]) for i in range(0, len(z), 7)) + chunk(b'IEND', b'')\n"
      "open(sys.argv[1], 'wb').write(out)\n"
      "im = Image.new('P', (13, 7))\nim.putpalette([(i * 3) % 256 for i in range(768)])\n"
      "im.putdata([(x * 7 + y * 3) % 256 for y in range(7) for x in range(13)])\n"
      "im.save(sys.argv[2], transparency=5)\n",
      {ASplit.string(), ATrns.string()});
  EXPECT_EQ(PeakDifference(LoadThroughPicture(ASplit), DecodeWithPillow(ASplit)), 0);
  EXPECT_EQ(PeakDifference(LoadThroughPicture(ATrns), DecodeWithPillow(ATrns)), 0);
  const std::string AGood = ReadFileBytes(AFile);
  // One bit changed in the image data: the CRC no longer fits.
  std::string ABad = AGood;
  // Points at the chunk type. The four bytes before it are the length, the data starts at +4 and
  // the CRC follows the data.
  const size_t AIdat = ABad.find("IDAT");
  // +6 is the third data byte, just past the two-byte zlib header, so the change lands in the
  // deflate data.
  ABad[AIdat + 6] = static_cast<char>(ABad[AIdat + 6] ^ 1);
  EXPECT_EQ(LoadError("png", ABad),
            "Bild konnte nicht geladen werden. Ein CRC Fehler ist in der PNG Datei aufgetreten.");
  // An IDAT written "iDAT" is still the image data.
  std::string ALower = AGood;
  // A lower-case first letter marks a chunk as one that may be skipped; a reader going by that
  // alone would lose the picture.
  ALower[AIdat] = 'i';
  const fs::path ALowerFile = TestFolder() / "lower.png";
  // The CRC covers the type: fix it up.
  {
    // Each byte goes through uint8_t first, since a negative char would otherwise spread its sign
    // over the higher bits.
    const uint32_t ALength = uint32_t(uint8_t(ALower[AIdat - 4])) << 24 | uint32_t(uint8_t(ALower[AIdat - 3])) << 16 |
                             uint32_t(uint8_t(ALower[AIdat - 2])) << 8 | uint8_t(ALower[AIdat - 1]);
    // The CRC runs over type and data but not over the length field, hence ALength + 4 bytes from
    // the type on.
    uLong AC = crc32(0, reinterpret_cast<const Bytef*>(ALower.data() + AIdat), ALength + 4);
    // Stored high byte first: the shifts are 24, 16, 8 and 0.
    for (int AI = 0; AI < 4; ++AI) ALower[AIdat + 4 + ALength + AI] = static_cast<char>(AC >> (24 - 8 * AI));
  }
  WriteFileBytes(ALowerFile, ALower);
  EXPECT_EQ(PeakDifference(LoadThroughPicture(ALowerFile), DecodeWithPillow(AFile)), 0);
  // A critical chunk nobody knows, before the image.
  auto AChunk = [](const std::string& Type, const std::string& Data) {
    TByteWriter W;
    W.BE32(Data.size());
    W.Bytes(Type + Data);
    // The second crc32 call goes on from the first one's value, which gives the same result as one
    // pass over type and data joined.
    uLong AC = crc32(0, reinterpret_cast<const Bytef*>(Type.data()), 4);
    AC = crc32(AC, reinterpret_cast<const Bytef*>(Data.data()), Data.size());
    W.BE32(AC);
    return W.Data;
  };
  // 8 bytes of signature and 25 of IHDR: length 4, type 4, data 13, CRC 4. IHDR has to stay the
  // first chunk, so this is the earliest place for another one.
  const size_t AAfterHeader = 8 + 25;
  std::string ACritical = AGood;
  ACritical.insert(AAfterHeader, AChunk("XyZw", "abc"));
  EXPECT_EQ(LoadError("png", ACritical),
            "PNG Bild konnte nicht geladen werden. Unerwarteter, aber als kritisch markierter Chunk gefunden.");
  std::string AAncillary = AGood;
  // Only the case of the first letter differs from the chunk above: "x" may be skipped, "X" may
  // not.
  AAncillary.insert(AAfterHeader, AChunk("xyZw", "abc"));
  const fs::path AAncillaryFile = TestFolder() / "ancillary.png";
  WriteFileBytes(AAncillaryFile, AAncillary);
  EXPECT_EQ(PeakDifference(LoadThroughPicture(AAncillaryFile), DecodeWithPillow(AFile)), 0);
}

// The largest size a header may claim, 16-bit RGBA: refused from its data,
// without the size sum running over.
TEST(PNG, LargestClaimIsRefused) {
  TKitScope AKit;
  auto AChunk = [](const std::string& Type, const std::string& Data) {
    TByteWriter W;
    W.BE32(Data.size());
    W.Bytes(Type + Data);
    uLong AC = crc32(0, reinterpret_cast<const Bytef*>(Type.data()), 4);
    AC = crc32(AC, reinterpret_cast<const Bytef*>(Data.data()), Data.size());
    W.BE32(AC);
    return W.Data;
  };
  TByteWriter AHeader;
  // 2^31 - 1 is the largest side PNG allows. At 8 bytes per pixel a row takes about 17 * 10^9
  // bytes, and all rows about 3.7 * 10^19, more than even an unsigned 64-bit number holds.
  AHeader.BE32(0x7FFFFFFF), AHeader.BE32(0x7FFFFFFF), AHeader.U8(16), AHeader.U8(6), AHeader.U8(0), AHeader.U8(0),
      AHeader.U8(0);
  // AChunk gives every chunk a fitting CRC, so the refusal cannot come from a checksum. The nine
  // data bytes contain zeros and need their explicit length.
  const std::string AFile = std::string("\x89PNG\r\n\x1a\n", 8) + AChunk("IHDR", AHeader.Data) +
                            AChunk("IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) + AChunk("IEND", "");
  TMemoryStream AStream;
  AStream.WriteBuffer(AFile.data(), static_cast<int64_t>(AFile.size()));
  AStream.SetPosition(0);
  TPNGGraphic AGraphic;
  EXPECT_THROW(AGraphic.LoadFromStream(AStream), EInvalidGraphic);
  EXPECT_EQ(AGraphic.Width(), 0);
}

}  // namespace
}  // namespace vindral

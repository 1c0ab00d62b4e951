// Targa, PCX and portable maps from netpbm and ImageMagick against their
// decodes; our Targa files in tgatoppm and ImageMagick.

#include <gtest/gtest.h>

#include "SecondaryTestSupport.h"
#include "imaging/secondary/PCXGraphic.h"
#include "imaging/secondary/TargaGraphic.h"

namespace vindral {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Writes the built-in rose picture under Name, whose extension picks the format. The exclamation
// mark forces 27 × 15 whatever the proportions, and Extra stands between picture and output so
// that it acts on the resized picture. The odd width leaves unused bits in packed rows: 27 one-bit
// pixels take four bytes with five bits over.
fs::path Source(const std::string& Name, const std::vector<std::string>& Extra) {
  const fs::path AFile = TestFolder() / Name;
  std::vector<std::string> AArgs = {"convert", "rose:", "-resize", "27x15!"};
  AArgs.insert(AArgs.end(), Extra.begin(), Extra.end());
  AArgs.push_back(AFile.string());
  RunTool(AArgs);
  return AFile;
}

// ImageMagick keeps a bottom-up Targa's rows in file order and notes the
// orientation; turned upright, as a viewer shows it.
RGBAImage DecodeUpright(const fs::path& File) {
  return DecodePNM(RunTool({"convert", File.string(), "-auto-orient", "-depth", "8", "pam:-"}).Output);
}

// Runs a netpbm converter on a file and writes its output.
fs::path Netpbm(const std::vector<std::string>& Argv, const fs::path& Input, const std::string& Name) {
  // The converter reads standard input and writes standard output. RunTool records a failing exit
  // code, but the output is still written, so a broken converter shows up first as that failure
  // and then as a bad file.
  const ProcessResult AR = RunTool(Argv, ReadFileBytes(Input));
  const fs::path AOut = TestFolder() / Name;
  WriteFileBytes(AOut, AR.Output);
  return AOut;
}

// The netpbm files come in pairs, with and without run-length coding, for true colour, gray and
// colour maps. ImageMagick adds its own run-length, 32-bit and 16-bit files.
TEST(Targa, FilesOfNetpbmAndImageMagick) {
  VINDRAL_REQUIRE_TOOL("convert");
  VINDRAL_REQUIRE_TOOL("ppmtotga");
  TKitScope AKit;
  const fs::path APpm = Source("src.ppm", {});
  const fs::path APgm = Source("src.pgm", {"-colorspace", "Gray"});
  // Thirty colours fit a colour map, which holds at most 256 here for the -cmap files.
  const fs::path AFew = Source("few.ppm", {"-colors", "30"});
  std::vector<fs::path> AFiles = {
      Netpbm({"ppmtotga", "-rgb", "-norle"}, APpm, "rgb.tga"),
      Netpbm({"ppmtotga", "-rgb"}, APpm, "rgbrle.tga"),
      Netpbm({"ppmtotga", "-mono", "-norle"}, APgm, "mono.tga"),
      Netpbm({"ppmtotga", "-mono"}, APgm, "monorle.tga"),
      Netpbm({"ppmtotga", "-cmap", "-norle"}, AFew, "cmap.tga"),
      Netpbm({"ppmtotga", "-cmap"}, AFew, "cmaprle.tga"),
      Source("magick.tga", {"-compress", "RLE"}),
      Source("magick32.tga", {"-alpha", "on"}),
      Source("magick16.tga", {"-define", "tga:bits-per-pixel=16"}),
  };
  for (const fs::path& AF : AFiles) {
    SCOPED_TRACE(AF.filename().string());
    // Demanding exactly 0 also rejects the -1 that stands for unequal sizes.
    EXPECT_EQ(PeakDifference(LoadThroughPicture(AF), DecodeUpright(AF)), 0);
  }
}

// Takes one picture through three pixel formats, each saved raw and run-length coded, and reads
// every file back with ImageMagick, tgatoppm and our own reader. A second part checks header bytes
// of a default save and the refusal of a bad colour map.
TEST(Targa, OurFilesOpenInTgatoppmAndImageMagick) {
  VINDRAL_REQUIRE_TOOL("tgatoppm");
  VINDRAL_REQUIRE_TOOL("convert");
  TKitScope AKit;
  const fs::path APng = Source("src.png", {});
  const RGBAImage ATruth = DecodeWithImageMagick(APng);
  for (TPixelFormat AFormat : {pf24bit, pf32bit, pf8bit})
    for (bool ACompressed : {false, true}) {
      SCOPED_TRACE(std::to_string(int(AFormat)) + (ACompressed ? " rle" : ""));
      TTargaGraphic AG;
      QImage AImage(ATruth.Width, ATruth.Height, QImage::Format_RGBA8888);
      // Copied row by row through scanLine, since QImage decides where each of its rows starts.
      for (int AY = 0; AY < ATruth.Height; ++AY)
        std::memcpy(AImage.scanLine(AY), ATruth.Pixels.data() + size_t(AY) * ATruth.Width * 4, ATruth.Width * 4);
      AG.SetImage(AImage.convertToFormat(AFormat == pf24bit   ? QImage::Format_BGR888
                                         : AFormat == pf32bit ? QImage::Format_RGB32
                                                              : QImage::Format_Indexed8));
      // Taken after the conversion, not from ATruth: going to an indexed picture can change
      // colours, and the files have to match what the graphic holds.
      const RGBAImage AExpected = ToRGBA(AG);
      TBytesStream AOut;
      AG.SaveTarga(AOut, ACompressed);
      const fs::path AFile = TestFolder() / "ours.tga";
      WriteFileBytes(AFile, AOut.Bytes());
      const std::string AHeader = AOut.Bytes().substr(0, 18);
      // The bit 0x20 says that rows run from the top down. The low bits, which count alpha bits,
      // stay zero even for 32-bit pictures, and the comparison below ignores alpha.
      EXPECT_EQ(uint8_t(AHeader[17]), 0x20);
      EXPECT_EQ(CompareWithImageMagick(AFile, AExpected, true), 0);
      const ProcessResult AR = RunTool({"tgatoppm"}, AOut.Bytes());
      EXPECT_EQ(PeakDifference(DecodePNM(AR.Output), AExpected), 0);
      // And back through our reader.
      EXPECT_EQ(PeakDifference(LoadThroughPicture(AFile), AExpected), 0);
    }
  // The header of a saved 24-bit picture.
  TTargaGraphic AG;
  AG.SetPixelFormat(pf24bit);
  AG.SetSize(3, 2);
  TBytesStream AOut;
  AG.SaveToStream(AOut);
  const std::string AH = AOut.Bytes();
  EXPECT_EQ(uint8_t(AH[1]), 0);
  // Type 10 is run-length coded true colour, so a plain SaveToStream compresses.
  EXPECT_EQ(uint8_t(AH[2]), 10);
  // Low byte first: 0 | 1 << 8 = 256. The map length is filled in although byte 1 says there is no
  // map.
  EXPECT_EQ(uint8_t(AH[5]) | uint8_t(AH[6]) << 8, 256);
  EXPECT_EQ(uint8_t(AH[7]), 24);
  EXPECT_EQ(uint8_t(AH[16]), 24);
  // Colour-mapped pictures whose map entries are under two bytes are refused.
  TByteWriter ABad;
  // Type 1 with a map of four entries of 8 bits each. The eight zero bytes added below cover four
  // one-byte entries and 2 × 2 pixels, so the file is complete and the entry size is what gets it
  // refused.
  ABad.U8(0), ABad.U8(1), ABad.U8(1), ABad.LE16(0), ABad.LE16(4), ABad.U8(8);
  ABad.LE16(0), ABad.LE16(0), ABad.LE16(2), ABad.LE16(2), ABad.U8(8), ABad.U8(0x20);
  ABad.Zeros(8);
  TBytesStream ABadStream(ABad.Data);
  EXPECT_THROW(TTargaGraphic().LoadFromStream(ABadStream), EInvalidGraphic);
}

TEST(PCX, FilesOfNetpbmAndImageMagick) {
  VINDRAL_REQUIRE_TOOL("convert");
  VINDRAL_REQUIRE_TOOL("ppmtopcx");
  TKitScope AKit;
  const fs::path APpm = Source("src.ppm", {});
  const fs::path A16 = Source("sixteen.ppm", {"-colors", "16"});
  // One-bit PCX pictures are black and white whatever their header holds.
  const fs::path A2 = Source("two.ppm", {"-monochrome"});
  // The blocks further down pick files by position: 0 is the 24-bit one, 1 the 256-colour one, 2
  // the one in four planes. Add new files at the end.
  std::vector<fs::path> AFiles = {
      Netpbm({"ppmtopcx", "-24bit"}, APpm, "rgb.pcx"),
      Netpbm({"ppmtopcx", "-8bit"}, Source("few.ppm", {"-colors", "100"}), "eight.pcx"),
      Netpbm({"ppmtopcx", "-planes", "4"}, A16, "planes.pcx"),
      Netpbm({"ppmtopcx", "-packed"}, A16, "packed.pcx"),
      Netpbm({"ppmtopcx"}, A2, "mono.pcx"),
      Source("magick.pcx", {}),
      Source("magick8.pcx", {"-colors", "50", "-type", "Palette"}),
  };
  for (const fs::path& AF : AFiles) {
    SCOPED_TRACE(AF.filename().string());
    // ImageMagick shows one-bit PCX files inverted; netpbm reads them as
    // their header says.
    if (AF.filename() != "mono.pcx") {
      EXPECT_EQ(PeakDifference(LoadThroughPicture(AF), DecodeWithImageMagick(AF)), 0);
    }
    // This comparison runs for every file and is the one that covers mono.pcx.
    EXPECT_EQ(PeakDifference(LoadThroughPicture(AF), DecodePNM(RunTool({"pcxtoppm", AF.string()}).Output)), 0);
  }
  // Version 3 files of 16 colours show the system's colours, whatever their
  // header holds.
  {
    // TLoaded keeps the picture alive while AIndexed points into it below.
    TLoaded AOriginal;
    AOriginal.Picture.LoadFromFile(AFiles[2].string());
    std::string AOld = ReadFileBytes(AFiles[2]);
    // Byte 1 is the version; the pixel data and the header's palette stay as they were.
    AOld[1] = 3;
    const fs::path AOldFile = TestFolder() / "version3.pcx";
    WriteFileBytes(AOldFile, AOld);
    const RGBAImage AShown = LoadThroughPicture(AOldFile);
    const QRgb ASystem[16] = {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
                              qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
                              qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
                              qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
    TBitmap* AIndexed = AOriginal.Bitmap();
    ASSERT_TRUE(AIndexed);
    for (int AY = 0; AY < AShown.Height; ++AY)
      for (int AX = 0; AX < AShown.Width; ++AX) {
        // The original supplies the index and the table the colour expected in the version 3 copy:
        // index 9 must show as 255, 0, 0.
        const QRgb AC = ASystem[AIndexed->ScanLine(AY)[AX] & 15];
        // ASSERT stops at the first wrong pixel instead of reporting up to 405 of them.
        ASSERT_EQ(AShown.At(AX, AY)[0], qRed(AC)) << AX << "," << AY;
        ASSERT_EQ(AShown.At(AX, AY)[1], qGreen(AC));
        ASSERT_EQ(AShown.At(AX, AY)[2], qBlue(AC));
      }
  }
  // A 256-colour file without its closing palette and with palette type 1
  // keeps the bitmap's own colours.
  {
    std::string ABare = ReadFileBytes(AFiles[1]);
    // The closing palette is a mark byte and 256 entries of three bytes: 1 + 768 = 769.
    ABare.resize(ABare.size() - 769);
    // The palette type is a 16-bit number, low byte first.
    ABare[68] = 1, ABare[69] = 0;
    const fs::path ABareFile = TestFolder() / "bare.pcx";
    WriteFileBytes(ABareFile, ABare);
    TLoaded ABareLoaded;
    ABareLoaded.Picture.LoadFromFile(ABareFile.string());
    ASSERT_TRUE(ABareLoaded.Bitmap());
    EXPECT_EQ(ABareLoaded.Bitmap()->Width(), 27);
    TBitmap ADefault;
    // A fresh eight-bit bitmap supplies the expected colours, so the test need not spell out the
    // table.
    ADefault.SetPixelFormat(pf8bit);
    ADefault.SetSize(1, 1);
    EXPECT_EQ(ABareLoaded.Bitmap()->ColorTable(), ADefault.ColorTable());
  }
  // A header whose window does not fit is refused.
  std::string ABad = ReadFileBytes(AFiles[0]);
  // The left edge becomes 5 and the right edge 0, a width of 0 - 5 + 1 = -4.
  ABad[8] = 0, ABad[9] = 0, ABad[4] = 5;
  const fs::path ABadFile = TestFolder() / "bad.pcx";
  WriteFileBytes(ABadFile, ABad);
  EXPECT_THROW(LoadThroughPicture(ABadFile), EInvalidGraphic);
}

// Without compression ImageMagick writes the plain text forms, P1 to P3, otherwise the binary
// ones, P4 to P6. The depths of 4 and 16 bits bring in sample maxima other than 255, which the
// reader has to scale.
TEST(PortableMaps, EveryMagicAndMaximum) {
  VINDRAL_REQUIRE_TOOL("convert");
  TKitScope AKit;
  struct {
    const char* Name;
    std::vector<std::string> Args;
  } ACases[] = {
      {"p1.pbm", {"-monochrome", "-compress", "none"}},
      {"p4.pbm", {"-monochrome"}},
      {"p2.pgm", {"-colorspace", "Gray", "-compress", "none"}},
      {"p5.pgm", {"-colorspace", "Gray"}},
      {"p3.ppm", {"-compress", "none"}},
      {"p6.ppm", {}},
      {"p5-16.pgm", {"-colorspace", "Gray", "-depth", "16"}},
      {"p6-16.ppm", {"-depth", "16"}},
      {"p2-16.pgm", {"-colorspace", "Gray", "-depth", "16", "-compress", "none"}},
      {"p6-4.ppm", {"-depth", "4"}},
  };
  for (const auto& AC : ACases) {
    SCOPED_TRACE(AC.Name);
    const fs::path AFile = Source(AC.Name, AC.Args);
    // Sixteen-bit samples scaled to eight bits may round the other way.
    const bool AWide = std::string(AC.Name).find("-16") != std::string::npos;
    EXPECT_LE(PeakDifference(LoadThroughPicture(AFile), DecodeWithImageMagick(AFile)), AWide ? 1 : 0);
    // Needed beside the upper bound, which the -1 for unequal sizes would satisfy.
    EXPECT_GE(PeakDifference(LoadThroughPicture(AFile), DecodeWithImageMagick(AFile)), 0);
  }
  // netpbm writes plain bitmaps' digits without spaces.
  if (!ToolPath("pnmtopnm").empty()) {
    // A machine without pnmtopnm skips this block and still runs the rest of the test.
    const fs::path APlain = TestFolder() / "netpbm-p1.pbm";
    WriteFileBytes(APlain, RunTool({"pnmtopnm", "-plain"}, ReadFileBytes(Source("p4.pbm", {"-monochrome"}))).Output);
    EXPECT_EQ(PeakDifference(LoadThroughPicture(APlain), DecodeWithImageMagick(APlain)), 0);
  }
  const fs::path AShort = TestFolder() / "short.ppm";
  // Three bytes where 4 × 4 × 3 = 48 are due.
  WriteFileBytes(AShort, "P6\n4 4\n255\nabc");
  EXPECT_THROW(LoadThroughPicture(AShort), EInvalidGraphic);
  const fs::path ANot = TestFolder() / "not.ppm";
  WriteFileBytes(ANot, "Q6\n4 4\n255\nabcdefghijk");
  try {
    LoadThroughPicture(ANot);
    // Reached when the load does not throw; without it, a file accepted by mistake would pass
    // unnoticed.
    FAIL();
  } catch (const EInvalidGraphic& AE) {
    EXPECT_STREQ(AE.what(),
                 "Bild konnte nicht geladen werden. Ungültiges oder unerwartetes PBM, PGM or PPM Bildformat.");
  }
}

}  // namespace
}  // namespace vindral

// TIFF files from ImageMagick and tiffcp, in every compression the reader
// knows, and DOS EPS files around them, against ImageMagick's decodes.

#include <gtest/gtest.h>

#include <array>

#include "SecondaryTestSupport.h"
#include "imaging/secondary/TIFFGraphic.h"

namespace vindral {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Turns a refused load into its message, so the tests can tell one refusal from another. A load
// that succeeds gives an empty string, which matches none of the expected texts, and an exception
// of another type passes through and fails the calling test.
std::string LoadError(const fs::path& File) {
  try {
    TPicture APicture;
    APicture.LoadFromFile(File.string());
  } catch (const EInvalidGraphic& AE) {
    return AE.what();
  }
  return "";
}

// Each source is written once without compression, then tiffcp rewrites it for every allowed
// pairing of compression and byte order. The same rewritten file is decoded by our reader and by
// ImageMagick, so a loss in tiffcp itself, as with JPEG, affects both sides alike.
TEST(TIFF, EveryCompressionMatchesImageMagick) {
  VINDRAL_REQUIRE_TOOL("convert");
  VINDRAL_REQUIRE_TOOL("tiffcp");
  TKitScope AKit;
  const fs::path ADir = TestFolder();
  // Name is the file's stem and also the key that the skips below compare against, so renaming a
  // source changes which compressions it gets.
  struct TSource {
    const char* Name;
    std::vector<std::string> Convert;
  } ASources[] = {
      {"rgb", {"rose:", "-resize", "37x23!", "-type", "TrueColor"}},
      {"rgb16", {"rose:", "-resize", "31x9!", "-type", "TrueColor", "-depth", "16"}},
      {"gray", {"rose:", "-resize", "29x17!", "-colorspace", "Gray", "-type", "Grayscale"}},
      {"palette", {"rose:", "-resize", "33x19!", "-colors", "200", "-type", "Palette"}},
      {"palette4", {"rose:", "-resize", "21x7!", "-colors", "12", "-type", "Palette", "-depth", "4"}},
      {"bilevel", {"rose:", "-resize", "45x13!", "-monochrome", "-type", "Bilevel", "-depth", "1"}},
      {"rgba", {"rose:", "-resize", "19x11!", "-alpha", "on", "-channel", "A", "-fx", "i/w", "+channel"}},
      {"grayalpha",
       {"rose:", "-resize", "17x9!", "-colorspace", "Gray", "-alpha", "on", "-channel", "A", "-fx", "j/h", "+channel",
        "-type", "GrayscaleAlpha"}},
      {"cmyk", {"rose:", "-resize", "25x7!", "-colorspace", "CMYK"}},
  };
  // These are tiffcp's own -c arguments; lzw:2 is LZW with horizontal differencing of neighbouring
  // samples.
  const std::vector<std::string> ACompressions = {"none", "packbits", "lzw", "zip", "lzw:2", "g3", "jpeg"};
  for (const TSource& AS : ASources) {
    const fs::path ASource = ADir / (std::string(AS.Name) + ".tif");
    std::vector<std::string> AArgs = {"convert"};
    AArgs.insert(AArgs.end(), AS.Convert.begin(), AS.Convert.end());
    AArgs.insert(AArgs.end(), {"-compress", "none", ASource.string()});
    RunTool(AArgs);
    for (const std::string& AC : ACompressions) {
      const bool ABilevel = std::string(AS.Name) == "bilevel";
      // Group 3 codes runs of black and white, so it needs one-bit samples. With the two skips
      // below, bilevel is left with none, packbits, lzw, zip and g3, which makes ten files over
      // both byte orders.
      if (AC == "g3" && !ABilevel) continue;
      // libtiff predicts 8-, 16- and 32-bit samples only.
      if (AC == "lzw:2" && (ABilevel || std::string(AS.Name) == "palette4")) continue;
      // JPEG is tried with eight-bit colour and gray alone, and gets a tolerance below because the
      // two decoders may round differently.
      if (AC == "jpeg" && std::string(AS.Name) != "rgb" && std::string(AS.Name) != "gray") continue;
      for (bool ABigEndian : {false, true}) {
        const std::string ATag = std::string(AS.Name) + "-" + AC + (ABigEndian ? "-mm" : "");
        SCOPED_TRACE(ATag);
        const fs::path AFile = ADir / (ATag + ".tif");
        // JPEG strips hold whole blocks of 16 rows.
        std::vector<std::string> ACopy = {"tiffcp", "-c", AC, "-r", AC == "jpeg" ? "16" : "4"};
        // Big-endian output makes the reader swap the directory's numbers and, for rgb16, the
        // samples too.
        if (ABigEndian) ACopy.push_back("-B");
        ACopy.insert(ACopy.end(), {ASource.string(), AFile.string()});
        // Four rows a strip rarely divide the height, so the last strip is usually short: the 23
        // rows of rgb give five full strips and one of three rows.
        RunTool(ACopy);
        const RGBAImage AOurs = LoadThroughPicture(AFile);
        // ImageMagick hands CMYK pictures out as inks unless asked for colours.
        const RGBAImage ATheirs =
            std::string(AS.Name) == "cmyk"
                ? DecodePNM(RunTool({"convert", AFile.string(), "-colorspace", "sRGB", "-depth", "8", "pam:-"}).Output)
                : DecodeWithImageMagick(AFile);
        // Compared at eight bits: compare -metric AE would count the
        // differences of 16-bit samples and colour maps at their own depth.
        EXPECT_LE(PeakDifference(AOurs, ATheirs), AC == "jpeg" ? 8 : 0);
        // Catches the -1 that PeakDifference returns for unequal sizes, which the upper bound
        // accepts.
        EXPECT_GE(PeakDifference(AOurs, ATheirs), 0);
      }
    }
  }
}

// Each file is checked by its message and not just by the failure: Group 4 must be reported as an
// unsupported compression, the other files as an unexpected format.
TEST(TIFF, RefusesGroup4TilesAndOtherData) {
  VINDRAL_REQUIRE_TOOL("convert");
  VINDRAL_REQUIRE_TOOL("tiffcp");
  TKitScope AKit;
  const fs::path ADir = TestFolder();
  RunTool({"convert", "rose:", "-monochrome", "-type", "Bilevel", "-depth", "1", "-compress", "none",
           (ADir / "bw.tif").string()});
  // Group 4 takes bilevel pictures, hence the one-bit source made above.
  RunTool({"tiffcp", "-c", "g4", (ADir / "bw.tif").string(), (ADir / "g4.tif").string()});
  EXPECT_EQ(LoadError(ADir / "g4.tif"),
            "Bild konnte nicht geladen werden. Das Kompressionsformat ist nicht unterstützt für TIF/TIFF Dateien.");
  RunTool({"convert", "rose:", "-compress", "none", (ADir / "c.tif").string()});
  // TIFF wants tile sides in multiples of 16, so this is the smallest tile allowed.
  RunTool({"tiffcp", "-t", "-w", "16", "-l", "16", (ADir / "c.tif").string(), (ADir / "tiled.tif").string()});
  EXPECT_EQ(LoadError(ADir / "tiled.tif"),
            "Bild konnte nicht geladen werden. Ungültiges oder unerwartetes TIF/TIFF Bildformat.");
  // Stores each channel in a plane of its own instead of interleaving the samples.
  RunTool({"tiffcp", "-p", "separate", (ADir / "c.tif").string(), (ADir / "planar.tif").string()});
  EXPECT_EQ(LoadError(ADir / "planar.tif"),
            "Bild konnte nicht geladen werden. Ungültiges oder unerwartetes TIF/TIFF Bildformat.");
  // An uncompressed picture larger than the whole file is refused before
  // its bitmap is made.
  {
    TByteWriter W;
    // The explicit length keeps the zero byte, at which a plain literal would end. The 8 places
    // the directory straight after this header.
    W.Bytes(std::string("II*\0", 4)), W.LE32(8);
    // Each entry is tag, type and value. The strip starts at 8 + 2 + 9 * 12 + 4 = 122, so the file
    // has 186 bytes, while 30000 × 30000 gray pixels would need 900 million.
    const std::vector<std::array<uint32_t, 3>> AEntries = {
        {256, 4, 30000}, {257, 4, 30000}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1}, {273, 4, 8 + 2 + 9 * 12 + 4},
        {277, 3, 1},     {278, 4, 30000}, {279, 4, 64}};
    W.LE16(AEntries.size());
    // The count is 1 for each entry. In little-endian order a 16-bit value written as 32 bits
    // lands in the first half of the value field, where TIFF expects it, so one write serves both
    // types.
    for (const auto& AE : AEntries) W.LE16(AE[0]), W.LE16(AE[1]), W.LE32(1), W.LE32(AE[2]);
    // A next-directory offset of zero ends the chain.
    W.LE32(0);
    W.Zeros(64);
    WriteFileBytes(ADir / "huge.tif", W.Data);
    EXPECT_EQ(LoadError(ADir / "huge.tif"),
              "Bild konnte nicht geladen werden. Ungültiges oder unerwartetes TIF/TIFF Bildformat.");
  }
  WriteFileBytes(ADir / "junk.tif", "II*\0junk that is no directory at all");
  EXPECT_EQ(LoadError(ADir / "junk.tif"),
            "Bild konnte nicht geladen werden. Ungültiges oder unerwartetes TIF/TIFF Bildformat.");
}

// Pixels whose samples do not fill the rows the reader measures: each
// was read past its strip (or on an empty one) before it was refused.
TEST(TIFF, RefusesSampleCountsTheRowsCannotHold) {
  TKitScope AKit;
  const fs::path ADir = TestFolder();
  struct TCase {
    const char* Name;
    uint32_t Samples, Bits, Photometric, Compression;
  } ACases[] = {
      {"no-samples", 0, 8, 1, 1},          // rows of no bytes at all
      {"forty-samples", 40, 8, 2, 32773},  // 320 bits a pixel, measured as 255
  };
  const int W = 13, H = 9;
  for (const TCase& AC : ACases) {
    SCOPED_TRACE(AC.Name);
    // PackBits literal runs of the stored bytes; uncompressed rows as they are.
    const size_t ARaw = size_t(W) * H * 40;
    std::string AData;
    for (size_t AI = 0; AI < ARaw; AI += 128) {
      const size_t AN = std::min<size_t>(128, ARaw - AI);
      // PackBits announces a literal run of n bytes with n - 1. The 4680 bytes make 36 runs of
      // 128, each led by 127, and a last run of 72 led by 71.
      if (AC.Compression != 1) AData.push_back(static_cast<char>(AN - 1));
      for (size_t AK = 0; AK < AN; ++AK) AData.push_back(static_cast<char>((AI + AK) * 7));
    }
    TByteWriter Wr;
    Wr.Bytes(std::string("II*\0", 4)), Wr.LE32(8);
    // Tags must stay in ascending order, as TIFF requires. The zero of tag 273 is a placeholder,
    // filled in when the entries are written, since the strip's offset depends on how many entries
    // there are.
    const std::vector<std::array<uint32_t, 3>> AEntries = {{256, 3, W},
                                                           {257, 3, H},
                                                           {258, 3, AC.Bits},
                                                           {259, 3, AC.Compression},
                                                           {262, 3, AC.Photometric},
                                                           {273, 4, 0},
                                                           {277, 3, AC.Samples},
                                                           {278, 3, H},
                                                           {279, 4, uint32_t(AData.size())},
                                                           {317, 3, 2}};
    // Ten entries put the strip at 8 + 2 + 120 + 4 = 134; adding or removing an entry moves it
    // without further edits.
    const uint32_t AOffset = 8 + 2 + uint32_t(AEntries.size()) * 12 + 4;
    Wr.LE16(AEntries.size());
    for (const auto& AE : AEntries) Wr.LE16(AE[0]), Wr.LE16(AE[1]), Wr.LE32(1), Wr.LE32(AE[0] == 273 ? AOffset : AE[2]);
    Wr.LE32(0);
    Wr.Bytes(AData);
    const fs::path AFile = ADir / (std::string(AC.Name) + ".tif");
    WriteFileBytes(AFile, Wr.Data);
    EXPECT_EQ(LoadError(AFile), "Bild konnte nicht geladen werden. Ungültiges oder unerwartetes TIF/TIFF Bildformat.");
  }
}

// The density is 100 pixels per centimetre and the reader reports pixels per inch, so 100 × 2.54 =
// 254 is expected. tiffcp rewrites the file big-endian, which swaps both halves of the resolution
// fraction.
TEST(TIFF, ResolutionInCentimetresAndBigEndianPairs) {
  VINDRAL_REQUIRE_TOOL("convert");
  const fs::path ALittle = TestFolder() / "cm-ii.tif", AFile = TestFolder() / "cm.tif";
  RunTool(
      {"convert", "rose:", "-units", "PixelsPerCentimeter", "-density", "100", "-compress", "none", ALittle.string()});
  RunTool({"tiffcp", "-B", ALittle.string(), AFile.string()});
  TTIFFGraphic AG;
  TFileStream AStream(AFile.string(), fmOpenRead);
  // Fatal on failure, because the checks below read what this call puts into Properties.
  ASSERT_TRUE(AG.ReadProperties(AStream, 0));
  EXPECT_NEAR(AG.Properties.ResolutionX, 254, 0.01);
  EXPECT_TRUE(AG.Properties.Flags & ifBigEndian);
}

// A DOS EPS file: its 30-byte header, a line of PostScript and the TIFF.
std::string MakeEPS(const std::string& Tiff) {
  const std::string APostScript = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n";
  TByteWriter W;
  // Written low byte first, this gives C5 D0 D3 C6, the mark of a DOS EPS file.
  W.LE32(0xC6D3D0C5);
  W.LE32(30), W.LE32(APostScript.size());
  // Offset and length of the metafile section, which is absent.
  W.LE32(0), W.LE32(0);
  // The preview follows the PostScript directly. An empty Tiff gives a length of zero, which is
  // how the test below builds a file without a preview.
  W.LE32(30 + APostScript.size()), W.LE32(Tiff.size());
  // FFFF stands for no checksum. With it the header comes to 4 + 6 × 4 + 2 = 30 bytes, the offset
  // given above for the PostScript.
  W.LE16(0xFFFF);
  W.Bytes(APostScript);
  W.Bytes(Tiff);
  return W.Data;
}

TEST(EPS, ReadsTheTIFFPreview) {
  VINDRAL_REQUIRE_TOOL("convert");
  TKitScope AKit;
  const fs::path ATiff = TestFolder() / "preview.tif";
  RunTool({"convert", "rose:", "-compress", "lzw", ATiff.string()});
  const fs::path AEps = TestFolder() / "preview.eps";
  WriteFileBytes(AEps, MakeEPS(ReadFileBytes(ATiff)));
  TBytesStream AProbe(ReadFileBytes(AEps));
  EXPECT_TRUE(TEPSGraphic::IsFormatStream(AProbe));
  const RGBAImage AOurs = LoadThroughPicture(AEps);
  // Compared with the TIFF that went in, not with the EPS, so ImageMagick does not have to render
  // the PostScript.
  EXPECT_EQ(CompareWithImageMagick(ATiff, AOurs, true), 0);
  // Without a preview the probe says no, and the loader refuses it.
  TBytesStream ANoPreview(MakeEPS(""));
  EXPECT_FALSE(TEPSGraphic::IsFormatStream(ANoPreview));
  TEPSGraphic AG;
  EXPECT_THROW(AG.LoadFromStream(ANoPreview), EInvalidGraphic);
}

}  // namespace
}  // namespace vindral

// Files made by libtiff's tiffcp and by ImageMagick, in every compression and
// layout the reader knows, decode to the pixels ImageMagick decodes.
#include "imaging/formats/tests/TIFFTestSupport.h"

using namespace vindral;
using namespace tifftest;

namespace {

struct TSource {
  const char* Name;
  std::vector<std::string> Args;  // ImageMagick options applied to the crop of "rose:"
  bool Bilevel, Alpha, Deep, Palette;
  bool OneSample = false;
};

const TSource Sources[] = {
    {"rgb", {}, false, false, false, false},
    {"gray", {"-colorspace", "Gray"}, false, false, false, false, true},
    {"bilevel", {"-colorspace", "Gray", "-threshold", "50%", "-depth", "1"}, true, false, false, false, true},
    {"bilevel-white-is-zero",
     {"-colorspace", "Gray", "-threshold", "50%", "-depth", "1", "-define", "tiff:photometric=min-is-white"},
     true,
     false,
     false,
     false,
     true},
    {"palette", {"-colors", "13", "-type", "Palette"}, false, false, false, true, true},
    {"cmyk", {"-colorspace", "CMYK"}, false, false, false, false},
    {"rgba", {"-alpha", "set", "-channel", "A", "-fx", "(i+j)/(w+h)", "+channel"}, false, true, false, false},
    {"rgb16", {"-depth", "16", "-evaluate", "multiply", "0.93"}, false, false, true, false},
    {"gray16",
     {"-colorspace", "Gray", "-depth", "16", "-evaluate", "multiply", "0.93"},
     false,
     false,
     true,
     false,
     true},
};

// Sample layouts checked in ImageMagick's own files only.
const TSource MoreSources[] = {
    {"graya",
     {"-colorspace", "Gray", "-alpha", "set", "-channel", "A", "-fx", "(i+j)/(w+h)", "+channel"},
     false,
     true,
     false,
     false},
    {"cmyka",
     {"-colorspace", "CMYK", "-alpha", "set", "-channel", "A", "-fx", "(i+j)/(w+h)", "+channel"},
     false,
     true,
     false,
     false},
    {"cmyk16", {"-colorspace", "CMYK", "-depth", "16"}, false, false, true, false},
    {"gray4", {"-colorspace", "Gray", "-depth", "4"}, false, false, false, false, true},
    {"palette4", {"-colors", "9", "-type", "Palette", "-depth", "4"}, false, false, false, true, true},
    {"lab", {"-colorspace", "Lab"}, false, false, false, false},
};

struct TLayout {
  const char* Name;
  std::vector<std::string> Tiffcp;
  bool Fax = false;    // bilevel only
  bool Lossy = false;  // JPEG: not for bilevel, palette, alpha or 16 bits
};

const TLayout Layouts[] = {
    {"none", {"-c", "none"}},
    {"lzw", {"-c", "lzw"}},
    {"lzw-predictor", {"-c", "lzw:2"}},
    {"deflate", {"-c", "zip"}},
    {"deflate-predictor", {"-c", "zip:2"}},
    {"packbits", {"-c", "packbits"}},
    {"strips-of-5", {"-c", "lzw", "-r", "5"}},
    {"tiles", {"-c", "lzw", "-t", "-w", "16", "-l", "16"}},
    {"planar", {"-c", "zip", "-p", "separate", "-r", "7"}},
    {"planar-tiles", {"-c", "none", "-p", "separate", "-t", "-w", "32", "-l", "16"}},
    {"big-endian", {"-c", "lzw:2", "-B"}},
    {"big-endian-tiles", {"-c", "zip:2", "-B", "-t", "-w", "16", "-l", "32"}},
    {"jpeg", {"-c", "jpeg", "-r", "16"}, false, true},
    {"jpeg-rgb", {"-c", "jpeg:r", "-r", "16"}, false, true},
    {"jpeg-tiles", {"-c", "jpeg", "-t", "-w", "32", "-l", "32"}, false, true},
    {"planar-jpeg", {"-c", "jpeg:r", "-p", "separate", "-r", "16"}, false, true},
    {"planar-jpeg-tiles", {"-c", "jpeg:r", "-p", "separate", "-t", "-w", "32", "-l", "16"}, false, true},
    {"g3", {"-c", "g3"}, true},
    {"g3-2d", {"-c", "g3:2d"}, true},
    {"g3-lsb", {"-c", "g3:2d", "-f", "lsb2msb"}, true},
    {"g3-fill", {"-c", "g3:fill"}, true},
    {"g4", {"-c", "g4"}, true},
    {"g4-strips", {"-c", "g4", "-r", "9"}, true},
};

std::string MakeBase(const TSource& S, const std::string& Extra = "") {
  std::string AFile = Path(std::string("base-") + S.Name + Extra + ".tif");
  std::vector<std::string> AArgv = {"convert", "rose:", "-crop", "61x43+3+2", "+repage"};
  AArgv.insert(AArgv.end(), S.Args.begin(), S.Args.end());
  if (!Extra.empty()) AArgv.insert(AArgv.end(), {"-flop"});
  AArgv.insert(AArgv.end(), {"-compress", "none", AFile});
  RunTool(AArgv);
  return AFile;
}

void ExpectSamePixels(const std::string& File, int Index, bool Lossy, bool Alpha, int Tolerance = 0) {
  TDecoded AOurs = ReadOurs(File, Index, true);
  ASSERT_FALSE(AOurs.Aborted);
  TSamples AS = PlainSamples(*AOurs.Bitmap);
  std::vector<uint8_t> ATheirs = MagickSamples(File, Index, AS.Map, AS.Depth);
  int Diff = MaxDifference(AS.Bytes, ATheirs, AS.Depth);
  ASSERT_GE(Diff, 0) << "sizes differ: " << AS.Bytes.size() << " vs " << ATheirs.size();
  // The JPEG decoders may upsample chroma their own way.
  EXPECT_LE(Diff, Lossy ? 40 : std::max(Tolerance, Alpha ? 1 : 0)) << AS.Map << " " << AS.Depth;
  if (Alpha) {
    ASSERT_TRUE(AOurs.Mask);
    // 16-bit alpha is cut to its high byte; ImageMagick rounds.
    EXPECT_LE(MaxDifference(MaskBytes(*AOurs.Mask), MagickAlpha(File, Index)), Tolerance);
  }
}

}  // namespace

TEST(TIFFReaderMatrix, DecodesLibtiffFilesLikeImageMagick) {
  VINDRAL_REQUIRE_TOOL("tiffcp");
  VINDRAL_REQUIRE_TOOL("convert");
  for (const TSource& ASrc : Sources) {
    std::string ABase = MakeBase(ASrc);
    for (const TLayout& ALayout : Layouts) {
      const std::string AName = ALayout.Name;
      const bool APredictor = AName.find("predictor") != std::string::npos || AName.rfind("big-endian", 0) == 0;
      const bool Planar = AName.rfind("planar", 0) == 0;
      if (ALayout.Fax && !ASrc.Bilevel) continue;
      if (ALayout.Lossy && (ASrc.Bilevel || ASrc.Palette || ASrc.Alpha || ASrc.Deep)) continue;
      // What tiffcp itself cannot write: predictors below 8 bits, separate
      // planes of one sample or of 16 bits, CMYK JPEG tiles ImageMagick reads.
      if (APredictor && (ASrc.Bilevel || ASrc.Palette)) continue;
      if (Planar && (ASrc.OneSample || ASrc.Deep)) continue;
      if ((AName == "jpeg-tiles" || AName == "planar-jpeg-tiles") && std::string(ASrc.Name) == "cmyk") continue;
      SCOPED_TRACE(std::string(ASrc.Name) + " / " + ALayout.Name);
      std::string AOut = Path(std::string(ASrc.Name) + "-" + ALayout.Name + ".tif");
      std::vector<std::string> AArgv = {"tiffcp"};
      AArgv.insert(AArgv.end(), ALayout.Tiffcp.begin(), ALayout.Tiffcp.end());
      AArgv.insert(AArgv.end(), {ABase, AOut});
      if (!RunTool(AArgv)) continue;
      ExpectSamePixels(AOut, 0, ALayout.Lossy, ASrc.Alpha);
    }
  }
}

TEST(TIFFReaderMatrix, DecodesImageMagickFiles) {
  VINDRAL_REQUIRE_TOOL("convert");
  struct Case {
    const char* Source;
    std::vector<std::string> Options;
    bool Lossy;
    // 16-bit CMYK becomes 8 bits as the high byte (ImageMagick rounds).
    // CIELab is shown as libtiff shows it (checked against tiff2rgba within
    // one level elsewhere); ImageMagick's own Lab model lies up to 26 levels
    // from libtiff's.
    int Tolerance = 0;
  } Cases[] = {
      {"rgb", {"-compress", "LZW"}, false},
      {"rgb", {"-compress", "Zip", "-define", "tiff:tile-geometry=16x16"}, false},
      {"rgb", {"-compress", "JPEG", "-quality", "90"}, true},
      {"gray", {"-compress", "RLE"}, false},
      {"bilevel", {"-compress", "Group4"}, false},
      {"bilevel", {"-compress", "Fax"}, false},
      {"cmyk", {"-compress", "LZW", "-interlace", "Plane"}, false},
      {"rgba", {"-compress", "Zip", "-define", "tiff:endian=msb"}, false},
      {"rgba", {"-compress", "None", "-define", "tiff:alpha=associated"}, false},
      {"rgb16", {"-compress", "LZW", "-define", "tiff:endian=msb"}, false},
      {"rgb16", {"-compress", "Zip", "-interlace", "Plane"}, false},
      {"gray16", {"-compress", "None", "-define", "tiff:endian=msb", "-define", "tiff:tile-geometry=32x32"}, false},
      {"graya", {"-compress", "LZW"}, false},
      {"cmyka", {"-compress", "Zip", "-define", "tiff:endian=msb"}, false},
      {"cmyk16", {"-compress", "LZW"}, false, 1},
      {"cmyk16", {"-compress", "None", "-define", "tiff:endian=msb"}, false, 1},
      {"gray4", {"-compress", "None"}, false},
      {"palette4", {"-compress", "LZW"}, false},
      {"lab", {"-compress", "None"}, false, 26},
      // An unspecified extra sample of RGB and gray is their alpha.
      {"rgba", {"-compress", "None", "-define", "tiff:alpha=unspecified"}, false},
      {"graya", {"-compress", "Zip", "-define", "tiff:alpha=unspecified"}, false},
      // 16-bit alpha, unassociated and associated (undone at 16 bits).
      {"graya", {"-compress", "LZW", "-depth", "16"}, false, 1},
      {"graya", {"-compress", "None", "-depth", "16", "-define", "tiff:alpha=associated"}, false, 1},
      {"rgba", {"-compress", "LZW", "-depth", "16", "-define", "tiff:alpha=associated"}, false, 1},
      {"cmyka", {"-compress", "None", "-define", "tiff:alpha=associated"}, false, 1},
      // The predictor on 16-bit words, separate planes and tiles.
      {"rgb16",
       {"-compress", "LZW", "-interlace", "Plane", "-define", "tiff:predictor=2", "-define", "tiff:endian=msb"},
       false},
      {"rgb16",
       {"-compress", "Zip", "-interlace", "Plane", "-define", "tiff:predictor=2", "-define",
        "tiff:tile-geometry=16x32"},
       false},
      {"gray16", {"-compress", "Zip", "-define", "tiff:predictor=2", "-define", "tiff:endian=msb"}, false},
      // Floating-point samples (32 and 16 bits) scaled from 0..1, and 16-bit CIELab.
      // (ImageMagick writes them with the floating-point predictor.)
      {"gray", {"-compress", "LZW", "-depth", "32", "-define", "quantum:format=floating-point"}, false, 1},
      {"rgb", {"-compress", "Zip", "-depth", "32", "-define", "quantum:format=floating-point"}, false, 1},
      {"rgb",
       {"-compress", "Zip", "-depth", "32", "-define", "quantum:format=floating-point", "-define", "tiff:endian=msb"},
       false,
       1},
      {"rgb", {"-compress", "LZW", "-depth", "16", "-define", "quantum:format=floating-point"}, false, 1},
      {"lab", {"-compress", "Zip", "-depth", "16"}, false, 26},
  };
  for (const Case& AC : Cases) {
    const TSource* ASrc = nullptr;
    for (const TSource& AS : Sources)
      if (std::string(AS.Name) == AC.Source) ASrc = &AS;
    for (const TSource& AS : MoreSources)
      if (std::string(AS.Name) == AC.Source) ASrc = &AS;
    std::string AOut = Path(std::string("im-") + AC.Source + std::to_string(&AC - Cases) + ".tif");
    std::vector<std::string> AArgv = {"convert", "rose:", "-crop", "61x43+3+2", "+repage"};
    AArgv.insert(AArgv.end(), ASrc->Args.begin(), ASrc->Args.end());
    AArgv.insert(AArgv.end(), AC.Options.begin(), AC.Options.end());
    AArgv.push_back(AOut);
    SCOPED_TRACE(AOut);
    if (!RunTool(AArgv)) continue;
    ExpectSamePixels(AOut, 0, AC.Lossy, ASrc->Alpha, AC.Tolerance);
  }
}

TEST(TIFFReaderMatrix, ReadsEveryPageOfAMultiPageFile) {
  VINDRAL_REQUIRE_TOOL("tiffcp");
  VINDRAL_REQUIRE_TOOL("convert");
  std::string AA = MakeBase(Sources[0]), AB = MakeBase(Sources[1]), AC = MakeBase(Sources[2], "-flopped");
  // Each page in its own layout: tiffcp keeps every input's compression.
  std::string A2 = Path("page-a.tif"), AB2 = Path("page-b.tif"), C2 = Path("page-c.tif");
  RunTool({"tiffcp", "-c", "packbits", "-t", "-w", "16", "-l", "16", AA, A2});
  RunTool({"tiffcp", "-c", "zip:2", "-r", "5", AB, AB2});
  RunTool({"tiffcp", "-c", "g4", AC, C2});
  std::string AOut = Path("pages.tif");
  RunTool({"tiffcp", A2, AB2, C2, AOut});
  for (int APage = 0; APage < 3; ++APage) {
    SCOPED_TRACE(APage);
    ExpectSamePixels(AOut, APage, false, false);
    TDecoded AD = ReadOurs(AOut, APage, false);
    EXPECT_EQ(AD.PageCount, 3);
  }
  TDecoded Beyond = ReadOurs(AOut, 5, false);
  EXPECT_TRUE(Beyond.Aborted);
  EXPECT_EQ(Beyond.PageCount, 3);
}

// Fax pages of every CCITT compression written by libtiff (through Pillow)
// with black as 0 and as 1 come out the right way round.
TEST(TIFFReaderMatrix, DecodesLibtiffFaxPagesOfBothPhotometrics) {
  VINDRAL_REQUIRE_TOOL("convert");
  VINDRAL_REQUIRE_TOOL("/usr/bin/python3");
  std::string ABase = MakeBase(Sources[2]);
  std::string AScript =
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
      "for c in ('tiff_ccitt', 'group3', 'group4'):\n"
      "    im.save(sys.argv[2] + c + '-black.tif', compression=c)\n"
      "    im.save(sys.argv[2] + c + '-white.tif', compression=c, tiffinfo={262: 0})\n";
  if (!RunTool({"/usr/bin/python3", "-c", AScript, ABase, Path("pil-")})) GTEST_SKIP() << "Pillow without libtiff";
  for (const char* AC : {"tiff_ccitt", "group3", "group4"})
    for (const char* APhotometric : {"-black", "-white"}) {
      std::string AFile = Path(std::string("pil-") + AC + APhotometric + ".tif");
      SCOPED_TRACE(AFile);
      ExpectSamePixels(AFile, 0, false, false);
    }
}

// An uncompressed page in one strip larger than the slice the reader takes
// at a time, its last slice partial.
TEST(TIFFReaderMatrix, ReadsALargeUncompressedStripSliceBySlice) {
  VINDRAL_REQUIRE_TOOL("tiffcp");
  VINDRAL_REQUIRE_TOOL("convert");
  std::string ABase = Path("large-base.tif"), AOut = Path("large.tif");
  RunTool({"convert", "rose:", "-resize", "701x613!", "-compress", "none", ABase});
  RunTool({"tiffcp", "-c", "none", "-r", "100000", ABase, AOut});
  ExpectSamePixels(AOut, 0, false, false);
}

// JPEG pages with an alpha sample (a fourth or second JPEG component): the
// colours and the alpha as the source had them, within JPEG's loss.
// ImageMagick premultiplies such RGBA pages, so the source is the reference.
TEST(TIFFReaderMatrix, ReadsJPEGPagesWithAlpha) {
  VINDRAL_REQUIRE_TOOL("tiffcp");
  VINDRAL_REQUIRE_TOOL("convert");
  for (const TSource& ASrc : {Sources[6], MoreSources[0]}) {
    SCOPED_TRACE(ASrc.Name);
    std::string ABase = MakeBase(ASrc);
    for (const std::vector<std::string>& ALayout :
         {std::vector<std::string>{"-c", "jpeg:r", "-r", "16"}, {"-c", "jpeg:r", "-t", "-w", "16", "-l", "16"}}) {
      std::string AOut = Path(std::string("alpha-jpeg-") + ASrc.Name + ALayout[2] + ".tif");
      std::vector<std::string> AArgv = {"tiffcp"};
      AArgv.insert(AArgv.end(), ALayout.begin(), ALayout.end());
      AArgv.insert(AArgv.end(), {ABase, AOut});
      if (!RunTool(AArgv)) continue;
      TDecoded AOurs = ReadOurs(AOut, 0, false);
      ASSERT_FALSE(AOurs.Aborted);
      ASSERT_TRUE(AOurs.Mask);
      TSamples AS = PlainSamples(*AOurs.Bitmap);
      EXPECT_LE(MaxDifference(AS.Bytes, MagickSamples(ABase, 0, AS.Map, AS.Depth)), 40);
      EXPECT_LE(MaxDifference(MaskBytes(*AOurs.Mask), MagickAlpha(ABase, 0)), 20);
    }
  }
}

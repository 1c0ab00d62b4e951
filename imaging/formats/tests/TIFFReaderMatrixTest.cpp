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
  std::string file = Path(std::string("base-") + S.Name + Extra + ".tif");
  std::vector<std::string> argv = {"convert", "rose:", "-crop", "61x43+3+2", "+repage"};
  argv.insert(argv.end(), S.Args.begin(), S.Args.end());
  if (!Extra.empty()) argv.insert(argv.end(), {"-flop"});
  argv.insert(argv.end(), {"-compress", "none", file});
  RunTool(argv);
  return file;
}

void ExpectSamePixels(const std::string& File, int Index, bool Lossy, bool Alpha, int Tolerance = 0) {
  TDecoded ours = ReadOurs(File, Index, true);
  ASSERT_FALSE(ours.Aborted);
  TSamples s = PlainSamples(*ours.Bitmap);
  std::vector<uint8_t> theirs = MagickSamples(File, Index, s.Map, s.Depth);
  int diff = MaxDifference(s.Bytes, theirs, s.Depth);
  ASSERT_GE(diff, 0) << "sizes differ: " << s.Bytes.size() << " vs " << theirs.size();
  // The JPEG decoders may upsample chroma their own way.
  EXPECT_LE(diff, Lossy ? 40 : std::max(Tolerance, Alpha ? 1 : 0)) << s.Map << " " << s.Depth;
  if (Alpha) {
    ASSERT_TRUE(ours.Mask);
    // 16-bit alpha is cut to its high byte; ImageMagick rounds.
    EXPECT_LE(MaxDifference(MaskBytes(*ours.Mask), MagickAlpha(File, Index)), Tolerance);
  }
}

}  // namespace

TEST(TIFFReaderMatrix, DecodesLibtiffFilesLikeImageMagick) {
  VINDRAL_REQUIRE_TOOL("tiffcp");
  VINDRAL_REQUIRE_TOOL("convert");
  for (const TSource& src : Sources) {
    std::string base = MakeBase(src);
    for (const TLayout& layout : Layouts) {
      const std::string name = layout.Name;
      const bool predictor = name.find("predictor") != std::string::npos || name.rfind("big-endian", 0) == 0;
      const bool planar = name.rfind("planar", 0) == 0;
      if (layout.Fax && !src.Bilevel) continue;
      if (layout.Lossy && (src.Bilevel || src.Palette || src.Alpha || src.Deep)) continue;
      // What tiffcp itself cannot write: predictors below 8 bits, separate
      // planes of one sample or of 16 bits, CMYK JPEG tiles ImageMagick reads.
      if (predictor && (src.Bilevel || src.Palette)) continue;
      if (planar && (src.OneSample || src.Deep)) continue;
      if ((name == "jpeg-tiles" || name == "planar-jpeg-tiles") && std::string(src.Name) == "cmyk") continue;
      SCOPED_TRACE(std::string(src.Name) + " / " + layout.Name);
      std::string out = Path(std::string(src.Name) + "-" + layout.Name + ".tif");
      std::vector<std::string> argv = {"tiffcp"};
      argv.insert(argv.end(), layout.Tiffcp.begin(), layout.Tiffcp.end());
      argv.insert(argv.end(), {base, out});
      if (!RunTool(argv)) continue;
      ExpectSamePixels(out, 0, layout.Lossy, src.Alpha);
    }
  }
}

TEST(TIFFReaderMatrix, DecodesImageMagickFiles) {
  VINDRAL_REQUIRE_TOOL("convert");
  struct Case {
    const char* Source;
    std::vector<std::string> Options;
    bool Lossy;
    // 16-bit CMYK becomes 8 bits as the high byte (ImageMagick rounds);
    // ImageMagick's Lab to RGB rounds its own way.
    int Tolerance = 0;
  } cases[] = {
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
      {"lab", {"-compress", "None"}, false, 2},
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
  };
  for (const Case& c : cases) {
    const TSource* src = nullptr;
    for (const TSource& s : Sources)
      if (std::string(s.Name) == c.Source) src = &s;
    for (const TSource& s : MoreSources)
      if (std::string(s.Name) == c.Source) src = &s;
    std::string out = Path(std::string("im-") + c.Source + std::to_string(&c - cases) + ".tif");
    std::vector<std::string> argv = {"convert", "rose:", "-crop", "61x43+3+2", "+repage"};
    argv.insert(argv.end(), src->Args.begin(), src->Args.end());
    argv.insert(argv.end(), c.Options.begin(), c.Options.end());
    argv.push_back(out);
    SCOPED_TRACE(out);
    if (!RunTool(argv)) continue;
    ExpectSamePixels(out, 0, c.Lossy, src->Alpha, c.Tolerance);
  }
}

TEST(TIFFReaderMatrix, ReadsEveryPageOfAMultiPageFile) {
  VINDRAL_REQUIRE_TOOL("tiffcp");
  VINDRAL_REQUIRE_TOOL("convert");
  std::string a = MakeBase(Sources[0]), b = MakeBase(Sources[1]), c = MakeBase(Sources[2], "-flopped");
  // Each page in its own layout: tiffcp keeps every input's compression.
  std::string a2 = Path("page-a.tif"), b2 = Path("page-b.tif"), c2 = Path("page-c.tif");
  RunTool({"tiffcp", "-c", "packbits", "-t", "-w", "16", "-l", "16", a, a2});
  RunTool({"tiffcp", "-c", "zip:2", "-r", "5", b, b2});
  RunTool({"tiffcp", "-c", "g4", c, c2});
  std::string out = Path("pages.tif");
  RunTool({"tiffcp", a2, b2, c2, out});
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE(page);
    ExpectSamePixels(out, page, false, false);
    TDecoded d = ReadOurs(out, page, false);
    EXPECT_EQ(d.PageCount, 3);
  }
  TDecoded beyond = ReadOurs(out, 5, false);
  EXPECT_TRUE(beyond.Aborted);
  EXPECT_EQ(beyond.PageCount, 3);
}

// Fax pages of every CCITT compression written by libtiff (through Pillow)
// with black as 0 and as 1 come out the right way round.
TEST(TIFFReaderMatrix, DecodesLibtiffFaxPagesOfBothPhotometrics) {
  VINDRAL_REQUIRE_TOOL("convert");
  VINDRAL_REQUIRE_TOOL("/usr/bin/python3");
  std::string base = MakeBase(Sources[2]);
  std::string script =
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
      "for c in ('tiff_ccitt', 'group3', 'group4'):\n"
      "    im.save(sys.argv[2] + c + '-black.tif', compression=c)\n"
      "    im.save(sys.argv[2] + c + '-white.tif', compression=c, tiffinfo={262: 0})\n";
  if (!RunTool({"/usr/bin/python3", "-c", script, base, Path("pil-")})) GTEST_SKIP() << "Pillow without libtiff";
  for (const char* c : {"tiff_ccitt", "group3", "group4"})
    for (const char* photometric : {"-black", "-white"}) {
      std::string file = Path(std::string("pil-") + c + photometric + ".tif");
      SCOPED_TRACE(file);
      ExpectSamePixels(file, 0, false, false);
    }
}

// An uncompressed page in one strip larger than the slice the reader takes
// at a time, its last slice partial.
TEST(TIFFReaderMatrix, ReadsALargeUncompressedStripSliceBySlice) {
  VINDRAL_REQUIRE_TOOL("tiffcp");
  VINDRAL_REQUIRE_TOOL("convert");
  std::string base = Path("large-base.tif"), out = Path("large.tif");
  RunTool({"convert", "rose:", "-resize", "701x613!", "-compress", "none", base});
  RunTool({"tiffcp", "-c", "none", "-r", "100000", base, out});
  ExpectSamePixels(out, 0, false, false);
}

// JPEG pages with an alpha sample (a fourth or second JPEG component): the
// colours and the alpha as the source had them, within JPEG's loss.
// ImageMagick premultiplies such RGBA pages, so the source is the reference.
TEST(TIFFReaderMatrix, ReadsJPEGPagesWithAlpha) {
  VINDRAL_REQUIRE_TOOL("tiffcp");
  VINDRAL_REQUIRE_TOOL("convert");
  for (const TSource& src : {Sources[6], MoreSources[0]}) {
    SCOPED_TRACE(src.Name);
    std::string base = MakeBase(src);
    for (const std::vector<std::string>& layout :
         {std::vector<std::string>{"-c", "jpeg:r", "-r", "16"}, {"-c", "jpeg:r", "-t", "-w", "16", "-l", "16"}}) {
      std::string out = Path(std::string("alpha-jpeg-") + src.Name + layout[2] + ".tif");
      std::vector<std::string> argv = {"tiffcp"};
      argv.insert(argv.end(), layout.begin(), layout.end());
      argv.insert(argv.end(), {base, out});
      if (!RunTool(argv)) continue;
      TDecoded ours = ReadOurs(out, 0, false);
      ASSERT_FALSE(ours.Aborted);
      ASSERT_TRUE(ours.Mask);
      TSamples s = PlainSamples(*ours.Bitmap);
      EXPECT_LE(MaxDifference(s.Bytes, MagickSamples(base, 0, s.Map, s.Depth)), 40);
      EXPECT_LE(MaxDifference(MaskBytes(*ours.Mask), MagickAlpha(base, 0)), 20);
    }
  }
}

// Pages we write open in libtiff's tools and in ImageMagick with the pixels
// we wrote, carry the tags the writer promises, and insert into multi-page
// files where they are asked to.
#include <regex>

#include "imaging/formats/tests/TIFFTestSupport.h"
#include "imaging/formats/tiff/TIFFWriter.h"

using namespace vindral;
using namespace tifftest;

namespace {

// A source bitmap read from an ImageMagick file (natively, so each pixel
// format appears), with its alpha mask moved into the alpha channel.
TDecoded SourceBitmap(const std::string& Name, const std::vector<std::string>& Args) {
  std::string file = Path("src-" + Name + ".tif");
  std::vector<std::string> argv = {"convert", "rose:", "-crop", "61x43+3+2", "+repage"};
  argv.insert(argv.end(), Args.begin(), Args.end());
  argv.insert(argv.end(), {"-compress", "none", file});
  RunTool(argv);
  TDecoded d = ReadOurs(file, 0, true);
  EXPECT_FALSE(d.Aborted);
  if (d.Mask) {
    TPxBitmap* alpha = d.Bitmap->GetAlphaChannel();
    alpha->CopyFromTPxMask(d.Mask.get());
  }
  return d;
}

std::string WriteFile(TPxBitmap* Bitmap, TTIFFWriteRequest& Request, const std::string& Name, bool* Aborted = nullptr) {
  std::string file = Path(Name);
  TFileStream s(file, fmCreate);
  bool aborting = false;
  TProgressRec progress;
  progress.AbortFlag = &aborting;
  EXPECT_EQ(TIFFWritePage(s, false, Bitmap, Request, progress), 1);
  if (Aborted) *Aborted = aborting;
  EXPECT_FALSE(aborting);
  return file;
}

std::string Dump(const std::string& File) {
  std::string out;
  RunTool({"tiffdump", File}, &out);
  return out;
}

// The values tiffdump shows for a tag, e.g. "1<5>" for Compression LZW.
std::string TagValue(const std::string& Dump, int Tag) {
  std::smatch m;
  // Known tags print as "Name (259)", others as "33723 (0x83bb)".
  std::string t = std::to_string(Tag);
  std::regex re("(?:\\(" + t + "\\)|(?:^|\\n)" + t + " \\(0x[0-9a-f]+\\)) [A-Z]+ \\(\\d+\\) ([^\\n]*)");
  return std::regex_search(Dump, m, re) ? m[1].str() : std::string();
}

double MeanDifference(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B) {
  if (A.size() != B.size() || A.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < A.size(); ++i) sum += std::abs(int(A[i]) - int(B[i]));
  return sum / double(A.size());
}

void ExpectToolsAgree(const std::string& Written, const std::string& Reference, bool Lossy) {
  auto info = RunProcess({Tool("tiffinfo"), "-D", Written});
  EXPECT_EQ(info.ExitCode, 0) << info.Errors;
  EXPECT_EQ(info.Errors.find("Error"), std::string::npos) << info.Errors;
  for (const char* map : {"rgb", "gray"}) {
    std::vector<uint8_t> a = MagickSamples(Written, 0, map, 8), b = MagickSamples(Reference, 0, map, 8);
    if (Lossy) {
      EXPECT_LT(MeanDifference(a, b), 10) << map;  // quality 80 on this picture: about 7
    } else {
      EXPECT_EQ(MaxDifference(a, b), 0) << map;
    }
  }
  if (Lossy) {
    // The JPEG data itself: ImageMagick and our reader decode it alike.
    TDecoded ours = ReadOurs(Written, 0, true);
    TSamples s = PlainSamples(*ours.Bitmap);
    EXPECT_LE(MaxDifference(s.Bytes, MagickSamples(Written, 0, s.Map, s.Depth)), 2);
  }
}

}  // namespace

TEST(TIFFWriter, WritesEveryPixelFormatAndCompressionReadableByLibtiff) {
  VINDRAL_REQUIRE_TOOL("convert");
  VINDRAL_REQUIRE_TOOL("tiffinfo");
  struct TSourceCase {
    const char* Name;
    std::vector<std::string> Args;
    int Bits, Samples, Photometric;
  } sources[] = {
      {"rgb", {}, 8, 3, twpRGB},
      {"rgba", {"-alpha", "set", "-channel", "A", "-fx", "(i+j)/(w+h)", "+channel"}, 8, 3, twpRGB},
      {"gray", {"-colorspace", "Gray"}, 8, 1, twpBlackIsZero},
      {"gray16", {"-colorspace", "Gray", "-depth", "16", "-evaluate", "multiply", "0.93"}, 16, 1, twpBlackIsZero},
      {"rgb48", {"-depth", "16", "-evaluate", "multiply", "0.93"}, 16, 3, twpRGB},
      {"cmyk", {"-colorspace", "CMYK"}, 8, 4, twpCMYK},
      {"bilevel", {"-colorspace", "Gray", "-threshold", "50%", "-depth", "1"}, 1, 1, twpBlackIsZero},
      {"palette", {"-colors", "13", "-type", "Palette", "-depth", "8"}, 8, 1, twpPalette},
  };
  struct TCompression {
    int Code;
    const char* Name;
    bool BilevelOnly, Lossy;
  } compressions[] = {
      {twcUncompressed, "none", false, false}, {twcLZW, "lzw", false, false},
      {twcPackBits, "packbits", false, false}, {twcZIP, "zip", false, false},
      {twcJPEG, "jpeg", false, true},          {twcCCITT1D, "huffman", true, false},
      {twcG3Fax1D, "g3", true, false},         {twcG3Fax2D, "g3-2d", true, false},
      {twcG4Fax, "g4", true, false},
  };
  for (auto& src : sources) {
    TDecoded source = SourceBitmap(src.Name, src.Args);
    std::string reference = Path(std::string("src-") + src.Name + ".tif");
    const bool bilevel = src.Bits == 1;
    for (auto& c : compressions) {
      if (c.BilevelOnly && !bilevel) continue;
      if (c.Lossy && (bilevel || src.Photometric == twpPalette || src.Bits == 16 || std::string(src.Name) == "rgba"))
        continue;
      SCOPED_TRACE(std::string(src.Name) + " / " + c.Name);
      TTIFFWriteRequest r;
      r.Compression = c.Code;
      r.BitsPerSample = src.Bits;
      r.SamplesPerPixel = src.Samples;
      r.Photometric = src.Photometric;
      r.JPEGColorSpace = src.Photometric == twpCMYK ? twjCMYK : src.Samples == 1 ? twjGray : twjYCbCr;
      std::string file = WriteFile(source.Bitmap.get(), r, std::string("out-") + src.Name + "-" + c.Name + ".tif");
      ExpectToolsAgree(file, reference, c.Lossy);
      if (std::string(src.Name) == "rgba") {
        EXPECT_LE(MaxDifference(MagickAlpha(file, 0), MagickAlpha(reference, 0)), 0);
      }
      // And our own reader gives the bitmap back.
      TDecoded back = ReadOurs(file, 0, true);
      EXPECT_FALSE(back.Aborted);
      if (!c.Lossy) {
        TSamples a = PlainSamples(*back.Bitmap), b = PlainSamples(*source.Bitmap);
        EXPECT_EQ(MaxDifference(a.Bytes, b.Bytes, a.Depth), 0);
      }
    }
  }
}

TEST(TIFFWriter, AdjustsLayoutsAndWritesTheTagsAsPromised) {
  VINDRAL_REQUIRE_TOOL("tiffdump");
  TPxBitmap rgb(20, 10, px24RGB);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) rgb.SetRGB(x, y, TRGB{uint8_t(x * 12), uint8_t(y * 25), uint8_t(x + y)});

  {
    // A 24-bit image asked for Group 4 is written uncompressed as RGB.
    TTIFFWriteRequest r;
    r.Compression = twcG4Fax;
    std::string d = Dump(WriteFile(&rgb, r, "g4-rgb.tif"));
    EXPECT_EQ(TagValue(d, 259), "1<1>");
    EXPECT_EQ(TagValue(d, 262), "1<2>");
    EXPECT_EQ(r.Compression, twcUncompressed);
  }
  {
    // 4 bits of 1 sample with Deflate: a 16-colour palette, uncompressed.
    TTIFFWriteRequest r;
    r.Compression = twcDeflate;
    r.BitsPerSample = 4;
    r.SamplesPerPixel = 1;
    std::string file = WriteFile(&rgb, r, "four-bit.tif");
    std::string d = Dump(file);
    EXPECT_EQ(TagValue(d, 259), "1<1>");
    EXPECT_EQ(TagValue(d, 258), "1<4>");
    EXPECT_EQ(TagValue(d, 262), "1<3>");
    EXPECT_NE(TagValue(d, 320).find("48<"), std::string::npos);
    EXPECT_EQ(RunProcess({Tool("tiffinfo"), file}).ExitCode, 0);
  }
  {
    // A partly transparent RGB image with LZW: four samples, the alpha
    // declared unassociated, no predictor.
    TPxBitmap rgba(20, 10, px24RGB);
    rgba.Assign(rgb);
    rgba.GetAlphaChannel()->SetByte(3, 3, 10);
    TTIFFWriteRequest r;
    r.Compression = twcLZW;
    std::string file = WriteFile(&rgba, r, "rgba.tif");
    std::string d = Dump(file);
    EXPECT_EQ(TagValue(d, 277), "1<4>");
    EXPECT_EQ(TagValue(d, 338), "1<2>");
    EXPECT_EQ(TagValue(d, 258), "4<8 8 8 8>");
    EXPECT_EQ(TagValue(d, 317), "");
    TDecoded back = ReadOurs(file, 0, false);
    ASSERT_TRUE(back.Mask);
    EXPECT_EQ(back.Mask->GetPixel(3, 3), 10);
    EXPECT_EQ(back.Bitmap->GetRGB(7, 4), rgb.GetRGB(7, 4));
  }
  {
    // Opaque RGB with LZW uses the predictor.
    TTIFFWriteRequest r;
    r.Compression = twcLZW;
    std::string d = Dump(WriteFile(&rgb, r, "lzw.tif"));
    EXPECT_EQ(TagValue(d, 317), "1<2>");
  }
  {
    // Strips of about 512 KB of bitmap rows.
    TPxBitmap big(3000, 1000, px24RGB);
    TTIFFWriteRequest r;
    std::string d = Dump(WriteFile(&big, r, "big.tif"));
    EXPECT_EQ(TagValue(d, 278), "1<58>");
  }
  {
    // Texts of 4 characters go inline without NUL; longer ones with it.
    TTIFFWriteRequest r;
    r.ImageDescription = "abcd";
    r.PageName = "abcde";
    r.IPTC = std::string(12, 'x');
    std::string d = Dump(WriteFile(&rgb, r, "texts.tif"));
    EXPECT_EQ(TagValue(d, 270).substr(0, 2), "4<");
    EXPECT_EQ(TagValue(d, 285).substr(0, 2), "6<");
    EXPECT_EQ(TagValue(d, 33723).substr(0, 2), "3<");
  }
}

TEST(TIFFWriter, InsertsPagesWhereTheIndexSays) {
  VINDRAL_REQUIRE_TOOL("tiffinfo");
  auto page = [](int Value) {
    auto b = std::make_unique<TPxBitmap>(8, 4, px8g);
    b->Fill(Value);
    return b;
  };
  struct Case {
    int Index, ExpectedPosition;
  } cases[] = {{0, 0}, {1, 1}, {7, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Index);
    TBytesStream s;
    bool aborting = false;
    TProgressRec progress;
    progress.AbortFlag = &aborting;
    for (int v : {10, 20}) {
      TTIFFWriteRequest r;
      r.BitsPerSample = 8, r.SamplesPerPixel = 1, r.Photometric = twpBlackIsZero;
      r.ImageIndex = 99;
      auto b = page(v);
      s.SetPosition(0);
      EXPECT_EQ(TIFFWritePage(s, v == 20, b.get(), r, progress), v == 10 ? 1 : 2);
    }
    TTIFFWriteRequest r;
    r.BitsPerSample = 8, r.SamplesPerPixel = 1, r.Photometric = twpBlackIsZero;
    r.ImageIndex = c.Index;
    auto b = page(99);
    s.SetPosition(0);
    EXPECT_EQ(TIFFWritePage(s, true, b.get(), r, progress), 3);
    EXPECT_FALSE(aborting);
    std::string file = Path("insert.tif");
    vindral::testing::WriteFileBytes(file, s.Bytes());
    EXPECT_EQ(RunProcess({Tool("tiffinfo"), file}).ExitCode, 0);
    for (int p = 0; p < 3; ++p) {
      TDecoded d = ReadOurs(file, p, true);
      EXPECT_EQ(d.PageCount, 3);
      EXPECT_EQ(d.Bitmap->GetByte(1, 1) == 99, p == c.ExpectedPosition) << "page " << p;
    }
  }
  // A stream that is no little-endian TIFF is left alone.
  TBytesStream mm(std::string("MM\0*\0\0\0\x08", 8));
  bool aborting = false;
  TProgressRec progress;
  progress.AbortFlag = &aborting;
  TTIFFWriteRequest r;
  auto b = page(1);
  EXPECT_EQ(TIFFWritePage(mm, true, b.get(), r, progress), 0);
  EXPECT_TRUE(aborting);
  EXPECT_EQ(mm.Size(), 8);
}

TEST(TIFFWriter, CountsOffsetsFromItsOwnHeader) {
  // A page written behind other data reads back from its header, and a page
  // inserted there links into that file.
  TBytesStream s(std::string("Exif\0\0", 6));
  s.Seek(0, soEnd);
  TPxBitmap b(5, 3, px8g);
  b.Fill(77);
  bool aborting = false;
  TProgressRec progress;
  progress.AbortFlag = &aborting;
  TTIFFWriteRequest r;
  r.BitsPerSample = 8, r.SamplesPerPixel = 1, r.Photometric = twpBlackIsZero;
  TIFFWritePage(s, false, &b, r, progress);
  b.Fill(99);
  s.SetPosition(6);
  r.ImageIndex = 1;
  EXPECT_EQ(TIFFWritePage(s, true, &b, r, progress), 2);
  ASSERT_FALSE(aborting);
  std::string tiff = s.Bytes().substr(6);
  for (int page = 0; page < 2; ++page) {
    TBytesStream t(tiff);
    TTIFFReadOptions o;
    o.ImageIndex = page;
    o.NativePixelFormat = true;
    TTIFFPage p;
    std::unique_ptr<TPxMask> mask;
    TPxBitmap back;
    int pages = 0;
    o.Mode.RelativeOffsets = true;
    TIFFReadPage(&back, t, pages, o, p, progress, mask);
    EXPECT_FALSE(aborting);
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(back.GetByte(4, 2), page == 0 ? 77 : 99);
  }
}

TEST(TIFFWriter, WritesOldStyleJPEGAsACompleteJPEGStream) {
  VINDRAL_REQUIRE_TOOL("convert");
  // What EXIF thumbnails use: JPEGInterchangeFormat points at a whole JPEG
  // file, the strip at its scan.
  TDecoded source = SourceBitmap("thumb", {"-resize", "64x48!"});
  TTIFFWriteRequest r;
  r.Compression = twcOldJPEG;
  r.JPEGQuality = 90;
  std::string file = WriteFile(source.Bitmap.get(), r, "old-jpeg.tif");
  std::string d = Dump(file);
  std::string bytes = ReadFileBytes(file);
  auto number = [](const std::string& V) { return std::stoul(V.substr(V.find('<') + 1)); };
  size_t at = number(TagValue(d, 513)), size = number(TagValue(d, 514));
  ASSERT_LE(at + size, bytes.size());
  EXPECT_EQ(bytes.substr(at, 2), "\xFF\xD8");
  EXPECT_EQ(number(TagValue(d, 273)) + number(TagValue(d, 279)), at + size);
  EXPECT_EQ(bytes.substr(number(TagValue(d, 273)), 2), "\xFF\xDA");
  std::string jpeg = Path("thumb.jpg");
  vindral::testing::WriteFileBytes(jpeg, bytes.substr(at, size));
  std::vector<uint8_t> theirs = MagickSamples(jpeg, 0, "rgb", 8);
  TDecoded back = ReadOurs(file, 0, false);
  EXPECT_FALSE(back.Aborted);
  TSamples ours = PlainSamples(*back.Bitmap);
  EXPECT_LE(MaxDifference(ours.Bytes, theirs), 2);
  EXPECT_LT(MeanDifference(ours.Bytes, PlainSamples(*source.Bitmap).Bytes), 10);
}

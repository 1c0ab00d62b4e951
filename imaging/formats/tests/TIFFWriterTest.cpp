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
  // The file stays in the test folder: the pixel format test opens src-<Name>.tif again as the
  // reference for ImageMagick's decode, so the two names must match.
  std::string AFile = Path("src-" + Name + ".tif");
  std::vector<std::string> AArgv = {"convert", "rose:", "-crop", "61x43+3+2", "+repage"};
  AArgv.insert(AArgv.end(), Args.begin(), Args.end());
  AArgv.insert(AArgv.end(), {"-compress", "none", AFile});
  RunTool(AArgv);
  TDecoded AD = ReadOurs(AFile, 0, true);
  EXPECT_FALSE(AD.Aborted);
  // TIFFWritePage takes a bitmap and no separate mask, so alpha has to travel inside the bitmap to
  // be written. A source without alpha has no Mask and is returned as read.
  if (AD.Mask) {
    TPxBitmap* AAlpha = AD.Bitmap->GetAlphaChannel();
    AAlpha->CopyFromTPxMask(AD.Mask.get());
  }
  return AD;
}

// Writes one page as a new file and returns its path. Request is not const because the writer puts
// its adjustments back into it, which callers check. The stream is local, so it is gone before a
// tool or our reader opens the path.
std::string WriteFile(TPxBitmap* Bitmap, TTIFFWriteRequest& Request, const std::string& Name, bool* Aborted = nullptr) {
  std::string AFile = Path(Name);
  TFileStream AS(AFile, fmCreate);
  bool AAborting = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAborting;
  // False starts a new file, true adds to the one in the stream. The result is the number of pages
  // the file then has, so 1 here.
  EXPECT_EQ(TIFFWritePage(AS, false, Bitmap, Request, AProgress), 1);
  if (Aborted) *Aborted = AAborting;
  EXPECT_FALSE(AAborting);
  return AFile;
}

std::string Dump(const std::string& File) {
  std::string AOut;
  RunTool({"tiffdump", File}, &AOut);
  return AOut;
}

// The values tiffdump shows for a tag, e.g. "1<5>" for Compression LZW.
std::string TagValue(const std::string& Dump, int Tag) {
  std::smatch AM;
  // Known tags print as "Name (259)", others as "33723 (0x83bb)".
  std::string AT = std::to_string(Tag);
  // From "Compression (259) SHORT (3) 1<5>" this captures "1<5>". The form for unnamed tags is
  // tied to the start of a line, so the number cannot match the tail of a longer one. The first
  // match wins, and a tag that is not in the dump gives an empty string, which tests use to show
  // its absence.
  std::regex Re("(?:\\(" + AT + "\\)|(?:^|\\n)" + AT + " \\(0x[0-9a-f]+\\)) [A-Z]+ \\(\\d+\\) ([^\\n]*)");
  return std::regex_search(Dump, AM, Re) ? AM[1].str() : std::string();
}

double MeanDifference(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B) {
  // Arrays of different length, or empty ones, give a huge value, so the callers' upper limits
  // fail and nothing is divided by zero. For {10, 20} and {13, 19} the result is (3 + 1) / 2 = 2.
  if (A.size() != B.size() || A.empty()) return 1e9;
  double Sum = 0;
  for (size_t AI = 0; AI < A.size(); ++AI) Sum += std::abs(int(A[AI]) - int(B[AI]));
  return Sum / double(A.size());
}

void ExpectToolsAgree(const std::string& Written, const std::string& Reference, bool Lossy) {
  // With -D tiffinfo decodes the image data too, not just the tags. Its error text is searched as
  // well as the exit code, so a complaint that still ends with 0 fails the test.
  auto AInfo = RunProcess({Tool("tiffinfo"), "-D", Written});
  EXPECT_EQ(AInfo.ExitCode, 0) << AInfo.Errors;
  EXPECT_EQ(AInfo.Errors.find("Error"), std::string::npos) << AInfo.Errors;
  // Both files go through the same ImageMagick conversion, so CMYK and palette pages can be
  // compared with their reference without knowing their native layout.
  for (const char* AMap : {"rgb", "gray"}) {
    std::vector<uint8_t> AA = MagickSamples(Written, 0, AMap, 8), AB = MagickSamples(Reference, 0, AMap, 8);
    if (Lossy) {
      EXPECT_LT(MeanDifference(AA, AB), 10) << AMap;  // quality 80 on this picture: about 7
    } else {
      // Arrays of different length give -1 and so fail here too.
      EXPECT_EQ(MaxDifference(AA, AB), 0) << AMap;
    }
  }
  if (Lossy) {
    // The JPEG data itself: ImageMagick and our reader decode it alike.
    TDecoded AOurs = ReadOurs(Written, 0, true);
    TSamples AS = PlainSamples(*AOurs.Bitmap);
    EXPECT_LE(MaxDifference(AS.Bytes, MagickSamples(Written, 0, AS.Map, AS.Depth)), 2);
  }
}

}  // namespace

// Crosses the sources with the compressions and sends each permitted pair through WriteFile, the
// outside tools and our own reader. One decoded source serves all its compressions, but each write
// gets a fresh request because the writer may change it.
TEST(TIFFWriter, WritesEveryPixelFormatAndCompressionReadableByLibtiff) {
  VINDRAL_REQUIRE_TOOL("convert");
  VINDRAL_REQUIRE_TOOL("tiffinfo");
  struct TSourceCase {
    const char* Name;
    std::vector<std::string> Args;
    // These go into the request unchanged. Samples counts colour samples only: "rgba" asks for 3,
    // and its alpha is still expected in the file.
    int Bits, Samples, Photometric;
  } ASources[] = {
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
  } Compressions[] = {
      {twcUncompressed, "none", false, false}, {twcLZW, "lzw", false, false},
      {twcPackBits, "packbits", false, false}, {twcZIP, "zip", false, false},
      {twcJPEG, "jpeg", false, true},          {twcCCITT1D, "huffman", true, false},
      {twcG3Fax1D, "g3", true, false},         {twcG3Fax2D, "g3-2d", true, false},
      {twcG4Fax, "g4", true, false},
  };
  for (auto& ASrc : ASources) {
    TDecoded ASource = SourceBitmap(ASrc.Name, ASrc.Args);
    std::string AReference = Path(std::string("src-") + ASrc.Name + ".tif");
    const bool ABilevel = ASrc.Bits == 1;
    for (auto& AC : Compressions) {
      if (AC.BilevelOnly && !ABilevel) continue;
      // This leaves JPEG with the 8-bit sources "rgb", "gray" and "cmyk".
      if (AC.Lossy &&
          (ABilevel || ASrc.Photometric == twpPalette || ASrc.Bits == 16 || std::string(ASrc.Name) == "rgba"))
        continue;
      SCOPED_TRACE(std::string(ASrc.Name) + " / " + AC.Name);
      TTIFFWriteRequest AR;
      AR.Compression = AC.Code;
      AR.BitsPerSample = ASrc.Bits;
      AR.SamplesPerPixel = ASrc.Samples;
      AR.Photometric = ASrc.Photometric;
      // CMYK is tested first, then a single sample; the rest is stored as YCbCr. So "cmyk" gives
      // twjCMYK, "gray" twjGray and "rgb" twjYCbCr.
      AR.JPEGColorSpace = ASrc.Photometric == twpCMYK ? twjCMYK : ASrc.Samples == 1 ? twjGray : twjYCbCr;
      std::string AFile = WriteFile(ASource.Bitmap.get(), AR, std::string("out-") + ASrc.Name + "-" + AC.Name + ".tif");
      ExpectToolsAgree(AFile, AReference, AC.Lossy);
      // The "rgb" and "gray" maps compared above carry no alpha, so it needs its own comparison.
      if (std::string(ASrc.Name) == "rgba") {
        EXPECT_LE(MaxDifference(MagickAlpha(AFile, 0), MagickAlpha(AReference, 0)), 0);
      }
      // And our own reader gives the bitmap back.
      TDecoded ABack = ReadOurs(AFile, 0, true);
      EXPECT_FALSE(ABack.Aborted);
      // The tools were compared at 8 bits. This comparison runs at the native depth, so it also
      // covers the low bytes of the 16-bit sources.
      if (!AC.Lossy) {
        TSamples AA = PlainSamples(*ABack.Bitmap), AB = PlainSamples(*ASource.Bitmap);
        EXPECT_EQ(MaxDifference(AA.Bytes, AB.Bytes, AA.Depth), 0);
      }
    }
  }
}

TEST(TIFFWriter, AdjustsLayoutsAndWritesTheTagsAsPromised) {
  VINDRAL_REQUIRE_TOOL("tiffdump");
  TPxBitmap Rgb(20, 10, px24RGB);
  // The largest values are 19 * 12 = 228, 9 * 25 = 225 and 28, so nothing wraps. Red and green
  // together differ at each pixel, which gives 200 colours, far more than the 16-colour case below
  // can keep.
  for (int AY = 0; AY < 10; ++AY)
    for (int AX = 0; AX < 20; ++AX) Rgb.SetRGB(AX, AY, TRGB{uint8_t(AX * 12), uint8_t(AY * 25), uint8_t(AX + AY)});

  {
    // A 24-bit image asked for Group 4 is written uncompressed as RGB.
    TTIFFWriteRequest AR;
    AR.Compression = twcG4Fax;
    std::string AD = Dump(WriteFile(&Rgb, AR, "g4-rgb.tif"));
    EXPECT_EQ(TagValue(AD, 259), "1<1>");
    EXPECT_EQ(TagValue(AD, 262), "1<2>");
    // The caller learns from the request which compression was really used.
    EXPECT_EQ(AR.Compression, twcUncompressed);
  }
  {
    // 4 bits of 1 sample with Deflate: a 16-colour palette, uncompressed.
    TTIFFWriteRequest AR;
    AR.Compression = twcDeflate;
    AR.BitsPerSample = 4;
    AR.SamplesPerPixel = 1;
    std::string AFile = WriteFile(&Rgb, AR, "four-bit.tif");
    std::string AD = Dump(AFile);
    EXPECT_EQ(TagValue(AD, 259), "1<1>");
    EXPECT_EQ(TagValue(AD, 258), "1<4>");
    EXPECT_EQ(TagValue(AD, 262), "1<3>");
    // A colour map holds three values for each of the 2^4 entries: 3 * 16 = 48.
    EXPECT_NE(TagValue(AD, 320).find("48<"), std::string::npos);
    EXPECT_EQ(RunProcess({Tool("tiffinfo"), AFile}).ExitCode, 0);
  }
  {
    // A partly transparent RGB image with LZW: four samples, the alpha
    // declared unassociated, no predictor.
    TPxBitmap ARgba(20, 10, px24RGB);
    ARgba.Assign(Rgb);
    // One pixel that is not opaque is enough to make the writer add the fourth sample.
    ARgba.GetAlphaChannel()->SetByte(3, 3, 10);
    TTIFFWriteRequest AR;
    AR.Compression = twcLZW;
    std::string AFile = WriteFile(&ARgba, AR, "rgba.tif");
    std::string AD = Dump(AFile);
    EXPECT_EQ(TagValue(AD, 277), "1<4>");
    EXPECT_EQ(TagValue(AD, 338), "1<2>");
    EXPECT_EQ(TagValue(AD, 258), "4<8 8 8 8>");
    // An empty value means the tag is missing from the file.
    EXPECT_EQ(TagValue(AD, 317), "");
    TDecoded ABack = ReadOurs(AFile, 0, false);
    ASSERT_TRUE(ABack.Mask);
    EXPECT_EQ(ABack.Mask->GetPixel(3, 3), 10);
    EXPECT_EQ(ABack.Bitmap->GetRGB(7, 4), Rgb.GetRGB(7, 4));
  }
  {
    // Opaque RGB with LZW uses the predictor.
    TTIFFWriteRequest AR;
    AR.Compression = twcLZW;
    std::string AD = Dump(WriteFile(&Rgb, AR, "lzw.tif"));
    EXPECT_EQ(TagValue(AD, 317), "1<2>");
  }
  {
    // Strips of about 512 KB of bitmap rows.
    TPxBitmap ABig(3000, 1000, px24RGB);
    TTIFFWriteRequest AR;
    std::string AD = Dump(WriteFile(&ABig, AR, "big.tif"));
    // A row takes 3000 * 3 = 9000 bytes, and 524288 / 9000 is 58.25, so 58 whole rows go into a
    // strip.
    EXPECT_EQ(TagValue(AD, 278), "1<58>");
  }
  {
    // Every text carries its NUL: 4 characters no longer fit the value field.
    TTIFFWriteRequest AR;
    AR.ImageDescription = "abcd";
    AR.PageName = "abcde";
    AR.IPTC = std::string(12, 'x');
    std::string AD = Dump(WriteFile(&Rgb, AR, "texts.tif"));
    EXPECT_EQ(TagValue(AD, 270).substr(0, 2), "5<");
    EXPECT_EQ(TagValue(AD, 285).substr(0, 2), "6<");
    // The count is in units of four bytes: 12 / 4 = 3.
    EXPECT_EQ(TagValue(AD, 33723).substr(0, 2), "3<");
  }
}

TEST(TIFFWriter, InsertsPagesWhereTheIndexSays) {
  VINDRAL_REQUIRE_TOOL("tiffinfo");
  auto APage = [](int Value) {
    auto AB = std::make_unique<TPxBitmap>(8, 4, px8g);
    AB->Fill(Value);
    return AB;
  };
  // The new page goes into a file of two. Index 0 puts it first, 1 between them, and 7, past the
  // end, last at position 2.
  struct Case {
    int Index, ExpectedPosition;
  } Cases[] = {{0, 0}, {1, 1}, {7, 2}};
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Index);
    TBytesStream AS;
    bool AAborting = false;
    TProgressRec AProgress;
    AProgress.AbortFlag = &AAborting;
    for (int AV : {10, 20}) {
      TTIFFWriteRequest AR;
      AR.BitsPerSample = 8, AR.SamplesPerPixel = 1, AR.Photometric = twpBlackIsZero;
      // An index past the end appends, so the page filled with 10 stays ahead of the one filled
      // with 20.
      AR.ImageIndex = 99;
      auto AB = APage(AV);
      // The writer takes the stream's position as the place of the TIFF header, so it must be set
      // back before each call.
      AS.SetPosition(0);
      EXPECT_EQ(TIFFWritePage(AS, AV == 20, AB.get(), AR, AProgress), AV == 10 ? 1 : 2);
    }
    TTIFFWriteRequest AR;
    AR.BitsPerSample = 8, AR.SamplesPerPixel = 1, AR.Photometric = twpBlackIsZero;
    AR.ImageIndex = AC.Index;
    auto AB = APage(99);
    AS.SetPosition(0);
    EXPECT_EQ(TIFFWritePage(AS, true, AB.get(), AR, AProgress), 3);
    EXPECT_FALSE(AAborting);
    std::string AFile = Path("insert.tif");
    vindral::testing::WriteFileBytes(AFile, AS.Bytes());
    EXPECT_EQ(RunProcess({Tool("tiffinfo"), AFile}).ExitCode, 0);
    for (int AP = 0; AP < 3; ++AP) {
      TDecoded AD = ReadOurs(AFile, AP, true);
      EXPECT_EQ(AD.PageCount, 3);
      // Compares two truths: the expected page must hold 99 and the others must not. For index 1
      // the pages read 10, 99, 20.
      EXPECT_EQ(AD.Bitmap->GetByte(1, 1) == 99, AP == AC.ExpectedPosition) << "page " << AP;
    }
  }
  // A stream that is no little-endian TIFF is left alone.
  TBytesStream Mm(std::string("MM\0*\0\0\0\x08", 8));
  bool AAborting = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAborting;
  TTIFFWriteRequest AR;
  auto AB = APage(1);
  // Refusal shows in three ways: a page count of 0, the abort flag, and a stream that keeps its 8
  // bytes.
  EXPECT_EQ(TIFFWritePage(Mm, true, AB.get(), AR, AProgress), 0);
  EXPECT_TRUE(AAborting);
  EXPECT_EQ(Mm.Size(), 8);
}

TEST(TIFFWriter, CountsOffsetsFromItsOwnHeader) {
  // A page written behind other data reads back from its header, and a page
  // inserted there links into that file.
  TBytesStream AS(std::string("Exif\0\0", 6));
  // Without this the header would land on the six bytes already there instead of behind them.
  AS.Seek(0, soEnd);
  TPxBitmap AB(5, 3, px8g);
  AB.Fill(77);
  bool AAborting = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAborting;
  TTIFFWriteRequest AR;
  AR.BitsPerSample = 8, AR.SamplesPerPixel = 1, AR.Photometric = twpBlackIsZero;
  TIFFWritePage(AS, false, &AB, AR, AProgress);
  AB.Fill(99);
  // Back to the header, which follows the six bytes of prefix; the insertion looks for the
  // existing file here.
  AS.SetPosition(6);
  AR.ImageIndex = 1;
  EXPECT_EQ(TIFFWritePage(AS, true, &AB, AR, AProgress), 2);
  ASSERT_FALSE(AAborting);
  // With the prefix cut off, offsets counted from the start of the stream would all be 6 too
  // large, and the pages would not read back.
  std::string ATiff = AS.Bytes().substr(6);
  for (int APage = 0; APage < 2; ++APage) {
    TBytesStream AT(ATiff);
    TTIFFReadOptions AO;
    AO.ImageIndex = APage;
    AO.NativePixelFormat = true;
    TTIFFPage AP;
    std::unique_ptr<TPxMask> AMask;
    TPxBitmap ABack;
    int APages = 0;
    AO.Mode.RelativeOffsets = true;
    TIFFReadPage(&ABack, AT, APages, AO, AP, AProgress, AMask);
    EXPECT_FALSE(AAborting);
    EXPECT_EQ(APages, 2);
    // Column 4 of row 2 is the last pixel of the 5 by 3 page, so the data must be right to its
    // end.
    EXPECT_EQ(ABack.GetByte(4, 2), APage == 0 ? 77 : 99);
  }
}

TEST(TIFFWriter, WritesOldStyleJPEGAsACompleteJPEGStream) {
  VINDRAL_REQUIRE_TOOL("convert");
  // What EXIF thumbnails use: JPEGInterchangeFormat points at a whole JPEG
  // file, the strip at its scan.
  TDecoded ASource = SourceBitmap("thumb", {"-resize", "64x48!"});
  TTIFFWriteRequest AR;
  AR.Compression = twcOldJPEG;
  AR.JPEGQuality = 90;
  std::string AFile = WriteFile(ASource.Bitmap.get(), AR, "old-jpeg.tif");
  std::string AD = Dump(AFile);
  std::string ABytes = ReadFileBytes(AFile);
  // Takes the first value out of tiffdump's form: "1<1234>" gives 1234, as stoul stops at the ">".
  // A missing tag arrives as an empty string, and stoul then throws, which fails the test.
  auto Number = [](const std::string& V) { return std::stoul(V.substr(V.find('<') + 1)); };
  size_t AAt = Number(TagValue(AD, 513)), ASize = Number(TagValue(AD, 514));
  // Asserted because the substr calls below rely on the range lying inside the file.
  ASSERT_LE(AAt + ASize, ABytes.size());
  EXPECT_EQ(ABytes.substr(AAt, 2), "\xFF\xD8");
  // The strip must end exactly where the JPEG stream ends, so it is the tail of the same bytes and
  // not a second copy. A stream of 1000 bytes at 200 with its scan at 800 needs a strip of 400.
  EXPECT_EQ(Number(TagValue(AD, 273)) + Number(TagValue(AD, 279)), AAt + ASize);
  // FF DA is the JPEG marker that starts a scan, as FF D8 above starts the whole stream.
  EXPECT_EQ(ABytes.substr(Number(TagValue(AD, 273)), 2), "\xFF\xDA");
  std::string Jpeg = Path("thumb.jpg");
  // Saved alone, the bytes must decode without any table from the TIFF around them.
  vindral::testing::WriteFileBytes(Jpeg, ABytes.substr(AAt, ASize));
  std::vector<uint8_t> ATheirs = MagickSamples(Jpeg, 0, "rgb", 8);
  TDecoded ABack = ReadOurs(AFile, 0, false);
  EXPECT_FALSE(ABack.Aborted);
  TSamples AOurs = PlainSamples(*ABack.Bitmap);
  EXPECT_LE(MaxDifference(AOurs.Bytes, ATheirs), 2);
  EXPECT_LT(MeanDifference(AOurs.Bytes, PlainSamples(*ASource.Bitmap).Bytes), 10);
}

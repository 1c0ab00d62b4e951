// The libjpeg side of the JPEG reader against djpeg: files made by cjpeg,
// ImageMagick and Pillow in every colour space, with progressive scans and
// restart markers, decode to the same pixels at every scale; the header,
// the saved segments and the failure paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "imaging/formats/jpeg/JPEGDecoder.h"
#include "imaging/formats/tests/JPEGTestSupport.h"
#include "imaging/model/PxColorSpaces.h"
#include "platform/rtl/Streams.h"

using namespace vindral;
using namespace vindral::jpegtest;

namespace {

// Checks the JPEG reader against command line tools. The fixture writes one test picture as PPM
// and PGM, helpers turn it into JPEG files with cjpeg, ImageMagick or Pillow, and the decoded
// bitmap is compared with the PNM that djpeg prints for the same file. Other tests edit, cut or
// split the file bytes first, to reach the header fields, the warnings, the abort flag and the
// separate tables stream. Failures are read from the abort flag that travels in the progress
// record, next to the returned row count.
struct TProducer {
  const char* Name;
  const char* Tool;  // checked before use
  // Gets both pictures so that each entry can pick its source. Only cjpeg_gray takes the PGM; the
  // other gray entries convert the colour picture themselves.
  std::function<fs::path(const fs::path& Ppm, const fs::path& Pgm)> Make;
  // Set for files whose native bitmap has four bytes a pixel. They must pass through
  // CmykAsDjpegRgb before they can be compared with djpeg's three.
  bool Cmyk = false;
};

// Options go before the input name because cjpeg takes its switches first: {"-quality", "85"} runs
// as cjpeg -quality 85 -outfile out in. Each option word must be its own element.
fs::path Cjpeg(const std::string& Name, const fs::path& In, std::vector<std::string> Options) {
  fs::path AOut = TestFile(Name + ".jpg");
  std::vector<std::string> AArgv = {"cjpeg"};
  AArgv.insert(AArgv.end(), Options.begin(), Options.end());
  AArgv.insert(AArgv.end(), {"-outfile", AOut.string(), In.string()});
  RunTool(AArgv);
  return AOut;
}

// Here the options stand between the two file names: ImageMagick applies them to the image already
// read and then writes it, choosing the format from the .jpg extension.
fs::path Convert(const std::string& Name, const fs::path& In, std::vector<std::string> Options) {
  fs::path AOut = TestFile(Name + ".jpg");
  std::vector<std::string> AArgv = {"convert", In.string()};
  AArgv.insert(AArgv.end(), Options.begin(), Options.end());
  AArgv.push_back(AOut.string());
  RunTool(AArgv);
  return AOut;
}

// Runs a small script through python3 -c, where sys.argv[1] is the input and sys.argv[2] the
// output. Mode and Options are pasted into the source text, so Options has to be valid Python
// keyword arguments, such as "quality=75".
fs::path Pillow(const std::string& Name, const fs::path& In, const std::string& Mode, const std::string& Options) {
  fs::path AOut = TestFile(Name + ".jpg");
  RunTool({"python3", "-c",
           "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('" + Mode +
               "')\nim.save(sys.argv[2], " + Options + ")\n",
           In.string(), AOut.string()});
  return AOut;
}

const std::vector<TProducer>& Producers() {
  // Built on the first call and kept, so the returned reference stays valid. The tools run only
  // when a caller invokes Make.
  static const std::vector<TProducer> AList = {
      {"cjpeg_baseline", "cjpeg",
       [](auto& APpm, auto&) {
         return Cjpeg("cjpeg_baseline", APpm, {"-quality", "85"});
       }},
      {"cjpeg_progressive", "cjpeg",
       [](auto& APpm, auto&) { return Cjpeg("cjpeg_progressive", APpm, {"-progressive"}); }},
      {"cjpeg_gray", "cjpeg", [](auto&, auto& APgm) { return Cjpeg("cjpeg_gray", APgm, {}); }},
      {"cjpeg_restart", "cjpeg",
       [](auto& APpm, auto&) {
         // The B suffix counts in MCUs, so a restart marker follows each one. Without the suffix,
         // as in cjpeg_restart_rows, the count is in MCU rows.
         return Cjpeg("cjpeg_restart", APpm, {"-restart", "1B", "-sample", "2x1"});
       }},
      {"cjpeg_restart_rows", "cjpeg",
       [](auto& APpm, auto&) {
         return Cjpeg("cjpeg_restart_rows", APpm, {"-restart", "1", "-progressive"});
       }},
      {"cjpeg_444_optimized", "cjpeg",
       [](auto& APpm, auto&) {
         return Cjpeg("cjpeg_444", APpm, {"-sample", "1x1", "-optimize"});
       }},
      {"cjpeg_rgb", "cjpeg", [](auto& APpm, auto&) { return Cjpeg("cjpeg_rgb", APpm, {"-rgb"}); }},
      {"cjpeg_arithmetic", "cjpeg", [](auto& APpm, auto&) { return Cjpeg("cjpeg_arith", APpm, {"-arithmetic"}); }},
      {"magick_baseline", "convert",
       [](auto& APpm, auto&) {
         return Convert("magick_baseline", APpm, {"-quality", "90"});
       }},
      {"magick_progressive", "convert",
       [](auto& APpm, auto&) {
         return Convert("magick_progressive", APpm, {"-interlace", "Plane"});
       }},
      {"magick_gray", "convert",
       [](auto& APpm, auto&) {
         return Convert("magick_gray", APpm, {"-colorspace", "Gray"});
       }},
      {"magick_ycck", "convert",
       [](auto& APpm, auto&) {
         return Convert("magick_ycck", APpm, {"-colorspace", "CMYK"});
       },
       true},
      {"pillow_baseline", "python3",
       [](auto& APpm, auto&) { return Pillow("pillow_baseline", APpm, "RGB", "quality=75"); }},
      {"pillow_progressive", "python3",
       [](auto& APpm, auto&) { return Pillow("pillow_progressive", APpm, "RGB", "progressive=True, subsampling=0"); }},
      {"pillow_gray", "python3", [](auto& APpm, auto&) { return Pillow("pillow_gray", APpm, "L", "quality=90"); }},
      {"pillow_cmyk", "python3", [](auto& APpm, auto&) { return Pillow("pillow_cmyk", APpm, "CMYK", "quality=90"); },
       true},
  };
  return AList;
}

// djpeg turns CMYK into RGB as R = C x K / 255 (each rounded) on the values
// as stored; the same from our CMYK bitmap.
Bytes CmykAsDjpegRgb(TPxBitmap& B) {
  Bytes ACmyk = BitmapPixels(B), AOut;
  // The fourth byte of each pixel is K and scales the other three. Adding 0.5 before the
  // truncating cast rounds to nearest: C = 200 with K = 128 gives 100.39, stored as 100. The bound
  // AI + 3 keeps an incomplete last pixel from being read.
  for (size_t AI = 0; AI + 3 < ACmyk.size(); AI += 4)
    for (int AC = 0; AC < 3; ++AC)
      AOut.push_back(static_cast<uint8_t>(static_cast<double>(ACmyk[AI + AC]) * ACmyk[AI + 3] / 255.0 + 0.5));
  return AOut;
}

class JPEGDecoderAgainstDjpeg : public ::testing::Test {
 protected:
  void SetUp() override {
    // 67 and 45 are not multiples of 8, so the blocks at the right and bottom edges are only
    // partly used and reduced sizes have to round up: at 1/8 the picture is 9 x 6.
    FPpm = WriteFile("in.ppm", PnmBytes(TestPicture(67, 45, 3)));
    FPgm = WriteFile("in.pgm", PnmBytes(TestPicture(67, 45, 1)));
  }
  fs::path FPpm, FPgm;
};

TEST_F(JPEGDecoderAgainstDjpeg, EveryProducerAndScaleDecodesLikeDjpeg) {
  VINDRAL_REQUIRE_TOOL("djpeg");
  // Pairs the request's Scale number with djpeg's fraction. Scale n stands for a reduction by 2 to
  // the power n - 1, so 4 goes with 1/8.
  const std::pair<int, std::string> Scales[] = {{1, "1/1"}, {2, "1/2"}, {3, "1/4"}, {4, "1/8"}};
  for (const TProducer& Producer : Producers()) {
    SCOPED_TRACE(Producer.Name);
    // A missing producer tool drops only its own entries; the loop goes on with the others.
    if (vindral::testing::ToolPath(Producer.Tool).empty()) continue;
    fs::path AFile = Producer.Make(FPpm, FPgm);
    for (const auto& [scale, fraction] : Scales) {
      SCOPED_TRACE(fraction);
      TPnm AExpected = ParsePnm(RunTool({"djpeg", "-pnm", "-scale", fraction, AFile.string()}));
      // Gray files also decode into the colour bitmap; compare in the native format.
      TPxBitmap ABitmap;
      TPxJPEGDecodeRequest ARequest;
      ARequest.Scale = scale;
      // Gray then stays at one byte a pixel, like djpeg's PGM output, and CMYK keeps its four
      // stored channels for the conversion below.
      ARequest.NativePixelFormat = true;
      TPxJPEGDecodeResult AResult;
      bool AAborted = false;
      int ARows = DecodeFile(AFile, ABitmap, ARequest, AResult, AAborted);
      ASSERT_FALSE(AAborted);
      // The decoder returns the number of rows at the reduced size, so 45 rows at 1/8 count as 6.
      EXPECT_EQ(ARows, AExpected.Height);
      EXPECT_EQ(ABitmap.Width(), AExpected.Width);
      // The result reports the denominator and not the request's number: 1 << (4 - 1) is 8.
      EXPECT_EQ(AResult.ScaleDenom, 1 << (scale - 1));
      Bytes AOurs = Producer.Cmyk ? CmykAsDjpegRgb(ABitmap) : BitmapPixels(ABitmap);
      // No tolerance is given: a single sample that is off by one fails the test.
      EXPECT_EQ(MaxDifference(AOurs, AExpected.Pixels), 0);
    }
  }
}

TEST_F(JPEGDecoderAgainstDjpeg, GrayIntoColourBitmapRepeatsTheValue) {
  VINDRAL_REQUIRE_TOOL("djpeg");
  fs::path AFile = Cjpeg("gray", FPgm, {});
  TPnm AExpected = ParsePnm(RunTool({"djpeg", "-pnm", AFile.string()}));
  TPxBitmap ABitmap;
  TPxJPEGDecodeResult AResult;
  bool AAborted = false;
  // A default request leaves NativePixelFormat off, which is what turns the gray file into a
  // px24RGB bitmap here.
  DecodeFile(AFile, ABitmap, TPxJPEGDecodeRequest(), AResult, AAborted);
  ASSERT_EQ(ABitmap.PixelFormat(), px24RGB);
  EXPECT_EQ(AResult.FileSpace, TPxJPEGFileSpace::Gray);
  Bytes Rgb = BitmapPixels(ABitmap), AGray;
  for (size_t AI = 0; AI < Rgb.size(); AI += 3) {
    // Once the three channels are known to be equal, one of them is enough. The kept bytes shrink
    // to 67 x 45 = 3015, the size of djpeg's PGM data.
    ASSERT_TRUE(Rgb[AI] == Rgb[AI + 1] && Rgb[AI] == Rgb[AI + 2]);
    AGray.push_back(Rgb[AI]);
  }
  EXPECT_EQ(AGray, AExpected.Pixels);
}

TEST_F(JPEGDecoderAgainstDjpeg, DctMethodsMatchDjpeg) {
  VINDRAL_REQUIRE_TOOL("djpeg");
  fs::path AFile = Cjpeg("dct", FPpm, {"-quality", "60"});
  // The number goes into the request and the name to djpeg. The methods round differently, so both
  // sides must use the same one for an exact match.
  const std::pair<int, const char*> Methods[] = {{0, "int"}, {1, "fast"}, {2, "float"}};
  for (const auto& [method, name] : Methods) {
    SCOPED_TRACE(name);
    TPnm AExpected = ParsePnm(RunTool({"djpeg", "-pnm", "-dct", name, AFile.string()}));
    TPxBitmap ABitmap;
    TPxJPEGDecodeRequest ARequest;
    ARequest.DCTMethod = method;
    TPxJPEGDecodeResult AResult;
    bool AAborted = false;
    DecodeFile(AFile, ABitmap, ARequest, AResult, AAborted);
    EXPECT_EQ(MaxDifference(BitmapPixels(ABitmap), AExpected.Pixels), 0);
  }
}

TEST_F(JPEGDecoderAgainstDjpeg, HeaderFieldsAndSavedSegments) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  fs::path AFile = Cjpeg("header", FPpm, {"-progressive"});
  // Density 118 x 59 dots per centimetre, then a second APP0 and a comment
  // after the JFIF header.
  std::string ABytes = vindral::testing::ReadFileBytes(AFile);
  // Offset 13 is the JFIF density unit, followed by two big-endian values: 0x0076 is 118 and
  // 0x003B is 59. The explicit length 5 is needed because the literal contains zero bytes, which
  // would otherwise end the string.
  ABytes.replace(13, 5, std::string("\x02\x00\x76\x00\x3B", 5));
  // A segment's length counts its own two bytes but not the marker: 7 covers "XTRA" and one more
  // byte, 6 covers "note".
  std::string AExtra = std::string("\xFF\xE0\x00\x07XTRA\x01", 9) + std::string("\xFF\xFE\x00\x06note", 8);
  ABytes.insert(20, AExtra);  // the JFIF APP0 is 2 + 18 bytes
  fs::path Edited = WriteFile("edited.jpg", ABytes);
  TPxBitmap ABitmap;
  TPxJPEGDecodeRequest ARequest;
  // Only the header is wanted, so the call returns 0 rows and leaves the bitmap empty, and that is
  // not a failure: the abort flag must stay clear.
  ARequest.ParamsOnly = true;
  TPxJPEGDecodeResult AResult;
  bool AAborted = false;
  EXPECT_EQ(DecodeFile(Edited, ABitmap, ARequest, AResult, AAborted), 0);
  EXPECT_FALSE(AAborted);
  EXPECT_TRUE(ABitmap.IsEmpty());
  EXPECT_TRUE(AResult.Progressive);
  EXPECT_TRUE(AResult.SawJFIF);
  EXPECT_EQ(AResult.StoredWidth, 67);
  EXPECT_EQ(AResult.StoredHeight, 45);
  EXPECT_EQ(AResult.FileSpace, TPxJPEGFileSpace::YCbCr);
  EXPECT_EQ(AResult.DensityUnit, 2);
  EXPECT_EQ(AResult.XDensity, 118);
  EXPECT_EQ(AResult.YDensity, 59);
  // Just the two inserted segments are listed. The JFIF header shows up in SawJFIF and the density
  // fields instead.
  ASSERT_EQ(AResult.Markers.size(), 2u);
  EXPECT_EQ(AResult.Markers[0].Code, 0xE0);
  // Data holds the payload without the marker and the length bytes.
  EXPECT_EQ(std::string(AResult.Markers[0].Data.begin(), AResult.Markers[0].Data.end()), std::string("XTRA\x01", 5));
  EXPECT_EQ(AResult.Markers[1].Code, 0xFE);
}

TEST(JPEGDecoder, AutomaticScaleTakesTheLargestReductionThatStillFits) {
  struct {
    int Width, Height, WantedW, WantedH, Denominator;
  } Cases[] = {
      {1600, 1200, 100, 100, 8},  {1600, 1200, 500, 500, 2}, {1600, 1200, 1600, 1200, 1},
      {1600, 1200, 2000, 100, 1}, {1600, 1200, 0, 100, 1},   {1600, 1200, 400, 300, 4},
  };
  // Scale 0 asks for the automatic choice, and both sides must stay at least as large as wanted.
  // For 500 x 500, half size gives 800 x 600 and a quarter only 400 x 300, so the answer is 2. For
  // 400 x 300 the quarter fits exactly and gives 4. A wanted side of 0 gives no reduction.
  for (const auto& AC : Cases) {
    SCOPED_TRACE(std::to_string(AC.WantedW) + "x" + std::to_string(AC.WantedH));
    EXPECT_EQ(JPEGScaleDenominator(0, AC.Width, AC.Height, AC.WantedW, AC.WantedH), AC.Denominator);
  }
  // An explicit scale wins over the wanted size: 10 x 10 would allow a reduction by 8, yet scale 1
  // stays at 1.
  EXPECT_EQ(JPEGScaleDenominator(1, 1600, 1200, 10, 10), 1);
  EXPECT_EQ(JPEGScaleDenominator(4, 16, 16, 0, 0), 8);
}

TEST_F(JPEGDecoderAgainstDjpeg, MaxRowsStopsWithoutFailure) {
  fs::path AFile = Cjpeg("rows", FPpm, {});
  TPnm AExpected = ParsePnm(RunTool({"djpeg", "-pnm", AFile.string()}));
  TPxBitmap ABitmap;
  TPxJPEGDecodeRequest ARequest;
  // Stopping at the requested row is a normal end, so the return value is 10 and the abort flag
  // stays clear.
  ARequest.MaxRows = 10;
  TPxJPEGDecodeResult AResult;
  bool AAborted = false;
  EXPECT_EQ(DecodeFile(AFile, ABitmap, ARequest, AResult, AAborted), 10);
  EXPECT_FALSE(AAborted);
  Bytes AOurs = BitmapPixels(ABitmap);
  // Compares the first 10 x 67 x 3 = 2010 bytes, which are the ten top rows.
  EXPECT_TRUE(std::equal(AExpected.Pixels.begin(), AExpected.Pixels.begin() + 10 * 67 * 3, AOurs.begin()));
  // More rows asked than the image has: all rows, and the shortfall is a failure.
  ARequest.MaxRows = 100;
  EXPECT_EQ(DecodeFile(AFile, ABitmap, ARequest, AResult, AAborted), 45);
  EXPECT_TRUE(AAborted);
}

TEST_F(JPEGDecoderAgainstDjpeg, TruncatedDataFinishesWithWarnings) {
  fs::path AFile = Cjpeg("cut", FPpm, {});
  std::string ABytes = vindral::testing::ReadFileBytes(AFile);
  // Keeps the first two thirds of the bytes, so the end-of-image marker is gone as well.
  fs::path ACut = WriteFile("cut_short.jpg", ABytes.substr(0, ABytes.size() * 2 / 3));
  TPxBitmap ABitmap;
  TPxJPEGDecodeResult AResult;
  bool AAborted = false;
  // libjpeg makes up the missing data, so all 45 rows still come back. Only the Warnings count
  // tells the caller that the picture is damaged.
  EXPECT_EQ(DecodeFile(ACut, ABitmap, TPxJPEGDecodeRequest(), AResult, AAborted), 45);
  EXPECT_FALSE(AAborted);
  EXPECT_GT(AResult.Warnings, 0);
}

TEST(JPEGDecoder, BadInputSetsTheAbortFlag) {
  // In order: an empty stream, a start marker with nothing after it, a frame header whose length 2
  // leaves no room for its fields, and data without a start marker.
  const std::string Cases[] = {std::string(), std::string("\xFF\xD8", 2), std::string("\xFF\xD8\xFF\xC0\x00\x02", 6),
                               std::string("GIF89a not a jpeg")};
  for (const std::string& AData : Cases) {
    SCOPED_TRACE(AData.size());
    TBytesStream AIn(AData);
    TPxBitmap ABitmap;
    TPxJPEGDecodeResult AResult;
    bool AAborted = false;
    TProgressRec AProgress;
    // The decoder reports failure through this pointer, so the flag has to outlive the call. An
    // exception would fail the test too, as nothing here catches it.
    AProgress.AbortFlag = &AAborted;
    EXPECT_EQ(JPEGDecodeStream(AIn, &ABitmap, TPxJPEGDecodeRequest(), AResult, AProgress), 0);
    EXPECT_TRUE(AAborted);
  }
}

// Splits a JPEG into a tables-only stream and an abbreviated image stream.
void SplitTables(const std::string& JPEG, std::string& Tables, std::string& Image) {
  Tables = "\xFF\xD8";
  Image = "\xFF\xD8";
  size_t AP = 2;
  // Each step needs four bytes, the marker and the length. The walk ends at 0xDA, the start of
  // scan, because the compressed data after it is not made of length-prefixed segments.
  while (AP + 4 <= JPEG.size()) {
    uint8_t ACode = static_cast<uint8_t>(JPEG[AP + 1]);
    if (ACode == 0xDA) break;
    size_t ALength = (static_cast<uint8_t>(JPEG[AP + 2]) << 8) | static_cast<uint8_t>(JPEG[AP + 3]);
    // The length field leaves out the two marker bytes, hence + 2: a length of 67 is a 69 byte
    // segment. Quantization tables (0xDB) and Huffman tables (0xC4) go to Tables, all other
    // segments to Image.
    std::string Segment = JPEG.substr(AP, ALength + 2);
    (ACode == 0xDB || ACode == 0xC4 ? Tables : Image) += Segment;
    AP += ALength + 2;
  }
  Tables += "\xFF\xD9";
  // The rest, from the start of scan on, is copied whole and brings the file's own end marker.
  // Tables has none yet and gets one above.
  Image += JPEG.substr(AP);
}

TEST_F(JPEGDecoderAgainstDjpeg, AbbreviatedImageWithTablesStream) {
  fs::path AFile = Cjpeg("full", FPpm, {});
  TPnm AExpected = ParsePnm(RunTool({"djpeg", "-pnm", AFile.string()}));
  std::string ATables, AImage;
  SplitTables(vindral::testing::ReadFileBytes(AFile), ATables, AImage);
  TBytesStream ATablesStream(ATables), ImageStream(AImage);
  TPxBitmap ABitmap;
  TPxJPEGDecodeRequest ARequest;
  // Supplies the quantization and Huffman tables that the image stream lacks. The pixels must
  // equal those of the unsplit file.
  ARequest.Tables = &ATablesStream;
  TPxJPEGDecodeResult AResult;
  bool AAborted = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAborted;
  EXPECT_EQ(JPEGDecodeStream(ImageStream, &ABitmap, ARequest, AResult, AProgress), 45);
  EXPECT_FALSE(AAborted);
  EXPECT_EQ(BitmapPixels(ABitmap), AExpected.Pixels);
  // The image stream itself named as the tables stream is ignored.
  TBytesStream Whole(vindral::testing::ReadFileBytes(AFile));
  ARequest.Tables = &Whole;
  AAborted = false;
  EXPECT_EQ(JPEGDecodeStream(Whole, &ABitmap, ARequest, AResult, AProgress), 45);
  EXPECT_FALSE(AAborted);
}

TEST_F(JPEGDecoderAgainstDjpeg, InvertedCmykReadsLikeTheInvertedValues) {
  VINDRAL_REQUIRE_TOOL("python3");
  fs::path AFile = Pillow("cmyk", FPpm, "CMYK", "quality=95");
  TPxBitmap ARaw, Inverted, Plain;
  TPxJPEGDecodeResult AResult;
  bool AAborted = false;
  TPxJPEGDecodeRequest ANative;
  ANative.NativePixelFormat = true;
  // The native decode keeps the four stored channels. It is the reference from which both RGB
  // results are worked out below.
  DecodeFile(AFile, ARaw, ANative, AResult, AAborted);
  ASSERT_EQ(ARaw.PixelFormat(), pxCMYK);
  EXPECT_EQ(AResult.FileSpace, TPxJPEGFileSpace::CMYK);
  TPxJPEGDecodeRequest Invert;
  Invert.InvertCMYK = true;
  DecodeFile(AFile, Inverted, Invert, AResult, AAborted);
  DecodeFile(AFile, Plain, TPxJPEGDecodeRequest(), AResult, AAborted);
  ASSERT_EQ(Inverted.PixelFormat(), px24RGB);
  // The stored values inverted and then converted, row by row.
  for (int AY = 0; AY < ARaw.Height(); ++AY) {
    // A copy, because the values are inverted in place further down and ARaw has to keep the
    // stored ones.
    std::vector<TCMYK> ARow(reinterpret_cast<TCMYK*>(ARaw.GetScanline(AY)),
                            reinterpret_cast<TCMYK*>(ARaw.GetScanline(AY)) + ARaw.Width());
    std::vector<TRGB> ADirect(ARow.size()), Flipped(ARow.size());
    // Must run before the loop that inverts ARow, or ADirect would hold the inverted colours as
    // well.
    CMYKToRGBRow(ARow.data(), ADirect.data(), ARaw.Width());
    for (TCMYK& AV : ARow) AV = {uint8_t(255 - AV.c), uint8_t(255 - AV.m), uint8_t(255 - AV.y), uint8_t(255 - AV.k)};
    CMYKToRGBRow(ARow.data(), Flipped.data(), ARaw.Width());
    // Size times 3 covers just the pixels of the row and leaves out padding at the end of a
    // scanline.
    ASSERT_EQ(0, std::memcmp(Flipped.data(), Inverted.GetScanline(AY), Flipped.size() * 3)) << AY;
    ASSERT_EQ(0, std::memcmp(ADirect.data(), Plain.GetScanline(AY), ADirect.size() * 3)) << AY;
  }
}

}  // namespace

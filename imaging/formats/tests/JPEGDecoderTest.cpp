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

struct TProducer {
  const char* Name;
  const char* Tool;  // checked before use
  std::function<fs::path(const fs::path& Ppm, const fs::path& Pgm)> Make;
  bool Cmyk = false;
};

fs::path Cjpeg(const std::string& Name, const fs::path& In, std::vector<std::string> Options) {
  fs::path out = TestFile(Name + ".jpg");
  std::vector<std::string> argv = {"cjpeg"};
  argv.insert(argv.end(), Options.begin(), Options.end());
  argv.insert(argv.end(), {"-outfile", out.string(), In.string()});
  RunTool(argv);
  return out;
}

fs::path Convert(const std::string& Name, const fs::path& In, std::vector<std::string> Options) {
  fs::path out = TestFile(Name + ".jpg");
  std::vector<std::string> argv = {"convert", In.string()};
  argv.insert(argv.end(), Options.begin(), Options.end());
  argv.push_back(out.string());
  RunTool(argv);
  return out;
}

fs::path Pillow(const std::string& Name, const fs::path& In, const std::string& Mode, const std::string& Options) {
  fs::path out = TestFile(Name + ".jpg");
  RunTool({"python3", "-c",
           "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('" + Mode +
               "')\nim.save(sys.argv[2], " + Options + ")\n",
           In.string(), out.string()});
  return out;
}

const std::vector<TProducer>& Producers() {
  static const std::vector<TProducer> list = {
      {"cjpeg_baseline", "cjpeg",
       [](auto& ppm, auto&) {
         return Cjpeg("cjpeg_baseline", ppm, {"-quality", "85"});
       }},
      {"cjpeg_progressive", "cjpeg",
       [](auto& ppm, auto&) { return Cjpeg("cjpeg_progressive", ppm, {"-progressive"}); }},
      {"cjpeg_gray", "cjpeg", [](auto&, auto& pgm) { return Cjpeg("cjpeg_gray", pgm, {}); }},
      {"cjpeg_restart", "cjpeg",
       [](auto& ppm, auto&) {
         return Cjpeg("cjpeg_restart", ppm, {"-restart", "1B", "-sample", "2x1"});
       }},
      {"cjpeg_restart_rows", "cjpeg",
       [](auto& ppm, auto&) {
         return Cjpeg("cjpeg_restart_rows", ppm, {"-restart", "1", "-progressive"});
       }},
      {"cjpeg_444_optimized", "cjpeg",
       [](auto& ppm, auto&) {
         return Cjpeg("cjpeg_444", ppm, {"-sample", "1x1", "-optimize"});
       }},
      {"cjpeg_rgb", "cjpeg", [](auto& ppm, auto&) { return Cjpeg("cjpeg_rgb", ppm, {"-rgb"}); }},
      {"cjpeg_arithmetic", "cjpeg", [](auto& ppm, auto&) { return Cjpeg("cjpeg_arith", ppm, {"-arithmetic"}); }},
      {"magick_baseline", "convert",
       [](auto& ppm, auto&) {
         return Convert("magick_baseline", ppm, {"-quality", "90"});
       }},
      {"magick_progressive", "convert",
       [](auto& ppm, auto&) {
         return Convert("magick_progressive", ppm, {"-interlace", "Plane"});
       }},
      {"magick_gray", "convert",
       [](auto& ppm, auto&) {
         return Convert("magick_gray", ppm, {"-colorspace", "Gray"});
       }},
      {"magick_ycck", "convert",
       [](auto& ppm, auto&) {
         return Convert("magick_ycck", ppm, {"-colorspace", "CMYK"});
       },
       true},
      {"pillow_baseline", "python3",
       [](auto& ppm, auto&) { return Pillow("pillow_baseline", ppm, "RGB", "quality=75"); }},
      {"pillow_progressive", "python3",
       [](auto& ppm, auto&) { return Pillow("pillow_progressive", ppm, "RGB", "progressive=True, subsampling=0"); }},
      {"pillow_gray", "python3", [](auto& ppm, auto&) { return Pillow("pillow_gray", ppm, "L", "quality=90"); }},
      {"pillow_cmyk", "python3", [](auto& ppm, auto&) { return Pillow("pillow_cmyk", ppm, "CMYK", "quality=90"); },
       true},
  };
  return list;
}

// djpeg turns CMYK into RGB as R = C x K / 255 (each rounded) on the values
// as stored; the same from our CMYK bitmap.
Bytes CmykAsDjpegRgb(TPxBitmap& B) {
  Bytes cmyk = BitmapPixels(B), out;
  for (size_t i = 0; i + 3 < cmyk.size(); i += 4)
    for (int c = 0; c < 3; ++c)
      out.push_back(static_cast<uint8_t>(static_cast<double>(cmyk[i + c]) * cmyk[i + 3] / 255.0 + 0.5));
  return out;
}

class JPEGDecoderAgainstDjpeg : public ::testing::Test {
 protected:
  void SetUp() override {
    FPpm = WriteFile("in.ppm", PnmBytes(TestPicture(67, 45, 3)));
    FPgm = WriteFile("in.pgm", PnmBytes(TestPicture(67, 45, 1)));
  }
  fs::path FPpm, FPgm;
};

TEST_F(JPEGDecoderAgainstDjpeg, EveryProducerAndScaleDecodesLikeDjpeg) {
  VINDRAL_REQUIRE_TOOL("djpeg");
  const std::pair<int, std::string> scales[] = {{1, "1/1"}, {2, "1/2"}, {3, "1/4"}, {4, "1/8"}};
  for (const TProducer& producer : Producers()) {
    SCOPED_TRACE(producer.Name);
    if (vindral::testing::ToolPath(producer.Tool).empty()) continue;
    fs::path file = producer.Make(FPpm, FPgm);
    for (const auto& [scale, fraction] : scales) {
      SCOPED_TRACE(fraction);
      TPnm expected = ParsePnm(RunTool({"djpeg", "-pnm", "-scale", fraction, file.string()}));
      // Gray files also decode into the colour bitmap; compare in the native format.
      TPxBitmap bitmap;
      TPxJPEGDecodeRequest request;
      request.Scale = scale;
      request.NativePixelFormat = true;
      TPxJPEGDecodeResult result;
      bool aborted = false;
      int rows = DecodeFile(file, bitmap, request, result, aborted);
      ASSERT_FALSE(aborted);
      EXPECT_EQ(rows, expected.Height);
      EXPECT_EQ(bitmap.Width(), expected.Width);
      EXPECT_EQ(result.ScaleDenom, 1 << (scale - 1));
      Bytes ours = producer.Cmyk ? CmykAsDjpegRgb(bitmap) : BitmapPixels(bitmap);
      EXPECT_EQ(MaxDifference(ours, expected.Pixels), 0);
    }
  }
}

TEST_F(JPEGDecoderAgainstDjpeg, GrayIntoColourBitmapRepeatsTheValue) {
  VINDRAL_REQUIRE_TOOL("djpeg");
  fs::path file = Cjpeg("gray", FPgm, {});
  TPnm expected = ParsePnm(RunTool({"djpeg", "-pnm", file.string()}));
  TPxBitmap bitmap;
  TPxJPEGDecodeResult result;
  bool aborted = false;
  DecodeFile(file, bitmap, TPxJPEGDecodeRequest(), result, aborted);
  ASSERT_EQ(bitmap.PixelFormat(), px24RGB);
  EXPECT_EQ(result.FileSpace, TPxJPEGFileSpace::Gray);
  Bytes rgb = BitmapPixels(bitmap), gray;
  for (size_t i = 0; i < rgb.size(); i += 3) {
    ASSERT_TRUE(rgb[i] == rgb[i + 1] && rgb[i] == rgb[i + 2]);
    gray.push_back(rgb[i]);
  }
  EXPECT_EQ(gray, expected.Pixels);
}

TEST_F(JPEGDecoderAgainstDjpeg, DctMethodsMatchDjpeg) {
  VINDRAL_REQUIRE_TOOL("djpeg");
  fs::path file = Cjpeg("dct", FPpm, {"-quality", "60"});
  const std::pair<int, const char*> methods[] = {{0, "int"}, {1, "fast"}, {2, "float"}};
  for (const auto& [method, name] : methods) {
    SCOPED_TRACE(name);
    TPnm expected = ParsePnm(RunTool({"djpeg", "-pnm", "-dct", name, file.string()}));
    TPxBitmap bitmap;
    TPxJPEGDecodeRequest request;
    request.DCTMethod = method;
    TPxJPEGDecodeResult result;
    bool aborted = false;
    DecodeFile(file, bitmap, request, result, aborted);
    EXPECT_EQ(MaxDifference(BitmapPixels(bitmap), expected.Pixels), 0);
  }
}

TEST_F(JPEGDecoderAgainstDjpeg, HeaderFieldsAndSavedSegments) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  fs::path file = Cjpeg("header", FPpm, {"-progressive"});
  // Density 118 x 59 dots per centimetre, then a second APP0 and a comment
  // after the JFIF header.
  std::string bytes = vindral::testing::ReadFileBytes(file);
  bytes.replace(13, 5, std::string("\x02\x00\x76\x00\x3B", 5));
  std::string extra = std::string("\xFF\xE0\x00\x07XTRA\x01", 9) + std::string("\xFF\xFE\x00\x06note", 8);
  bytes.insert(20, extra);  // the JFIF APP0 is 2 + 18 bytes
  fs::path edited = WriteFile("edited.jpg", bytes);
  TPxBitmap bitmap;
  TPxJPEGDecodeRequest request;
  request.ParamsOnly = true;
  TPxJPEGDecodeResult result;
  bool aborted = false;
  EXPECT_EQ(DecodeFile(edited, bitmap, request, result, aborted), 0);
  EXPECT_FALSE(aborted);
  EXPECT_TRUE(bitmap.IsEmpty());
  EXPECT_TRUE(result.Progressive);
  EXPECT_TRUE(result.SawJFIF);
  EXPECT_EQ(result.StoredWidth, 67);
  EXPECT_EQ(result.StoredHeight, 45);
  EXPECT_EQ(result.FileSpace, TPxJPEGFileSpace::YCbCr);
  EXPECT_EQ(result.DensityUnit, 2);
  EXPECT_EQ(result.XDensity, 118);
  EXPECT_EQ(result.YDensity, 59);
  ASSERT_EQ(result.Markers.size(), 2u);
  EXPECT_EQ(result.Markers[0].Code, 0xE0);
  EXPECT_EQ(std::string(result.Markers[0].Data.begin(), result.Markers[0].Data.end()), std::string("XTRA\x01", 5));
  EXPECT_EQ(result.Markers[1].Code, 0xFE);
}

TEST(JPEGDecoder, AutomaticScaleTakesTheLargestReductionThatStillFits) {
  struct {
    int Width, Height, WantedW, WantedH, Denominator;
  } cases[] = {
      {1600, 1200, 100, 100, 8},  {1600, 1200, 500, 500, 2}, {1600, 1200, 1600, 1200, 1},
      {1600, 1200, 2000, 100, 1}, {1600, 1200, 0, 100, 1},   {1600, 1200, 400, 300, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.WantedW) + "x" + std::to_string(c.WantedH));
    EXPECT_EQ(JPEGScaleDenominator(0, c.Width, c.Height, c.WantedW, c.WantedH), c.Denominator);
  }
  EXPECT_EQ(JPEGScaleDenominator(1, 1600, 1200, 10, 10), 1);
  EXPECT_EQ(JPEGScaleDenominator(4, 16, 16, 0, 0), 8);
}

TEST_F(JPEGDecoderAgainstDjpeg, MaxRowsStopsWithoutFailure) {
  fs::path file = Cjpeg("rows", FPpm, {});
  TPnm expected = ParsePnm(RunTool({"djpeg", "-pnm", file.string()}));
  TPxBitmap bitmap;
  TPxJPEGDecodeRequest request;
  request.MaxRows = 10;
  TPxJPEGDecodeResult result;
  bool aborted = false;
  EXPECT_EQ(DecodeFile(file, bitmap, request, result, aborted), 10);
  EXPECT_FALSE(aborted);
  Bytes ours = BitmapPixels(bitmap);
  EXPECT_TRUE(std::equal(expected.Pixels.begin(), expected.Pixels.begin() + 10 * 67 * 3, ours.begin()));
  // More rows asked than the image has: all rows, and the shortfall is a failure.
  request.MaxRows = 100;
  EXPECT_EQ(DecodeFile(file, bitmap, request, result, aborted), 45);
  EXPECT_TRUE(aborted);
}

TEST_F(JPEGDecoderAgainstDjpeg, TruncatedDataFinishesWithWarnings) {
  fs::path file = Cjpeg("cut", FPpm, {});
  std::string bytes = vindral::testing::ReadFileBytes(file);
  fs::path cut = WriteFile("cut_short.jpg", bytes.substr(0, bytes.size() * 2 / 3));
  TPxBitmap bitmap;
  TPxJPEGDecodeResult result;
  bool aborted = false;
  EXPECT_EQ(DecodeFile(cut, bitmap, TPxJPEGDecodeRequest(), result, aborted), 45);
  EXPECT_FALSE(aborted);
  EXPECT_GT(result.Warnings, 0);
}

TEST(JPEGDecoder, BadInputSetsTheAbortFlag) {
  const std::string cases[] = {std::string(), std::string("\xFF\xD8", 2), std::string("\xFF\xD8\xFF\xC0\x00\x02", 6),
                               std::string("GIF89a not a jpeg")};
  for (const std::string& data : cases) {
    SCOPED_TRACE(data.size());
    TBytesStream in(data);
    TPxBitmap bitmap;
    TPxJPEGDecodeResult result;
    bool aborted = false;
    TProgressRec progress;
    progress.AbortFlag = &aborted;
    EXPECT_EQ(JPEGDecodeStream(in, &bitmap, TPxJPEGDecodeRequest(), result, progress), 0);
    EXPECT_TRUE(aborted);
  }
}

// Splits a JPEG into a tables-only stream and an abbreviated image stream.
void SplitTables(const std::string& JPEG, std::string& Tables, std::string& Image) {
  Tables = "\xFF\xD8";
  Image = "\xFF\xD8";
  size_t p = 2;
  while (p + 4 <= JPEG.size()) {
    uint8_t code = static_cast<uint8_t>(JPEG[p + 1]);
    if (code == 0xDA) break;
    size_t length = (static_cast<uint8_t>(JPEG[p + 2]) << 8) | static_cast<uint8_t>(JPEG[p + 3]);
    std::string segment = JPEG.substr(p, length + 2);
    (code == 0xDB || code == 0xC4 ? Tables : Image) += segment;
    p += length + 2;
  }
  Tables += "\xFF\xD9";
  Image += JPEG.substr(p);
}

TEST_F(JPEGDecoderAgainstDjpeg, AbbreviatedImageWithTablesStream) {
  fs::path file = Cjpeg("full", FPpm, {});
  TPnm expected = ParsePnm(RunTool({"djpeg", "-pnm", file.string()}));
  std::string tables, image;
  SplitTables(vindral::testing::ReadFileBytes(file), tables, image);
  TBytesStream tablesStream(tables), imageStream(image);
  TPxBitmap bitmap;
  TPxJPEGDecodeRequest request;
  request.Tables = &tablesStream;
  TPxJPEGDecodeResult result;
  bool aborted = false;
  TProgressRec progress;
  progress.AbortFlag = &aborted;
  EXPECT_EQ(JPEGDecodeStream(imageStream, &bitmap, request, result, progress), 45);
  EXPECT_FALSE(aborted);
  EXPECT_EQ(BitmapPixels(bitmap), expected.Pixels);
  // The image stream itself named as the tables stream is ignored.
  TBytesStream whole(vindral::testing::ReadFileBytes(file));
  request.Tables = &whole;
  aborted = false;
  EXPECT_EQ(JPEGDecodeStream(whole, &bitmap, request, result, progress), 45);
  EXPECT_FALSE(aborted);
}

TEST_F(JPEGDecoderAgainstDjpeg, InvertedCmykReadsLikeTheInvertedValues) {
  VINDRAL_REQUIRE_TOOL("python3");
  fs::path file = Pillow("cmyk", FPpm, "CMYK", "quality=95");
  TPxBitmap raw, inverted, plain;
  TPxJPEGDecodeResult result;
  bool aborted = false;
  TPxJPEGDecodeRequest native;
  native.NativePixelFormat = true;
  DecodeFile(file, raw, native, result, aborted);
  ASSERT_EQ(raw.PixelFormat(), pxCMYK);
  EXPECT_EQ(result.FileSpace, TPxJPEGFileSpace::CMYK);
  TPxJPEGDecodeRequest invert;
  invert.InvertCMYK = true;
  DecodeFile(file, inverted, invert, result, aborted);
  DecodeFile(file, plain, TPxJPEGDecodeRequest(), result, aborted);
  ASSERT_EQ(inverted.PixelFormat(), px24RGB);
  // The stored values inverted and then converted, row by row.
  for (int y = 0; y < raw.Height(); ++y) {
    std::vector<TCMYK> row(reinterpret_cast<TCMYK*>(raw.GetScanline(y)),
                           reinterpret_cast<TCMYK*>(raw.GetScanline(y)) + raw.Width());
    std::vector<TRGB> direct(row.size()), flipped(row.size());
    CMYKToRGBRow(row.data(), direct.data(), raw.Width());
    for (TCMYK& v : row) v = {uint8_t(255 - v.c), uint8_t(255 - v.m), uint8_t(255 - v.y), uint8_t(255 - v.k)};
    CMYKToRGBRow(row.data(), flipped.data(), raw.Width());
    ASSERT_EQ(0, std::memcmp(flipped.data(), inverted.GetScanline(y), flipped.size() * 3)) << y;
    ASSERT_EQ(0, std::memcmp(direct.data(), plain.GetScanline(y), direct.size() * 3)) << y;
  }
}

}  // namespace

// The JPEG codec on the parameter record and through the I/O component:
// resolution, scale, markers, the ICC profile, IPTC and XMP read back by
// exiftool, the 12-byte stream header, and the marker refresh before a save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/formats/jpeg/JPEGCodec.h"
#include "imaging/formats/tests/JPEGTestSupport.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/PxXMP.h"
#include "imaging/io/RasterIO.h"
#include "platform/rtl/Streams.h"

using namespace vindral;
using namespace vindral::jpegtest;

namespace {

std::string Cjpeg(const std::string& Name, int Width, int Height, std::vector<std::string> Options = {}) {
  fs::path ppm = WriteFile(Name + ".ppm", PnmBytes(TestPicture(Width, Height)));
  fs::path out = TestFile(Name + ".jpg");
  std::vector<std::string> argv = {"cjpeg"};
  argv.insert(argv.end(), Options.begin(), Options.end());
  argv.insert(argv.end(), {"-outfile", out.string(), ppm.string()});
  RunTool(argv);
  return vindral::testing::ReadFileBytes(out);
}

int Read(const std::string& JPEG, TPxBitmap& Bitmap, TIOParamsVals& Params, bool& Aborted, bool ParamsOnly = false) {
  TBytesStream in(JPEG);
  Aborted = false;
  TProgressRec progress;
  progress.AbortFlag = &Aborted;
  return ReadJPEGStream(in, nullptr, &Bitmap, Params, progress,
                        {.ParamsOnly = ParamsOnly, .NativePixelFormat = Params.IsNativePixelFormat});
}

TEST(JPEGCodec, StartWithin150BytesAndTheHeaderFields) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  std::string jpeg = Cjpeg("a", 40, 30, {"-progressive"});
  // Density 118 dots per centimetre.
  jpeg.replace(13, 5, std::string("\x02\x00\x76\x00\x76", 5));
  for (int prefix : {0, 149, 150}) {
    SCOPED_TRACE(prefix);
    TPxBitmap bitmap;
    TIOParamsVals params;
    bool aborted = false;
    int rows = Read(std::string(static_cast<size_t>(prefix), 'z') + jpeg, bitmap, params, aborted);
    EXPECT_EQ(aborted, prefix == 150);
    if (prefix == 150) continue;
    EXPECT_EQ(rows, 30);
    EXPECT_EQ(params.Width, 40);
    EXPECT_EQ(params.DpiX, 299);
    EXPECT_EQ(params.DpiY, 299);
    EXPECT_TRUE(params.JPEG_Progressive);
    EXPECT_EQ(params.JPEG_ColorSpace, ioJPEG_YCbCr);
    EXPECT_EQ(params.SamplesPerPixel, 3);
    EXPECT_EQ(params.ImageCount, 1);
  }
}

TEST(JPEGCodec, AutomaticScaleFromTheWantedSize) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  std::string jpeg = Cjpeg("big", 1600, 1200);
  const std::pair<int, int> cases[] = {{100, 8}, {500, 2}};
  for (const auto& [wanted, denominator] : cases) {
    TPxBitmap bitmap;
    TIOParamsVals params;
    params.JPEG_Scale = ioJPEG_AUTOCALC;
    params.Width = params.Height = wanted;
    bool aborted = false;
    Read(jpeg, bitmap, params, aborted);
    EXPECT_EQ(params.JPEG_Scale_Used, denominator);
    EXPECT_EQ(bitmap.Width(), 1600 / denominator);
    EXPECT_EQ(params.Width, 1600 / denominator);
    EXPECT_EQ(params.OriginalWidth, 1600);
  }
}

TEST(JPEGCodec, MarkersKeepAllButTheFirstApp0) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  std::string jpeg = Cjpeg("m", 16, 16);
  jpeg.insert(20, std::string("\xFF\xE0\x00\x06"
                              "ABCD",
                              8) +
                      std::string("\xFF\xFE\x00\x04hi", 6));
  TPxBitmap bitmap;
  TIOParamsVals params;
  bool aborted = false;
  Read(jpeg, bitmap, params, aborted, true);
  ASSERT_EQ(params.JPEG_MarkerList.Count(), 2);
  EXPECT_EQ(params.JPEG_MarkerList.MarkerType(0), 0xE0);
  EXPECT_EQ(params.JPEG_MarkerList.MarkerLength(0), 4);
  EXPECT_EQ(params.JPEG_MarkerList.MarkerType(1), 0xFE);
}

TEST(JPEGCodec, IccProfileIsLoaded) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  const char* profile = "/usr/share/color/icc/ghostscript/srgb.icc";
  if (!fs::exists(profile)) GTEST_SKIP() << "no ICC profile on this machine";
  std::string jpeg = Cjpeg("icc", 16, 16, {"-icc", profile});
  TPxBitmap bitmap;
  TIOParamsVals params;
  bool aborted = false;
  Read(jpeg, bitmap, params, aborted, true);
  ASSERT_NE(params.InputICCProfile(), nullptr);
  EXPECT_TRUE(params.InputICCProfile()->IsValid());
  std::string raw(params.InputICCProfile()->Raw().begin(), params.InputICCProfile()->Raw().end());
  EXPECT_EQ(raw, vindral::testing::ReadFileBytes(profile));
}

TEST(JPEGCodec, CmykFilesGetJfifAndOneAdobeSegment) {
  TPxBitmap bitmap;
  bitmap.Allocate(24, 16, px24RGB);
  bitmap.Fill(128);
  TIOParamsVals params;
  params.JPEG_ColorSpace = ioJPEG_CMYK;
  params.JPEG_MarkerList.AddMarker(0xEE, "Adobe\0\0\0\0\0\0\0", 12);
  TBytesStream out;
  TProgressRec progress;
  WriteJPEGStream(out, bitmap, params, progress);
  std::string jpeg = out.Bytes();
  EXPECT_EQ(CountSegments(jpeg, 0xE0), 1);
  EXPECT_EQ(CountSegments(jpeg, 0xEE), 1);
  TPxBitmap back;
  TIOParamsVals read;
  bool aborted = false;
  Read(jpeg, back, read, aborted);
  EXPECT_EQ(read.JPEG_ColorSpace, ioJPEG_CMYK);
  EXPECT_EQ(read.SamplesPerPixel, 4);
  EXPECT_LE(MeanDifference(BitmapPixels(back), BitmapPixels(bitmap)), 3.0);
}

TEST(JPEGCodec, IptcXmpAndResolutionReadBackInExiftool) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  TRasterIO io;
  io.WorkingBitmap()->Allocate(32, 24, px24RGB);
  io.WorkingBitmap()->Fill(200);
  TIOParamsVals& params = io.Params();
  params.SetDpiX(150);
  params.SetDpiY(75);
  params.IPTC_Info.AddString(2, 5, "Titel des Bildes");
  params.IPTC_Info.AddString(2, 25, "Schlagwort");
  params.XMP_Info =
      "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
      "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
      "xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:creator><rdf:Seq><rdf:li>Vindral</rdf:li></rdf:Seq>"
      "</dc:creator></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
  fs::path file = TestFile("meta.jpg");
  io.SaveToFileJPEG(file.string());
  ASSERT_FALSE(io.Aborting());
  std::string tags = RunTool({"exiftool", "-a", "-G1", "-s", file.string()});
  EXPECT_NE(tags.find("[IPTC]          ObjectName                      : Titel des Bildes"), std::string::npos) << tags;
  EXPECT_NE(tags.find("[IPTC]          Keywords                        : Schlagwort"), std::string::npos) << tags;
  EXPECT_NE(tags.find("[XMP-dc]        Creator                         : Vindral"), std::string::npos) << tags;
  EXPECT_NE(tags.find("[JFIF]          XResolution                     : 150"), std::string::npos) << tags;
  EXPECT_NE(tags.find("[JFIF]          YResolution                     : 75"), std::string::npos) << tags;

  // Read back: the same IPTC datasets and XMP packet.
  TRasterIO back;
  back.LoadFromFileJPEG(file.string());
  ASSERT_FALSE(back.Aborting());
  EXPECT_EQ(back.Params().XMP_Info, params.XMP_Info);
  int title = back.Params().IPTC_Info.IndexOf(2, 5);
  ASSERT_GE(title, 0);
  EXPECT_EQ(back.Params().IPTC_Info.StringOf(title), "Titel des Bildes");
  EXPECT_EQ(back.Params().DpiX, 150);
}

TEST(JPEGCodec, PhotoshopResolutionResourceFollowsTheParameters) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  VINDRAL_REQUIRE_TOOL("cjpeg");
  // An APP13 with the Photoshop resolution resource (72 dpi) after the JFIF header.
  std::string resource = std::string(
                             "Photoshop 3.0\0"
                             "8BIM\x03\xED\0\0\0\0\0\x10",
                             26) +
                         std::string("\0\x48\0\0\0\x01\0\x01\0\x48\0\0\0\x01\0\x01", 16);
  size_t length = resource.size() + 2;
  std::string jpeg = Cjpeg("ps", 16, 16);
  jpeg.insert(20, std::string("\xFF\xED", 2) + static_cast<char>(length >> 8) + static_cast<char>(length) + resource);
  fs::path file = WriteFile("ps.jpg", jpeg);
  ASSERT_NE(RunTool({"exiftool", "-s", "-Photoshop:XResolution", file.string()}).find(": 72"), std::string::npos);
  TRasterIO io;
  io.LoadFromFileJPEG(file.string());
  io.Params().SetDpiX(240);
  io.Params().SetDpiY(120);
  fs::path saved = TestFile("ps_saved.jpg");
  io.SaveToFileJPEG(saved.string());
  std::string tags = RunTool({"exiftool", "-a", "-G1", "-s", "-Photoshop:all", saved.string()});
  EXPECT_NE(tags.find("XResolution                     : 240"), std::string::npos) << tags;
  EXPECT_NE(tags.find("YResolution                     : 120"), std::string::npos) << tags;

  // Changing the IPTC replaces only its own resource: the resolution stays.
  io.Params().IPTC_Info.AddString(2, 25, "Stichwort");
  fs::path keyword = TestFile("ps_keyword.jpg");
  io.SaveToFileJPEG(keyword.string());
  tags = RunTool({"exiftool", "-a", "-G1", "-s", "-Photoshop:XResolution", "-IPTC:Keywords", keyword.string()});
  EXPECT_NE(tags.find("XResolution                     : 240"), std::string::npos) << tags;
  EXPECT_NE(tags.find("Keywords                        : Stichwort"), std::string::npos) << tags;
  io.Params().IPTC_Info.Clear();
  fs::path cleared = TestFile("ps_cleared.jpg");
  io.SaveToFileJPEG(cleared.string());
  tags = RunTool({"exiftool", "-a", "-G1", "-s", "-Photoshop:XResolution", "-IPTC:Keywords", cleared.string()});
  EXPECT_NE(tags.find("XResolution                     : 240"), std::string::npos) << tags;
  EXPECT_EQ(tags.find("Keywords"), std::string::npos) << tags;
}

TEST(JPEGCodec, StreamHeaderLeavesThePositionAtTheNextImage) {
  TRasterIO io;
  io.SetStreamHeaders(true);
  io.WorkingBitmap()->Allocate(20, 10, px24RGB);
  io.WorkingBitmap()->Fill(50);
  TMemoryStream stream;
  io.SaveToStreamJPEG(stream);
  int64_t first = stream.Position();
  io.WorkingBitmap()->Allocate(7, 5, px24RGB);
  io.SaveToStreamJPEG(stream);
  std::string bytes(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
  EXPECT_EQ(bytes.substr(0, 8), std::string("JFIF\0\0\0\0", 8));
  uint32_t length = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8 |
                    static_cast<uint8_t>(bytes[10]) << 16 | static_cast<uint8_t>(bytes[11]) << 24;
  EXPECT_EQ(static_cast<int64_t>(length) + 12, first);

  TRasterIO reader;
  stream.SetPosition(0);
  reader.LoadFromStreamJPEG(stream);
  EXPECT_EQ(stream.Position(), first);
  EXPECT_EQ(reader.WorkingBitmap()->Width(), 20);
  reader.LoadFromStreamJPEG(stream);
  EXPECT_EQ(reader.WorkingBitmap()->Width(), 7);
  EXPECT_EQ(stream.Position(), stream.Size());
}

TEST(JPEGCodec, EncodingParametersWriteWhatCjpegWrites) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  // With the same settings the files are the same behind the JFIF header
  // (cjpeg writes an aspect ratio there, we a resolution).
  const int width = 67, height = 45;
  TPnm picture = TestPicture(width, height);
  TPxBitmap bitmap;
  bitmap.Allocate(width, height, px24RGB);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * 3; ++x)
      bitmap.GetScanline(y)[x] = picture.Pixels[static_cast<size_t>(y) * width * 3 + x / 3 * 3 + 2 - x % 3];
  auto behindJfif = [](const std::string& J) {
    size_t length = (static_cast<uint8_t>(J[4]) << 8) | static_cast<uint8_t>(J[5]);
    return J.substr(4 + length);
  };
  const struct {
    int Quality, Smooth, Subsampling;
    TIOJPEGDctMethod Dct;
    TIOJPEGColorspace Space;
    bool Optimal, Progressive;
    std::vector<std::string> Cjpeg;
  } cases[] = {
      {75, 0, 1, ioJPEG_ISLOW, ioJPEG_YCbCr, false, false, {"-quality", "75"}},
      {90, 0, 0, ioJPEG_ISLOW, ioJPEG_YCbCr, false, false, {"-quality", "90", "-sample", "2x1"}},
      {50, 0, 2, ioJPEG_ISLOW, ioJPEG_YCbCr, false, false, {"-quality", "50", "-sample", "1x1"}},
      {10, 0, 1, ioJPEG_ISLOW, ioJPEG_YCbCr, false, false, {"-quality", "10", "-baseline"}},
      {75, 0, 1, ioJPEG_ISLOW, ioJPEG_YCbCr, true, false, {"-optimize"}},
      {75, 30, 1, ioJPEG_ISLOW, ioJPEG_YCbCr, false, false, {"-smooth", "30"}},
      {75, 0, 1, ioJPEG_IFAST, ioJPEG_YCbCr, false, false, {"-dct", "fast"}},
      {75, 0, 1, ioJPEG_FLOAT, ioJPEG_YCbCr, false, false, {"-dct", "float"}},
      {75, 0, 1, ioJPEG_ISLOW, ioJPEG_YCbCr, true, true, {"-progressive", "-optimize"}},
      {75, 0, 1, ioJPEG_ISLOW, ioJPEG_GRAYLEV, false, false, {"-grayscale"}},
      {75, 0, 1, ioJPEG_ISLOW, ioJPEG_RGB, false, false, {"-rgb"}},
  };
  fs::path ppm = WriteFile("settings.ppm", PnmBytes(picture));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Cjpeg.front());
    TIOParamsVals params;
    params.JPEG_Quality = c.Quality;
    params.JPEG_Smooth = c.Smooth;
    params.JPEG_CromaSubsampling = c.Subsampling;
    params.JPEG_DCTMethod = c.Dct;
    params.JPEG_ColorSpace = c.Space;
    params.JPEG_OptimalHuffman = c.Optimal;
    params.JPEG_Progressive = c.Progressive;
    TBytesStream out;
    TProgressRec progress;
    WriteJPEGStream(out, bitmap, params, progress);
    std::vector<std::string> argv = {"cjpeg"};
    argv.insert(argv.end(), c.Cjpeg.begin(), c.Cjpeg.end());
    argv.push_back(ppm.string());
    EXPECT_EQ(behindJfif(out.Bytes()), behindJfif(RunTool(argv)));
  }
}

}  // namespace

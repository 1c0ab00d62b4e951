// The TIFF format through the parameter record and the I/O component: page
// parameters, multi-page loads, stream headers, and the EXIF and GPS
// directories as exiftool reads and writes them.
#include <cmath>

#include "imaging/formats/tests/TIFFTestSupport.h"
#include "imaging/formats/tiff/TIFFEXIF.h"
#include "imaging/formats/tiff/TIFFFormat.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/RasterIO.h"

using namespace vindral;
using namespace tifftest;

namespace {

std::string ExifTool(const std::string& File, const std::vector<std::string>& Tags) {
  std::vector<std::string> argv = {"exiftool", "-n", "-s", "-s", "-s"};
  for (const std::string& t : Tags) argv.push_back("-" + t);
  argv.push_back(File);
  std::string out;
  RunTool(argv, &out);
  return out;
}

std::vector<std::string> Lines(const std::string& S) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < S.size()) {
    size_t nl = S.find('\n', start);
    out.push_back(S.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

void ReadParams(const std::string& File, TIOParamsVals& P, int Index = 0) {
  std::string bytes = ReadFileBytes(File);
  TBytesStream s(bytes);
  bool aborting = false;
  TProgressRec progress;
  progress.AbortFlag = &aborting;
  std::unique_ptr<TPxMask> mask;
  int pages = 0;
  P.SetImageIndex(Index);
  ReadTIFFStream(nullptr, s, pages, &P, progress, mask, {.ParamsOnly = true, .RelativeOffsets = true, .NoAlpha = true});
  EXPECT_FALSE(aborting);
}

std::string WritePage(TPxBitmap* Bitmap, TIOParamsVals& P, const std::string& Name) {
  TBytesStream s;
  bool aborting = false;
  TProgressRec progress;
  progress.AbortFlag = &aborting;
  EXPECT_EQ(WriteTIFFStream(s, false, Bitmap, P, progress), 1);
  EXPECT_FALSE(aborting);
  std::string file = Path(Name);
  vindral::testing::WriteFileBytes(file, s.Bytes());
  return file;
}

}  // namespace

TEST(TIFFFormat, ReadsThePageParametersAndEveryPageThroughTheIOComponent) {
  VINDRAL_REQUIRE_TOOL("convert");
  VINDRAL_REQUIRE_TOOL("tiffcp");
  std::string a = Path("a.tif"), b = Path("b.tif"), pages = Path("pages.tif");
  RunTool({"convert", "rose:", "-units", "PixelsPerCentimeter", "-density", "118.11", "-set", "comment", "Rose",
           "-compress", "none", a});
  RunTool({"convert", "rose:", "-colorspace", "Gray", "-resize", "20x10!", "-compress", "none", b});
  RunTool({"tiffcp", "-c", "lzw", a, b, pages});

  TIOParamsVals p;
  ReadParams(pages, p);
  EXPECT_EQ(p.Width, 70);
  EXPECT_EQ(p.Height, 46);
  EXPECT_EQ(p.DpiX, 300);
  EXPECT_NEAR(p.EXIF_XResolution, 300, 0.01);
  EXPECT_EQ(p.EXIF_ResolutionUnit, 3);
  EXPECT_EQ(p.TIFF_Compression, ioTIFF_LZW);
  EXPECT_EQ(p.TIFF_PhotometInterpret, ioTIFF_RGB);
  EXPECT_EQ(p.TIFF_ImageDescription, "Rose");
  EXPECT_EQ(p.EXIF_ImageDescription, "Rose");
  EXPECT_EQ(p.ImageCount, 2);
  EXPECT_EQ(p.TIFF_ByteOrder, 1);

  TRasterIO io;
  io.Params().SetImageIndex(1);
  EXPECT_EQ(io.LoadFromFileTIFF(pages), 2);
  EXPECT_FALSE(io.Aborting());
  EXPECT_EQ(io.WorkingBitmap()->Width(), 20);
  EXPECT_EQ(io.Params().TIFF_PhotometInterpret, ioTIFF_BLACKISZERO);
  io.Params().SetImageIndex(5);
  io.LoadFromFileTIFF(pages);
  EXPECT_TRUE(io.Aborting());
}

TEST(TIFFFormat, SavesAndLoadsThroughTheIOComponentWithStreamHeaders) {
  TPxBitmap bitmap(9, 5, px24RGB);
  for (int x = 0; x < 9; ++x) bitmap.SetRGB(x, 2, TRGB{uint8_t(x * 20), 0, 255});
  auto io = TRasterIO::CreateFromBitmap(&bitmap);
  io->SetStreamHeaders(true);
  io->Params().TIFF_Compression = ioTIFF_PACKBITS;
  // The EXIF and GPS directories count from the same header as the page.
  io->Params().EXIF_HasEXIF = true;
  io->Params().SetEXIF_FNumber(2.8);
  io->Params().EXIF_DateTimeOriginal = "2024:05:06 07:08:09";
  io->Params().EXIF_GPSVersionID = "2.2.0.0";
  io->Params().EXIF_GPSMapDatum = "WGS-84";
  TBytesStream s(std::string("lead"));
  s.Seek(0, soEnd);
  io->SaveToStreamTIFF(s);
  ASSERT_FALSE(io->Aborting());
  s.WriteBuffer("tail", 4);
  EXPECT_EQ(s.Bytes().substr(4, 4), "TIFF");

  TPxBitmap back;
  auto reader = TRasterIO::CreateFromBitmap(&back);
  reader->SetStreamHeaders(true);
  s.SetPosition(4);
  EXPECT_EQ(reader->LoadFromStreamTIFF(s), 1);
  EXPECT_FALSE(reader->Aborting());
  char tail[4];
  s.ReadBuffer(tail, 4);
  EXPECT_EQ(std::string(tail, 4), "tail");
  EXPECT_EQ(back.GetRGB(7, 2), bitmap.GetRGB(7, 2));
  const TIOParamsVals& p = reader->Params();
  EXPECT_DOUBLE_EQ(p.EXIF_FNumber, 2.8);
  EXPECT_EQ(p.EXIF_DateTimeOriginal, "2024:05:06 07:08:09");
  EXPECT_EQ(p.EXIF_GPSVersionID, "2.2.0.0");
  EXPECT_EQ(p.EXIF_GPSMapDatum, "WGS-84");
}

TEST(TIFFFormat, WritesEXIFAndGPSThatExiftoolReads) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  TPxBitmap bitmap(8, 6, px24RGB);
  TIOParamsVals p;
  p.EXIF_HasEXIF = true;
  p.SetDpiX(240);
  p.SetDpiY(240);
  p.EXIF_XResolution = 240;
  p.EXIF_YResolution = 240;
  p.SetEXIF_Orientation(1);
  p.EXIF_Make = "Tarnwick";
  p.EXIF_Model = "V1";
  p.EXIF_DateTime = "2024:05:06 07:08:09";
  p.EXIF_ExifVersion = "0230";
  p.EXIF_DateTimeOriginal = "2024:05:06 07:08:09";
  p.SetEXIF_FNumber(2.8);
  p.SetEXIF_ExposureTime(0.004);
  p.SetEXIF_ExposureBiasValue(-0.7);
  p.SetEXIF_Flash(16);
  p.EXIF_ISOSpeedRatings[0] = 200;
  p.EXIF_UserCommentCode = std::string("ASCII\0\0\0", 8);
  p.EXIF_UserComment = "hi";
  p.EXIF_XPTitle = "Größe";
  p.EXIF_GPSVersionID = "2.2.0.0";
  p.EXIF_GPSLatitudeRef = "N";
  p.EXIF_GPSLatitudeDegrees = 52, p.EXIF_GPSLatitudeMinutes = 31, p.EXIF_GPSLatitudeSeconds = 12.5;
  p.EXIF_GPSLongitudeRef = "E";
  p.EXIF_GPSLongitudeDegrees = 13, p.EXIF_GPSLongitudeMinutes = 24, p.EXIF_GPSLongitudeSeconds = 0;
  p.EXIF_GPSDestLatitudeRef = "S";
  p.EXIF_GPSDestLongitudeRef = "W";
  p.EXIF_GPSAltitudeRef = "1";
  p.EXIF_GPSAltitude = 12.25;
  p.EXIF_GPSDateStamp = "2024:05:06";
  std::string file = WritePage(&bitmap, p, "exif.tif");
  EXPECT_EQ(RunProcess({Tool("tiffinfo"), file}).ExitCode, 0);

  std::vector<std::string> got = Lines(
      ExifTool(file, {"Make", "Model", "FNumber", "ExposureTime", "ExposureCompensation", "Flash", "ISO", "UserComment",
                      "XPTitle", "GPSVersionID", "GPSLatitude", "GPSLatitudeRef", "GPSLongitude", "GPSDestLatitudeRef",
                      "GPSDestLongitudeRef", "GPSAltitudeRef", "GPSAltitude", "GPSDateStamp", "ExifVersion"}));
  std::vector<std::string> want = {
      "Tarnwick",         "V1",  "2.8",  "0.004", "-0.7", "16", "200",    "hi", "Größe", "2 2 0 0",
      "52.5201388888889", "N",   "13.4", "S",     "W",    "1",  "-12.25",  // below sea level
      "2024:05:06",       "0230"};
  ASSERT_EQ(got.size(), want.size()) << ExifTool(file, {"a"});
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << i;

  // And our own reader gives the fields back.
  TIOParamsVals back;
  ReadParams(file, back);
  EXPECT_TRUE(back.EXIF_HasEXIF);
  EXPECT_DOUBLE_EQ(back.EXIF_FNumber, 2.8);
  EXPECT_NEAR(back.EXIF_ExposureBiasValue, -0.7, 1e-9);
  EXPECT_EQ(back.EXIF_UserComment, "hi");
  EXPECT_EQ(back.EXIF_UserCommentCode, std::string("ASCII\0\0\0", 8));
  EXPECT_EQ(back.EXIF_XPTitle, "Größe");
  EXPECT_EQ(back.EXIF_GPSVersionID, "2.2.0.0");
  EXPECT_EQ(back.EXIF_GPSDestLatitudeRef, "S");
  EXPECT_EQ(back.EXIF_GPSDestLongitudeRef, "W");
  EXPECT_DOUBLE_EQ(back.EXIF_GPSLatitudeSeconds, 12.5);
  EXPECT_EQ(back.EXIF_DateTimeOriginal, "2024:05:06 07:08:09");

  // An unset field is not written.
  p.SetEXIF_FNumber(-1);
  std::string second = WritePage(&bitmap, p, "exif2.tif");
  EXPECT_EQ(ExifTool(second, {"FNumber"}), "");
}

TEST(TIFFFormat, ReadsEXIFWrittenByExiftool) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  VINDRAL_REQUIRE_TOOL("convert");
  for (const char* order : {"lsb", "msb"}) {
    SCOPED_TRACE(order);
    std::string file = Path(std::string("tool-") + order + ".tif");
    RunTool({"convert", "rose:", "-define", std::string("tiff:endian=") + order, "-compress", "none", file});
    RunTool({"exiftool", "-q", "-overwrite_original", "-FNumber=4", "-ExposureTime=1/125", "-ISO=400",
             "-DateTimeOriginal=2020:01:02 03:04:05", "-GPSLatitude=48.5", "-GPSLatitudeRef=N", "-GPSAltitude=3",
             "-GPSAltitudeRef#=1", "-UserComment=Abc", "-Artist=Anna", "-XPTitle=G", "-XPComment=Größe", file});
    TIOParamsVals p;
    ReadParams(file, p);
    EXPECT_TRUE(p.EXIF_HasEXIF);
    EXPECT_DOUBLE_EQ(p.EXIF_FNumber, 4);
    EXPECT_DOUBLE_EQ(p.EXIF_ExposureTime, 1.0 / 125);
    EXPECT_EQ(p.EXIF_ISOSpeedRatings[0], 400);
    EXPECT_EQ(p.EXIF_DateTimeOriginal, "2020:01:02 03:04:05");
    EXPECT_DOUBLE_EQ(p.EXIF_GPSLatitudeDegrees + p.EXIF_GPSLatitudeMinutes / 60 + p.EXIF_GPSLatitudeSeconds / 3600,
                     48.5);
    EXPECT_EQ(p.EXIF_GPSLatitudeRef, "N");
    EXPECT_EQ(p.EXIF_GPSAltitudeRef, "1");
    EXPECT_DOUBLE_EQ(p.EXIF_GPSAltitude, 3);
    EXPECT_EQ(p.EXIF_UserComment, "Abc");
    EXPECT_EQ(p.EXIF_Artist, "Anna");
    // XP texts are little-endian UTF-16 in either byte order, a single
    // character inline.
    EXPECT_EQ(p.EXIF_XPTitle, "G");
    EXPECT_EQ(p.EXIF_XPComment, "Größe");
    bool listed = false;
    for (int t : p.EXIF_Tags) listed |= t == 33437;
    EXPECT_TRUE(listed);
  }
}

TEST(TIFFFormat, ReadsShortUserCommentsAsEmptyUnicode) {
  // A user comment of 8 bytes: only a code.
  TPxBitmap bitmap(2, 2, px24RGB);
  TIOParamsVals p;
  p.EXIF_HasEXIF = true;
  p.EXIF_UserCommentCode = std::string("UNICODE\0", 8);
  p.EXIF_UserComment = "x";
  std::string file = WritePage(&bitmap, p, "uc.tif");
  TIOParamsVals back;
  ReadParams(file, back);
  EXPECT_EQ(back.EXIF_UserComment, "x");
  // Patch the comment's count down to 8.
  std::string bytes = ReadFileBytes(file);
  size_t at = bytes.find(std::string("\x86\x92\x07\x00", 4));
  ASSERT_NE(at, std::string::npos);
  bytes[at + 4] = 8;
  vindral::testing::WriteFileBytes(file, bytes);
  TIOParamsVals cut;
  ReadParams(file, cut);
  EXPECT_EQ(cut.EXIF_UserComment, "");
  EXPECT_EQ(cut.EXIF_UserCommentCode, std::string("UNICODE\0", 8));
}

TEST(TIFFFormat, CopiesEXIFTagsIntoAnExistingFile) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  TPxBitmap bitmap(6, 4, px24RGB);
  bitmap.SetRGB(2, 1, TRGB{1, 2, 3});
  TIOParamsVals plain;
  std::string source = WritePage(&bitmap, plain, "plain.tif");
  TIOParamsVals p;
  p.EXIF_Make = "Tarnwick";
  p.SetEXIF_FNumber(5.6);
  p.EXIF_GPSVersionID = "2.2.0.0";
  p.EXIF_GPSLatitudeRef = "S";
  std::string output = Path("copied.tif");
  EXPECT_TRUE(CopyEXIFTagsIntoTIFF(nullptr, nullptr, source, output, 0, p));
  EXPECT_EQ(ExifTool(output, {"Make", "FNumber", "GPSLatitudeRef"}), "Tarnwick\n5.6\nS\n");
  auto info = RunProcess({Tool("tiffinfo"), output});
  EXPECT_EQ(info.ExitCode, 0) << info.Errors;
  TDecoded back = ReadOurs(output, 0, false);
  EXPECT_FALSE(back.Aborted);
  EXPECT_EQ(back.Bitmap->GetRGB(2, 1), (TRGB{1, 2, 3}));
}

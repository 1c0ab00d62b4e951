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

// Runs exiftool on File and returns its standard output. "-n" turns off print conversion, so
// numbers come back raw, and the three "-s" leave bare values, one per line in the order of Tags.
// A tag the file lacks prints no line at all, so callers must allow for fewer lines than tags. The
// result of RunTool is not checked here; a failed run shows up as output that doesn't match.
std::string ExifTool(const std::string& File, const std::vector<std::string>& Tags) {
  std::vector<std::string> AArgv = {"exiftool", "-n", "-s", "-s", "-s"};
  for (const std::string& AT : Tags) AArgv.push_back("-" + AT);
  AArgv.push_back(File);
  std::string AOut;
  RunTool(AArgv, &AOut);
  return AOut;
}

// Splits S at each '\n'. A final newline adds no empty entry, so "a\nb\n" gives two lines, while
// an empty line in the middle is kept. An empty S gives an empty vector.
std::vector<std::string> Lines(const std::string& S) {
  std::vector<std::string> AOut;
  size_t AStart = 0;
  while (AStart < S.size()) {
    size_t Nl = S.find('\n', AStart);
    AOut.push_back(S.substr(AStart, Nl == std::string::npos ? std::string::npos : Nl - AStart));
    if (Nl == std::string::npos) break;
    AStart = Nl + 1;
  }
  return AOut;
}

// Reads only the parameters of page Index (counted from 0) into P: no bitmap is passed, and
// ParamsOnly is set. The index has to be in P before the call. An abort is recorded as a test
// failure but doesn't stop the caller, whose later checks then run on whatever P holds.
void ReadParams(const std::string& File, TIOParamsVals& P, int Index = 0) {
  std::string ABytes = ReadFileBytes(File);
  TBytesStream AS(ABytes);
  bool AAborting = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAborting;
  std::unique_ptr<TPxMask> AMask;
  int APages = 0;
  P.SetImageIndex(Index);
  ReadTIFFStream(nullptr, AS, APages, &P, AProgress, AMask,
                 {.ParamsOnly = true, .RelativeOffsets = true, .NoAlpha = true});
  EXPECT_FALSE(AAborting);
}

// Writes one page into a memory stream without a stream header, then puts the bytes in a file and
// returns its path so that outside tools can open it. The checks are EXPECTs, so the file is
// written and the path returned even if writing failed.
std::string WritePage(TPxBitmap* Bitmap, TIOParamsVals& P, const std::string& Name) {
  TBytesStream AS;
  bool AAborting = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAborting;
  EXPECT_EQ(WriteTIFFStream(AS, false, Bitmap, P, AProgress), 1);
  EXPECT_FALSE(AAborting);
  std::string AFile = Path(Name);
  vindral::testing::WriteFileBytes(AFile, AS.Bytes());
  return AFile;
}

}  // namespace

TEST(TIFFFormat, ReadsThePageParametersAndEveryPageThroughTheIOComponent) {
  VINDRAL_REQUIRE_TOOL("convert");
  VINDRAL_REQUIRE_TOOL("tiffcp");
  std::string AA = Path("a.tif"), AB = Path("b.tif"), APages = Path("pages.tif");
  // 118.11 pixels per centimetre times 2.54 is 299.9994 per inch, which is why DpiX is expected as
  // exactly 300 but EXIF_XResolution only to within 0.01.
  RunTool({"convert", "rose:", "-units", "PixelsPerCentimeter", "-density", "118.11", "-set", "comment", "Rose",
           "-compress", "none", AA});
  // The "!" forces 20 x 10 whatever the aspect ratio. Size and colour model both differ from the
  // first page, so loading the wrong page can't go unnoticed.
  RunTool({"convert", "rose:", "-colorspace", "Gray", "-resize", "20x10!", "-compress", "none", AB});
  // tiffcp recompresses while joining, so the pages are LZW although both sources were written
  // uncompressed.
  RunTool({"tiffcp", "-c", "lzw", AA, AB, APages});

  TIOParamsVals AP;
  ReadParams(APages, AP);
  EXPECT_EQ(AP.Width, 70);
  EXPECT_EQ(AP.Height, 46);
  EXPECT_EQ(AP.DpiX, 300);
  EXPECT_NEAR(AP.EXIF_XResolution, 300, 0.01);
  // The unit stays 3, centimetres, as stored in the file, although the resolution beside it is
  // given per inch.
  EXPECT_EQ(AP.EXIF_ResolutionUnit, 3);
  EXPECT_EQ(AP.TIFF_Compression, ioTIFF_LZW);
  EXPECT_EQ(AP.TIFF_PhotometInterpret, ioTIFF_RGB);
  EXPECT_EQ(AP.TIFF_ImageDescription, "Rose");
  EXPECT_EQ(AP.EXIF_ImageDescription, "Rose");
  EXPECT_EQ(AP.ImageCount, 2);
  EXPECT_EQ(AP.TIFF_ByteOrder, 1);

  TRasterIO Io;
  Io.Params().SetImageIndex(1);
  // The return value is the number of pages in the file, not the index of the page loaded.
  EXPECT_EQ(Io.LoadFromFileTIFF(APages), 2);
  EXPECT_FALSE(Io.Aborting());
  EXPECT_EQ(Io.WorkingBitmap()->Width(), 20);
  EXPECT_EQ(Io.Params().TIFF_PhotometInterpret, ioTIFF_BLACKISZERO);
  // The file has two pages, so index 5 is out of range and the load must end as aborted.
  Io.Params().SetImageIndex(5);
  Io.LoadFromFileTIFF(APages);
  EXPECT_TRUE(Io.Aborting());
}

TEST(TIFFFormat, SavesAndLoadsThroughTheIOComponentWithStreamHeaders) {
  TPxBitmap ABitmap(9, 5, px24RGB);
  for (int AX = 0; AX < 9; ++AX) ABitmap.SetRGB(AX, 2, TRGB{uint8_t(AX * 20), 0, 255});
  auto Io = TRasterIO::CreateFromBitmap(&ABitmap);
  Io->SetStreamHeaders(true);
  Io->Params().TIFF_Compression = ioTIFF_PACKBITS;
  // The EXIF and GPS directories count from the same header as the page.
  Io->Params().EXIF_HasEXIF = true;
  Io->Params().SetEXIF_FNumber(2.8);
  Io->Params().EXIF_DateTimeOriginal = "2024:05:06 07:08:09";
  Io->Params().EXIF_GPSVersionID = "2.2.0.0";
  Io->Params().EXIF_GPSMapDatum = "WGS-84";
  // The four bytes in front put the TIFF at a non-zero stream position, so offsets counted from
  // the start of the stream instead of from the TIFF header would break the load below.
  TBytesStream AS(std::string("lead"));
  AS.Seek(0, soEnd);
  Io->SaveToStreamTIFF(AS);
  ASSERT_FALSE(Io->Aborting());
  // Bytes after the image show whether the reader leaves the stream exactly at the end of its
  // block.
  AS.WriteBuffer("tail", 4);
  EXPECT_EQ(AS.Bytes().substr(4, 4), "TIFF");

  TPxBitmap ABack;
  auto Reader = TRasterIO::CreateFromBitmap(&ABack);
  Reader->SetStreamHeaders(true);
  // Loading starts at the "TIFF" mark, just past "lead".
  AS.SetPosition(4);
  EXPECT_EQ(Reader->LoadFromStreamTIFF(AS), 1);
  EXPECT_FALSE(Reader->Aborting());
  char Tail[4];
  AS.ReadBuffer(Tail, 4);
  EXPECT_EQ(std::string(Tail, 4), "tail");
  EXPECT_EQ(ABack.GetRGB(7, 2), ABitmap.GetRGB(7, 2));
  const TIOParamsVals& AP = Reader->Params();
  EXPECT_DOUBLE_EQ(AP.EXIF_FNumber, 2.8);
  EXPECT_EQ(AP.EXIF_DateTimeOriginal, "2024:05:06 07:08:09");
  EXPECT_EQ(AP.EXIF_GPSVersionID, "2.2.0.0");
  EXPECT_EQ(AP.EXIF_GPSMapDatum, "WGS-84");
}

TEST(TIFFFormat, WritesEXIFAndGPSThatExiftoolReads) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  TPxBitmap ABitmap(8, 6, px24RGB);
  TIOParamsVals AP;
  AP.EXIF_HasEXIF = true;
  AP.SetDpiX(240);
  AP.SetDpiY(240);
  AP.EXIF_XResolution = 240;
  AP.EXIF_YResolution = 240;
  AP.SetEXIF_Orientation(1);
  AP.EXIF_Make = "Tarnwick";
  AP.EXIF_Model = "V1";
  AP.EXIF_DateTime = "2024:05:06 07:08:09";
  AP.EXIF_ExifVersion = "0230";
  AP.EXIF_DateTimeOriginal = "2024:05:06 07:08:09";
  AP.SetEXIF_FNumber(2.8);
  AP.SetEXIF_ExposureTime(0.004);
  AP.SetEXIF_ExposureBiasValue(-0.7);
  AP.SetEXIF_Flash(16);
  AP.EXIF_ISOSpeedRatings[0] = 200;
  // The character code is 8 bytes including its NULs, so the length is given; without it the
  // string would end after "ASCII".
  AP.EXIF_UserCommentCode = std::string("ASCII\0\0\0", 8);
  AP.EXIF_UserComment = "hi";
  AP.EXIF_XPTitle = "Größe";
  AP.EXIF_GPSVersionID = "2.2.0.0";
  AP.EXIF_GPSLatitudeRef = "N";
  AP.EXIF_GPSLatitudeDegrees = 52, AP.EXIF_GPSLatitudeMinutes = 31, AP.EXIF_GPSLatitudeSeconds = 12.5;
  AP.EXIF_GPSLongitudeRef = "E";
  AP.EXIF_GPSLongitudeDegrees = 13, AP.EXIF_GPSLongitudeMinutes = 24, AP.EXIF_GPSLongitudeSeconds = 0;
  AP.EXIF_GPSDestLatitudeRef = "S";
  AP.EXIF_GPSDestLongitudeRef = "W";
  AP.EXIF_GPSAltitudeRef = "1";
  AP.EXIF_GPSAltitude = 12.25;
  AP.EXIF_GPSDateStamp = "2024:05:06";
  std::string AFile = WritePage(&ABitmap, AP, "exif.tif");
  EXPECT_EQ(RunProcess({Tool("tiffinfo"), AFile}).ExitCode, 0);

  // The order of these tags must match Want below, since values are compared by position.
  std::vector<std::string> Got = Lines(ExifTool(
      AFile, {"Make", "Model", "FNumber", "ExposureTime", "ExposureCompensation", "Flash", "ISO", "UserComment",
              "XPTitle", "GPSVersionID", "GPSLatitude", "GPSLatitudeRef", "GPSLongitude", "GPSDestLatitudeRef",
              "GPSDestLongitudeRef", "GPSAltitudeRef", "GPSAltitude", "GPSDateStamp", "ExifVersion"}));
  // The latitude is 52 + 31/60 + 12.5/3600 = 52.5201388889 and the longitude 13 + 24/60 = 13.4.
  std::vector<std::string> Want = {
      "Tarnwick",         "V1",  "2.8",  "0.004", "-0.7", "16", "200",    "hi", "Größe", "2 2 0 0",
      "52.5201388888889", "N",   "13.4", "S",     "W",    "1",  "-12.25",  // below sea level
      "2024:05:06",       "0230"};
  // A missing tag would shift all later values, and the loop would index past the end of Got, so a
  // wrong count stops the test here. "-a" without tag names makes exiftool print the values of all
  // tags, duplicates included, for the failure message.
  ASSERT_EQ(Got.size(), Want.size()) << ExifTool(AFile, {"a"});
  for (size_t AI = 0; AI < Want.size(); ++AI) EXPECT_EQ(Got[AI], Want[AI]) << AI;

  // And our own reader gives the fields back.
  TIOParamsVals ABack;
  ReadParams(AFile, ABack);
  EXPECT_TRUE(ABack.EXIF_HasEXIF);
  EXPECT_DOUBLE_EQ(ABack.EXIF_FNumber, 2.8);
  EXPECT_NEAR(ABack.EXIF_ExposureBiasValue, -0.7, 1e-9);
  EXPECT_EQ(ABack.EXIF_UserComment, "hi");
  EXPECT_EQ(ABack.EXIF_UserCommentCode, std::string("ASCII\0\0\0", 8));
  EXPECT_EQ(ABack.EXIF_XPTitle, "Größe");
  EXPECT_EQ(ABack.EXIF_GPSVersionID, "2.2.0.0");
  EXPECT_EQ(ABack.EXIF_GPSDestLatitudeRef, "S");
  EXPECT_EQ(ABack.EXIF_GPSDestLongitudeRef, "W");
  EXPECT_DOUBLE_EQ(ABack.EXIF_GPSLatitudeSeconds, 12.5);
  EXPECT_EQ(ABack.EXIF_DateTimeOriginal, "2024:05:06 07:08:09");

  // An unset field is not written.
  AP.SetEXIF_FNumber(-1);
  std::string ASecond = WritePage(&ABitmap, AP, "exif2.tif");
  // Empty output means that exiftool found no such tag; a stored -1 would have printed a line.
  EXPECT_EQ(ExifTool(ASecond, {"FNumber"}), "");
}

TEST(TIFFFormat, ReadsEXIFWrittenByExiftool) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  VINDRAL_REQUIRE_TOOL("convert");
  for (const char* AOrder : {"lsb", "msb"}) {
    SCOPED_TRACE(AOrder);
    std::string AFile = Path(std::string("tool-") + AOrder + ".tif");
    RunTool({"convert", "rose:", "-define", std::string("tiff:endian=") + AOrder, "-compress", "none", AFile});
    // "#" after GPSAltitudeRef passes the raw value 1 instead of its text form, and
    // -overwrite_original keeps exiftool from leaving a backup copy beside the file.
    RunTool({"exiftool", "-q", "-overwrite_original", "-FNumber=4", "-ExposureTime=1/125", "-ISO=400",
             "-DateTimeOriginal=2020:01:02 03:04:05", "-GPSLatitude=48.5", "-GPSLatitudeRef=N", "-GPSAltitude=3",
             "-GPSAltitudeRef#=1", "-UserComment=Abc", "-Artist=Anna", "-XPTitle=G", "-XPComment=Größe", AFile});
    TIOParamsVals AP;
    ReadParams(AFile, AP);
    EXPECT_TRUE(AP.EXIF_HasEXIF);
    EXPECT_DOUBLE_EQ(AP.EXIF_FNumber, 4);
    EXPECT_DOUBLE_EQ(AP.EXIF_ExposureTime, 1.0 / 125);
    EXPECT_EQ(AP.EXIF_ISOSpeedRatings[0], 400);
    EXPECT_EQ(AP.EXIF_DateTimeOriginal, "2020:01:02 03:04:05");
    // The three parts are summed, so the test doesn't depend on how 48.5 is split, for example as
    // 48 degrees and 30 minutes.
    EXPECT_DOUBLE_EQ(AP.EXIF_GPSLatitudeDegrees + AP.EXIF_GPSLatitudeMinutes / 60 + AP.EXIF_GPSLatitudeSeconds / 3600,
                     48.5);
    EXPECT_EQ(AP.EXIF_GPSLatitudeRef, "N");
    EXPECT_EQ(AP.EXIF_GPSAltitudeRef, "1");
    // The altitude stays positive; that it lies below sea level is told only by the reference "1".
    EXPECT_DOUBLE_EQ(AP.EXIF_GPSAltitude, 3);
    EXPECT_EQ(AP.EXIF_UserComment, "Abc");
    EXPECT_EQ(AP.EXIF_Artist, "Anna");
    // XP texts are little-endian UTF-16 in either byte order, a single
    // character inline.
    EXPECT_EQ(AP.EXIF_XPTitle, "G");
    EXPECT_EQ(AP.EXIF_XPComment, "Größe");
    bool AListed = false;
    // The |= keeps an earlier hit, so the tag may stand anywhere in the list.
    for (int AT : AP.EXIF_Tags) AListed |= AT == 33437;
    EXPECT_TRUE(AListed);
  }
}

TEST(TIFFFormat, ReadsShortUserCommentsAsEmptyUnicode) {
  // A user comment of 8 bytes: only a code.
  TPxBitmap ABitmap(2, 2, px24RGB);
  TIOParamsVals AP;
  AP.EXIF_HasEXIF = true;
  AP.EXIF_UserCommentCode = std::string("UNICODE\0", 8);
  AP.EXIF_UserComment = "x";
  std::string AFile = WritePage(&ABitmap, AP, "uc.tif");
  TIOParamsVals ABack;
  // The unpatched file must read back first, so that a failure after the patch can be put down to
  // the shorter count.
  ReadParams(AFile, ABack);
  EXPECT_EQ(ABack.EXIF_UserComment, "x");
  // Patch the comment's count down to 8.
  std::string ABytes = ReadFileBytes(AFile);
  // Looks for the directory entry by its little-endian tag 0x9286 and type 7. The explicit length
  // keeps the last NUL in the pattern.
  size_t AAt = ABytes.find(std::string("\x86\x92\x07\x00", 4));
  ASSERT_NE(AAt, std::string::npos);
  // An entry holds tag (2 bytes), type (2) and count (4), so +4 is the lowest byte of the count;
  // the other three must already be 0. A count of 8 is still more than 4 bytes, so the value field
  // remains an offset to the same data.
  ABytes[AAt + 4] = 8;
  vindral::testing::WriteFileBytes(AFile, ABytes);
  TIOParamsVals ACut;
  ReadParams(AFile, ACut);
  EXPECT_EQ(ACut.EXIF_UserComment, "");
  EXPECT_EQ(ACut.EXIF_UserCommentCode, std::string("UNICODE\0", 8));
}

// Copies tags into a finished file and checks the result three ways: exiftool sees the tags,
// tiffinfo accepts the structure, and our reader still finds the marked pixel.
TEST(TIFFFormat, CopiesEXIFTagsIntoAnExistingFile) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  TPxBitmap ABitmap(6, 4, px24RGB);
  ABitmap.SetRGB(2, 1, TRGB{1, 2, 3});
  TIOParamsVals Plain;
  std::string ASource = WritePage(&ABitmap, Plain, "plain.tif");
  TIOParamsVals AP;
  // EXIF_HasEXIF is not set here, unlike in the tests that write a page, and the tags are still
  // expected in the output.
  AP.EXIF_Make = "Tarnwick";
  AP.SetEXIF_FNumber(5.6);
  AP.EXIF_GPSVersionID = "2.2.0.0";
  AP.EXIF_GPSLatitudeRef = "S";
  std::string AOutput = Path("copied.tif");
  EXPECT_TRUE(CopyEXIFTagsIntoTIFF(nullptr, nullptr, ASource, AOutput, 0, AP));
  EXPECT_EQ(ExifTool(AOutput, {"Make", "FNumber", "GPSLatitudeRef"}), "Tarnwick\n5.6\nS\n");
  auto AInfo = RunProcess({Tool("tiffinfo"), AOutput});
  EXPECT_EQ(AInfo.ExitCode, 0) << AInfo.Errors;
  TDecoded ABack = ReadOurs(AOutput, 0, false);
  EXPECT_FALSE(ABack.Aborted);
  EXPECT_EQ(ABack.Bitmap->GetRGB(2, 1), (TRGB{1, 2, 3}));
}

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

// Name serves for the source .ppm and the .jpg, so a second call with the same name in one folder
// replaces both files. Options go ahead of the input file, which cjpeg expects last.
std::string Cjpeg(const std::string& Name, int Width, int Height, std::vector<std::string> Options = {}) {
  fs::path APpm = WriteFile(Name + ".ppm", PnmBytes(TestPicture(Width, Height)));
  fs::path AOut = TestFile(Name + ".jpg");
  std::vector<std::string> AArgv = {"cjpeg"};
  AArgv.insert(AArgv.end(), Options.begin(), Options.end());
  AArgv.insert(AArgv.end(), {"-outfile", AOut.string(), APpm.string()});
  RunTool(AArgv);
  return vindral::testing::ReadFileBytes(AOut);
}

// Aborted is cleared first, so one variable can serve several reads. Params is input as well as
// output: scale, wanted size and the native-format switch are taken from it. With ParamsOnly the
// caller wants the header data and no pixels. The result is the reader's own, the number of rows
// for a full read.
int Read(const std::string& JPEG, TPxBitmap& Bitmap, TIOParamsVals& Params, bool& Aborted, bool ParamsOnly = false) {
  TBytesStream AIn(JPEG);
  Aborted = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &Aborted;
  return ReadJPEGStream(AIn, nullptr, &Bitmap, Params, AProgress,
                        {.ParamsOnly = ParamsOnly, .NativePixelFormat = Params.IsNativePixelFormat});
}

TEST(JPEGCodec, StartWithin150BytesAndTheHeaderFields) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  // In the JFIF header the density unit is at offset 13 and the two densities at 14 and 16, high
  // byte first. Unit 2 means per centimetre and 0x76 is 118.
  std::string Jpeg = Cjpeg("a", 40, 30, {"-progressive"});
  // Density 118 dots per centimetre.
  Jpeg.replace(13, 5, std::string("\x02\x00\x76\x00\x76", 5));
  // The start of the image may lie at offset 149 at the latest; at 150 the read has to abort.
  for (int APrefix : {0, 149, 150}) {
    SCOPED_TRACE(APrefix);
    TPxBitmap ABitmap;
    TIOParamsVals AParams;
    bool AAborted = false;
    int ARows = Read(std::string(static_cast<size_t>(APrefix), 'z') + Jpeg, ABitmap, AParams, AAborted);
    EXPECT_EQ(AAborted, APrefix == 150);
    // An aborted read leaves no header fields worth checking.
    if (APrefix == 150) continue;
    EXPECT_EQ(ARows, 30);
    EXPECT_EQ(AParams.Width, 40);
    // 118 * 2.54 = 299.72, and the expected 299 shows that the fraction is dropped, not rounded.
    EXPECT_EQ(AParams.DpiX, 299);
    EXPECT_EQ(AParams.DpiY, 299);
    EXPECT_TRUE(AParams.JPEG_Progressive);
    EXPECT_EQ(AParams.JPEG_ColorSpace, ioJPEG_YCbCr);
    EXPECT_EQ(AParams.SamplesPerPixel, 3);
    EXPECT_EQ(AParams.ImageCount, 1);
  }
}

TEST(JPEGCodec, AutomaticScaleFromTheWantedSize) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  std::string Jpeg = Cjpeg("big", 1600, 1200);
  // Wanted size and expected divisor. For 500, half size gives 800 x 600, while a quarter would
  // give 400 x 300 and fall short. For 100, an eighth still gives 200 x 150.
  const std::pair<int, int> Cases[] = {{100, 8}, {500, 2}};
  for (const auto& [wanted, denominator] : Cases) {
    TPxBitmap ABitmap;
    TIOParamsVals AParams;
    AParams.JPEG_Scale = ioJPEG_AUTOCALC;
    // Width and Height carry the wanted size into the read and come back as the size decoded, so
    // they have to be set again before each read. OriginalWidth keeps the 1600 of the file.
    AParams.Width = AParams.Height = wanted;
    bool AAborted = false;
    Read(Jpeg, ABitmap, AParams, AAborted);
    EXPECT_EQ(AParams.JPEG_Scale_Used, denominator);
    EXPECT_EQ(ABitmap.Width(), 1600 / denominator);
    EXPECT_EQ(AParams.Width, 1600 / denominator);
    EXPECT_EQ(AParams.OriginalWidth, 1600);
  }
}

TEST(JPEGCodec, MarkersKeepAllButTheFirstApp0) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  std::string Jpeg = Cjpeg("m", 16, 16);
  // Offset 20 is just behind the JFIF segment: 2 bytes of image start, 2 of marker and 16 of
  // segment. The literal is split before ABCD because those letters would otherwise be read as
  // more hex digits of \x06.
  Jpeg.insert(20, std::string("\xFF\xE0\x00\x06"
                              "ABCD",
                              8) +
                      std::string("\xFF\xFE\x00\x04hi", 6));
  TPxBitmap ABitmap;
  TIOParamsVals AParams;
  bool AAborted = false;
  Read(Jpeg, ABitmap, AParams, AAborted, true);
  // The JFIF header itself is not listed, but a second segment of the same type is.
  ASSERT_EQ(AParams.JPEG_MarkerList.Count(), 2);
  EXPECT_EQ(AParams.JPEG_MarkerList.MarkerType(0), 0xE0);
  // The length field says 6 and counts its own two bytes, which leaves 4 of data.
  EXPECT_EQ(AParams.JPEG_MarkerList.MarkerLength(0), 4);
  EXPECT_EQ(AParams.JPEG_MarkerList.MarkerType(1), 0xFE);
}

TEST(JPEGCodec, IccProfileIsLoaded) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  const char* Profile = "/usr/share/color/icc/ghostscript/srgb.icc";
  if (!fs::exists(Profile)) GTEST_SKIP() << "no ICC profile on this machine";
  std::string Jpeg = Cjpeg("icc", 16, 16, {"-icc", Profile});
  TPxBitmap ABitmap;
  TIOParamsVals AParams;
  bool AAborted = false;
  Read(Jpeg, ABitmap, AParams, AAborted, true);
  // Has to end the test on failure, as the lines below dereference the profile.
  ASSERT_NE(AParams.InputICCProfile(), nullptr);
  EXPECT_TRUE(AParams.InputICCProfile()->IsValid());
  std::string ARaw(AParams.InputICCProfile()->Raw().begin(), AParams.InputICCProfile()->Raw().end());
  // The profile has to come out of its JPEG segments byte for byte, without the segment headers.
  EXPECT_EQ(ARaw, vindral::testing::ReadFileBytes(Profile));
}

TEST(JPEGCodec, CmykFilesGetJfifAndOneAdobeSegment) {
  TPxBitmap ABitmap;
  ABitmap.Allocate(24, 16, px24RGB);
  ABitmap.Fill(128);
  TIOParamsVals AParams;
  AParams.JPEG_ColorSpace = ioJPEG_CMYK;
  // The list already holds an Adobe segment, as it would after loading such a file. Saving must
  // still end with one segment, not this one beside another. The 12 bytes are the 5 letters and 7
  // zeros, so the length is given explicitly.
  AParams.JPEG_MarkerList.AddMarker(0xEE, "Adobe\0\0\0\0\0\0\0", 12);
  TBytesStream AOut;
  TProgressRec AProgress;
  WriteJPEGStream(AOut, ABitmap, AParams, AProgress);
  std::string Jpeg = AOut.Bytes();
  EXPECT_EQ(CountSegments(Jpeg, 0xE0), 1);
  EXPECT_EQ(CountSegments(Jpeg, 0xEE), 1);
  TPxBitmap ABack;
  TIOParamsVals ARead;
  bool AAborted = false;
  Read(Jpeg, ABack, ARead, AAborted);
  EXPECT_EQ(ARead.JPEG_ColorSpace, ioJPEG_CMYK);
  EXPECT_EQ(ARead.SamplesPerPixel, 4);
  // Pixels pass from RGB to CMYK and back and through lossy compression, so a small mean
  // difference is allowed.
  EXPECT_LE(MeanDifference(BitmapPixels(ABack), BitmapPixels(ABitmap)), 3.0);
}

TEST(JPEGCodec, IptcXmpAndResolutionReadBackInExiftool) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  TRasterIO Io;
  Io.WorkingBitmap()->Allocate(32, 24, px24RGB);
  Io.WorkingBitmap()->Fill(200);
  TIOParamsVals& AParams = Io.Params();
  // Different values for the two axes, so that swapping them would show.
  AParams.SetDpiX(150);
  AParams.SetDpiY(75);
  AParams.IPTC_Info.AddString(2, 5, "Titel des Bildes");
  AParams.IPTC_Info.AddString(2, 25, "Schlagwort");
  AParams.XMP_Info =
      "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
      "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
      "xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:creator><rdf:Seq><rdf:li>Vindral</rdf:li></rdf:Seq>"
      "</dc:creator></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
  fs::path AFile = TestFile("meta.jpg");
  Io.SaveToFileJPEG(AFile.string());
  ASSERT_FALSE(Io.Aborting());
  // -a keeps duplicate tags, -G1 prints the group and -s the short tag name. The searches below
  // contain exiftool's column padding, so other options would break them.
  std::string ATags = RunTool({"exiftool", "-a", "-G1", "-s", AFile.string()});
  EXPECT_NE(ATags.find("[IPTC]          ObjectName                      : Titel des Bildes"), std::string::npos)
      << ATags;
  EXPECT_NE(ATags.find("[IPTC]          Keywords                        : Schlagwort"), std::string::npos) << ATags;
  EXPECT_NE(ATags.find("[XMP-dc]        Creator                         : Vindral"), std::string::npos) << ATags;
  EXPECT_NE(ATags.find("[JFIF]          XResolution                     : 150"), std::string::npos) << ATags;
  EXPECT_NE(ATags.find("[JFIF]          YResolution                     : 75"), std::string::npos) << ATags;

  // Read back: the same IPTC datasets and XMP packet.
  TRasterIO ABack;
  // A separate component does the reading, so nothing set for the save can leak into the result.
  ABack.LoadFromFileJPEG(AFile.string());
  ASSERT_FALSE(ABack.Aborting());
  EXPECT_EQ(ABack.Params().XMP_Info, AParams.XMP_Info);
  int Title = ABack.Params().IPTC_Info.IndexOf(2, 5);
  // A missing dataset gives a negative index, which must not reach StringOf.
  ASSERT_GE(Title, 0);
  EXPECT_EQ(ABack.Params().IPTC_Info.StringOf(Title), "Titel des Bildes");
  EXPECT_EQ(ABack.Params().DpiX, 150);
}

TEST(JPEGCodec, PhotoshopResolutionResourceFollowsTheParameters) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  VINDRAL_REQUIRE_TOOL("cjpeg");
  // An APP13 with the Photoshop resolution resource (72 dpi) after the JFIF header.
  std::string Resource = std::string(
                             "Photoshop 3.0\0"
                             "8BIM\x03\xED\0\0\0\0\0\x10",
                             26) +
                         std::string("\0\x48\0\0\0\x01\0\x01\0\x48\0\0\0\x01\0\x01", 16);
  // The resource is 26 bytes of header and 16 of data; with the length field's own two bytes this
  // makes 44, stored high byte first as 00 2C.
  size_t ALength = Resource.size() + 2;
  std::string Jpeg = Cjpeg("ps", 16, 16);
  Jpeg.insert(20, std::string("\xFF\xED", 2) + static_cast<char>(ALength >> 8) + static_cast<char>(ALength) + Resource);
  fs::path AFile = WriteFile("ps.jpg", Jpeg);
  // Makes sure that exiftool accepts the hand-built resource. Otherwise a failure further down
  // could come from the test data.
  ASSERT_NE(RunTool({"exiftool", "-s", "-Photoshop:XResolution", AFile.string()}).find(": 72"), std::string::npos);
  TRasterIO Io;
  Io.LoadFromFileJPEG(AFile.string());
  // The loaded segment still says 72 dpi. The save has to bring it in line with the parameters
  // instead of copying it unchanged.
  Io.Params().SetDpiX(240);
  Io.Params().SetDpiY(120);
  fs::path Saved = TestFile("ps_saved.jpg");
  Io.SaveToFileJPEG(Saved.string());
  // Limited to the Photoshop group, so the resolution in the JFIF header cannot satisfy the
  // searches.
  std::string ATags = RunTool({"exiftool", "-a", "-G1", "-s", "-Photoshop:all", Saved.string()});
  EXPECT_NE(ATags.find("XResolution                     : 240"), std::string::npos) << ATags;
  EXPECT_NE(ATags.find("YResolution                     : 120"), std::string::npos) << ATags;

  // Changing the IPTC replaces only its own resource: the resolution stays.
  Io.Params().IPTC_Info.AddString(2, 25, "Stichwort");
  fs::path Keyword = TestFile("ps_keyword.jpg");
  // The same component goes on from the save before, with its markers and the 240 x 120 dpi still
  // in place.
  Io.SaveToFileJPEG(Keyword.string());
  ATags = RunTool({"exiftool", "-a", "-G1", "-s", "-Photoshop:XResolution", "-IPTC:Keywords", Keyword.string()});
  EXPECT_NE(ATags.find("XResolution                     : 240"), std::string::npos) << ATags;
  EXPECT_NE(ATags.find("Keywords                        : Stichwort"), std::string::npos) << ATags;
  // With no datasets left, the next save has to drop the old IPTC resource as well, while the
  // resolution beside it survives.
  Io.Params().IPTC_Info.Clear();
  fs::path Cleared = TestFile("ps_cleared.jpg");
  Io.SaveToFileJPEG(Cleared.string());
  ATags = RunTool({"exiftool", "-a", "-G1", "-s", "-Photoshop:XResolution", "-IPTC:Keywords", Cleared.string()});
  EXPECT_NE(ATags.find("XResolution                     : 240"), std::string::npos) << ATags;
  EXPECT_EQ(ATags.find("Keywords"), std::string::npos) << ATags;
}

TEST(JPEGCodec, StreamHeaderLeavesThePositionAtTheNextImage) {
  TRasterIO Io;
  Io.SetStreamHeaders(true);
  Io.WorkingBitmap()->Allocate(20, 10, px24RGB);
  Io.WorkingBitmap()->Fill(50);
  TMemoryStream AStream;
  Io.SaveToStreamJPEG(AStream);
  // The end of the first image, header included, and therefore the place where the second one
  // starts.
  int64_t AFirst = AStream.Position();
  Io.WorkingBitmap()->Allocate(7, 5, px24RGB);
  Io.SaveToStreamJPEG(AStream);
  std::string ABytes(static_cast<const char*>(AStream.Memory()), static_cast<size_t>(AStream.Size()));
  EXPECT_EQ(ABytes.substr(0, 8), std::string("JFIF\0\0\0\0", 8));
  // The length is stored low byte first at offset 8. The casts to unsigned keep bytes from 0x80 up
  // from turning negative and spoiling the upper bits. It counts the JPEG data without the 12
  // bytes of header.
  uint32_t ALength = static_cast<uint8_t>(ABytes[8]) | static_cast<uint8_t>(ABytes[9]) << 8 |
                     static_cast<uint8_t>(ABytes[10]) << 16 | static_cast<uint8_t>(ABytes[11]) << 24;
  EXPECT_EQ(static_cast<int64_t>(ALength) + 12, AFirst);

  TRasterIO Reader;
  // Back to the start: the two loads have to find both images in the order they were saved.
  AStream.SetPosition(0);
  Reader.LoadFromStreamJPEG(AStream);
  // The load must stop exactly where the length says, even if the decoder reads in larger blocks,
  // or the next load would start inside the second image.
  EXPECT_EQ(AStream.Position(), AFirst);
  EXPECT_EQ(Reader.WorkingBitmap()->Width(), 20);
  Reader.LoadFromStreamJPEG(AStream);
  EXPECT_EQ(Reader.WorkingBitmap()->Width(), 7);
  EXPECT_EQ(AStream.Position(), AStream.Size());
}

TEST(JPEGCodec, EncodingParametersWriteWhatCjpegWrites) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  // With the same settings the files are the same behind the JFIF header
  // (cjpeg writes an aspect ratio there, we a resolution).
  const int AWidth = 67, AHeight = 45;
  // Neither 67 nor 45 is a multiple of 8, so the filling of incomplete blocks at the right and
  // lower edges is compared too.
  TPnm Picture = TestPicture(AWidth, AHeight);
  TPxBitmap ABitmap;
  ABitmap.Allocate(AWidth, AHeight, px24RGB);
  // The picture is stored as RGB and the scanline as BGR, so each group of three is turned round:
  // AX = 3 takes source byte 5, 4 takes 4 and 5 takes 3.
  for (int AY = 0; AY < AHeight; ++AY)
    for (int AX = 0; AX < AWidth * 3; ++AX)
      ABitmap.GetScanline(AY)[AX] = Picture.Pixels[static_cast<size_t>(AY) * AWidth * 3 + AX / 3 * 3 + 2 - AX % 3];
  // Skips the image start, the first marker and its segment. The length at offset 4 counts itself,
  // so a JFIF segment of 16 gives 4 + 16 = 20.
  auto BehindJfif = [](const std::string& J) {
    size_t ALength = (static_cast<uint8_t>(J[4]) << 8) | static_cast<uint8_t>(J[5]);
    return J.substr(4 + ALength);
  };
  // Each row pairs our parameters with the cjpeg options that mean the same. Where an option is
  // missing, the row holds cjpeg's default: quality 75, and subsampling 1, which is 2x2; 0 is 2x1
  // and 2 is 1x1. At quality 10 the tables are scaled by 500 percent, so an entry of 99 would
  // become 495; -baseline limits it to 255, and our writer has to do the same.
  const struct {
    int Quality, Smooth, Subsampling;
    TIOJPEGDctMethod Dct;
    TIOJPEGColorspace Space;
    bool Optimal, Progressive;
    std::vector<std::string> Cjpeg;
  } Cases[] = {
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
  fs::path APpm = WriteFile("settings.ppm", PnmBytes(Picture));
  for (const auto& AC : Cases) {
    SCOPED_TRACE(AC.Cjpeg.front());
    // New parameters for each row, so a setting such as smoothing does not stay on for the rows
    // after it.
    TIOParamsVals AParams;
    AParams.JPEG_Quality = AC.Quality;
    AParams.JPEG_Smooth = AC.Smooth;
    AParams.JPEG_CromaSubsampling = AC.Subsampling;
    AParams.JPEG_DCTMethod = AC.Dct;
    AParams.JPEG_ColorSpace = AC.Space;
    AParams.JPEG_OptimalHuffman = AC.Optimal;
    AParams.JPEG_Progressive = AC.Progressive;
    TBytesStream AOut;
    TProgressRec AProgress;
    WriteJPEGStream(AOut, ABitmap, AParams, AProgress);
    std::vector<std::string> AArgv = {"cjpeg"};
    AArgv.insert(AArgv.end(), AC.Cjpeg.begin(), AC.Cjpeg.end());
    // No -outfile this time: cjpeg writes to standard output, and RunTool returns those bytes for
    // the comparison.
    AArgv.push_back(APpm.string());
    EXPECT_EQ(BehindJfif(AOut.Bytes()), BehindJfif(RunTool(AArgv)));
  }
}

}  // namespace

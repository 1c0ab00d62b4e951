// EXIF blocks in JPEG files: what the I/O component writes (EXIF, GPS, the
// thumbnail, XMP and IPTC) as exiftool reads it, files tagged by exiftool
// read back, camera maker notes in their makers' layouts, the EXIF
// thumbnail as the image, and the lossless transformation that brings the
// EXIF up to date.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imaging/formats/EXIF.h"
#include "imaging/formats/jpeg/JPEGCodec.h"
#include "imaging/formats/jpeg/JPEGExifReplace.h"
#include "imaging/formats/jpeg/JPEGLossless.h"
#include "imaging/formats/tests/JPEGTestSupport.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/RasterIO.h"
#include "imaging/model/PxStreams.h"
#include "platform/rtl/Streams.h"

using namespace vindral;
using namespace vindral::jpegtest;

namespace {

// exiftool's "-a -G1 -s -n" lines as "[Group] Tag=Value" for easy finding.
std::string ExifToolFields(const fs::path& File, const std::vector<std::string>& Extra = {}) {
  std::vector<std::string> argv = {"exiftool", "-a", "-G1", "-s", "-n"};
  argv.insert(argv.end(), Extra.begin(), Extra.end());
  argv.push_back(File.string());
  std::string out = RunTool(argv), flat;
  size_t start = 0;
  while (start < out.size()) {
    size_t nl = out.find('\n', start);
    std::string line = out.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    start = nl == std::string::npos ? out.size() : nl + 1;
    size_t close = line.find(']'), colon = line.find(" : ");
    if (close == std::string::npos || colon == std::string::npos) continue;
    std::string tag = line.substr(close + 1, colon - close - 1);
    tag.erase(0, tag.find_first_not_of(' '));
    tag.erase(tag.find_last_not_of(' ') + 1);
    flat += line.substr(0, close + 1) + " " + tag + "=" + line.substr(colon + 3) + "\n";
  }
  return flat;
}

void ExpectField(const std::string& Fields, const std::string& Line) {
  EXPECT_NE(Fields.find(Line + "\n"), std::string::npos) << Line << "\n" << Fields;
}

fs::path Cjpeg(const std::string& Name, int Width, int Height) {
  fs::path ppm = WriteFile(Name + ".ppm", PnmBytes(TestPicture(Width, Height)));
  fs::path out = TestFile(Name + ".jpg");
  RunTool({"cjpeg", "-outfile", out.string(), ppm.string()});
  return out;
}

void SetCameraFields(TIOParamsVals& P) {
  P.EXIF_HasEXIF = true;
  P.EXIF_Make = "Tarnwick";
  P.EXIF_Model = "V2";
  P.EXIF_Software = "Vindral";
  P.EXIF_DateTimeOriginal = "2024:05:06 07:08:09";
  P.SetEXIF_FNumber(5.6);
  P.SetEXIF_ExposureTime(0.008);
  P.SetEXIF_Flash(1);
  P.EXIF_ISOSpeedRatings[0] = 400;
  P.EXIF_GPSVersionID = "2.2.0.0";
  P.EXIF_GPSLatitudeRef = "N";
  P.EXIF_GPSLatitudeDegrees = 48, P.EXIF_GPSLatitudeMinutes = 8, P.EXIF_GPSLatitudeSeconds = 6;
  P.EXIF_GPSLongitudeRef = "E";
  P.EXIF_GPSLongitudeDegrees = 11, P.EXIF_GPSLongitudeMinutes = 34, P.EXIF_GPSLongitudeSeconds = 30;
  P.EXIF_GPSAltitudeRef = "0";
  P.EXIF_GPSAltitude = 519;
  P.EXIF_UserComment = "Gipfel";
  P.EXIF_UserCommentCode = "ASCII";  // without its padding
}

}  // namespace

TEST(JPEGExif, WrittenBlocksReadBackInExiftoolAndHere) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  TRasterIO io;
  io.WorkingBitmap()->Allocate(320, 200, px24RGB);
  io.WorkingBitmap()->Fill(90);
  TIOParamsVals& p = io.Params();
  SetCameraFields(p);
  p.SetEXIF_Orientation(1);
  p.CreateEXIFThumbnail();
  p.IPTC_Info.AddString(2, 120, "Bildunterschrift");
  p.XMP_Info =
      "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
      "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
      "xmlns:xmp='http://ns.adobe.com/xap/1.0/'><xmp:Rating>4</xmp:Rating></rdf:Description></rdf:RDF>"
      "</x:xmpmeta><?xpacket end='w'?>";
  fs::path file = TestFile("camera.jpg");
  io.SaveToFileJPEG(file.string());
  ASSERT_FALSE(io.Aborting());

  std::string fields = ExifToolFields(file);
  for (const char* line :
       {"[IFD0] Make=Tarnwick", "[IFD0] Model=V2", "[IFD0] Software=Vindral", "[ExifIFD] FNumber=5.6",
        "[ExifIFD] ExposureTime=0.008", "[ExifIFD] ISO=400", "[ExifIFD] Flash=1",
        "[ExifIFD] DateTimeOriginal=2024:05:06 07:08:09", "[GPS] GPSLatitudeRef=N", "[GPS] GPSLatitude=48.135",
        "[GPS] GPSLongitude=11.575", "[GPS] GPSAltitude=519", "[ExifIFD] UserComment=Gipfel", "[IFD1] Compression=6",
        "[IPTC] Caption-Abstract=Bildunterschrift", "[XMP-xmp] Rating=4"})
    ExpectField(fields, line);
  // The thumbnail is a JPEG of its own.
  std::string thumb = RunTool({"exiftool", "-b", "-ThumbnailImage", file.string()});
  ASSERT_GT(thumb.size(), 100u);
  EXPECT_EQ(static_cast<uint8_t>(thumb[0]), 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(thumb[1]), 0xD8);

  // Our reader: the fields, the thumbnail, XMP and IPTC.
  TRasterIO back;
  back.LoadFromFileJPEG(file.string());
  ASSERT_FALSE(back.Aborting());
  TIOParamsVals& b = back.Params();
  EXPECT_TRUE(b.EXIF_HasEXIF);
  EXPECT_EQ(b.EXIF_Make, "Tarnwick");
  EXPECT_DOUBLE_EQ(b.EXIF_FNumber, 5.6);
  EXPECT_EQ(b.EXIF_ISOSpeedRatings[0], 400);
  EXPECT_DOUBLE_EQ(b.EXIF_GPSLongitudeSeconds, 30);
  ASSERT_TRUE(b.EXIF_Thumbnail());
  EXPECT_EQ(b.EXIF_Thumbnail()->Width(), 160);
  EXPECT_EQ(b.EXIF_Thumbnail()->Height(), 100);
  EXPECT_EQ(b.XMP_Info, p.XMP_Info);
  EXPECT_GE(b.IPTC_Info.IndexOf(2, 120), 0);
  // Only one EXIF segment after saving the loaded file again.
  fs::path again = TestFile("again.jpg");
  back.SaveToFileJPEG(again.string());
  std::string bytes = vindral::testing::ReadFileBytes(again);
  EXPECT_EQ(bytes.find("Exif\0\0", 0, 6), bytes.rfind("Exif\0\0", std::string::npos, 6));
  ExpectField(ExifToolFields(again), "[IFD0] Make=Tarnwick");
}

TEST(JPEGExif, FilesTaggedByExiftoolLoadTheirFields) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  VINDRAL_REQUIRE_TOOL("cjpeg");
  fs::path file = Cjpeg("tagged", 64, 48);
  RunTool({"exiftool", "-q", "-overwrite_original", "-Make=Tolvik", "-Model=T 9", "-FNumber=2.8", "-ExposureTime=1/250",
           "-ISO=800", "-Orientation#=6", "-FocalLength=35", "-GPSLatitude=33.5", "-GPSLatitudeRef=S",
           "-GPSLongitude=151.25", "-GPSLongitudeRef=E", "-UserComment=Kommentar", "-Artist=Ann", "-FileSource#=3",
           "-SceneType#=1", file.string()});
  TRasterIO io;
  io.LoadFromFileJPEG(file.string());
  ASSERT_FALSE(io.Aborting());
  TIOParamsVals& p = io.Params();
  EXPECT_TRUE(p.EXIF_HasEXIF);
  EXPECT_EQ(p.EXIF_Make, "Tolvik");
  EXPECT_EQ(p.EXIF_Model, "T 9");
  EXPECT_EQ(p.EXIF_Artist, "Ann");
  EXPECT_DOUBLE_EQ(p.EXIF_FNumber, 2.8);
  EXPECT_DOUBLE_EQ(p.EXIF_ExposureTime, 0.004);
  EXPECT_EQ(p.EXIF_ISOSpeedRatings[0], 800);
  EXPECT_DOUBLE_EQ(p.EXIF_FocalLength, 35);
  EXPECT_EQ(p.EXIF_GPSLatitudeRef, "S");
  EXPECT_DOUBLE_EQ(p.EXIF_GPSLatitudeDegrees + p.EXIF_GPSLatitudeMinutes / 60 + p.EXIF_GPSLatitudeSeconds / 3600, 33.5);
  EXPECT_EQ(p.EXIF_UserComment, "Kommentar");
  EXPECT_EQ(p.EXIF_Orientation, 6);
  EXPECT_EQ(p.EXIF_FileSource, 3);  // UNDEFINED bytes
  EXPECT_EQ(p.EXIF_SceneType, 1);
  EXPECT_EQ(io.WorkingBitmap()->Width(), 64);

  // Turned upright on request.
  TRasterIO upright;
  upright.Params().SetEnableAdjustOrientation(true);
  upright.LoadFromFileJPEG(file.string());
  EXPECT_EQ(upright.WorkingBitmap()->Width(), 48);
  EXPECT_EQ(upright.Params().EXIF_Orientation, 1);
}

namespace {

struct TCameraNote {
  const char* Make;
  const char* ExiftoolTag;  // the tag exiftool stores the note under
  std::string Note;
  const char* Edit;   // an exiftool change to one of its fields
  const char* Shown;  // that field as exiftool shows it afterwards
  uint16_t Tag;       // the field changed
  uint32_t Element;   // the element changed
  int64_t Value;      // its value afterwards
};

void Put16(std::string& S, bool Little, uint16_t V) {
  if (Little)
    S += {char(V), char(V >> 8)};
  else
    S += {char(V >> 8), char(V)};
}
void Put32(std::string& S, bool Little, uint32_t V) {
  for (int i = 0; i < 4; ++i) S += char(V >> (8 * (Little ? i : 3 - i)));
}
// A directory of one or two SHORT values per entry, held in place.
struct TShortEntry {
  uint16_t Tag, Count, First, Second;
};
std::string ShortDirectory(bool Little, const std::vector<TShortEntry>& Entries) {
  std::string out;
  Put16(out, Little, static_cast<uint16_t>(Entries.size()));
  for (const TShortEntry& e : Entries) {
    Put16(out, Little, e.Tag), Put16(out, Little, 3), Put32(out, Little, e.Count);
    Put16(out, Little, e.First), Put16(out, Little, e.Second);
  }
  Put32(out, Little, 0);
  return out;
}

}  // namespace

TEST(JPEGExif, CameraMakerNotesTaggedByExiftoolLoadTheirFields) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  // Our own EXIF block is little-endian: the notes that follow the EXIF's
  // byte order are built so.
  const TCameraNote notes[] = {
      {"NIKON CORPORATION", "MakerNoteNikon",
       std::string("Nikon\0\x02\x10\0\0MM\0\x2A\0\0\0\x08", 18) +
           ShortDirectory(false, {{0x0002, 2, 0, 200}, {0x0083, 1, 6, 0}}),
       "-Nikon:ISO=400", "0 400", 0x0002, 1, 400},
      {"FUJIFILM", "MakerNoteFujiFilm",
       std::string("FUJIFILM\x0C\0\0\0", 12) + ShortDirectory(true, {{0x1001, 1, 3, 0}, {0x1002, 1, 0, 0}}),
       "-FujiFilm:Sharpness#=4", "4", 0x1001, 0, 4},
      {"Panasonic", "MakerNotePanasonic",
       std::string("Panasonic\0\0\0", 12) + ShortDirectory(true, {{0x0001, 1, 2, 0}, {0x0003, 1, 1, 0}}),
       "-Panasonic:WhiteBalance#=3", "3", 0x0003, 0, 3},
      {"SONY", "MakerNoteSony",
       std::string("SONY DSC \0\0\0", 12) + ShortDirectory(true, {{0xB041, 1, 1, 0}, {0xB042, 1, 1, 0}}),
       "-Sony:ExposureMode#=2", "2", 0xB041, 0, 2},
      {"SEIKO EPSON CORP.", "MakerNoteOlympus",
       std::string("EPSON\0\x01\0", 8) + ShortDirectory(true, {{0x0201, 1, 1, 0}, {0x0202, 1, 0, 0}}),
       "-Olympus:Quality#=2", "2", 0x0201, 0, 2},
      // Casio's QVC notes are big-endian whatever the EXIF's byte order.
      {"CASIO COMPUTER CO.,LTD.", "MakerNoteCasio2",
       std::string("QVC\0\0\0", 6) + ShortDirectory(false, {{0x0008, 1, 1, 0}, {0x0009, 1, 1, 0}}),
       "-Casio:QualityMode#=2", "2", 0x0008, 0, 2},
  };
  for (const TCameraNote& c : notes) {
    SCOPED_TRACE(c.Make);
    TRasterIO io;
    io.WorkingBitmap()->Allocate(40, 30, px24RGB);
    io.WorkingBitmap()->Fill(120);
    io.Params().EXIF_HasEXIF = true;
    io.Params().EXIF_Make = c.Make;
    fs::path file = TestFile(std::string(c.ExiftoolTag) + ".jpg");
    io.SaveToFileJPEG(file.string());
    fs::path note = WriteFile(std::string(c.ExiftoolTag) + ".bin", c.Note);
    RunTool({"exiftool", "-q", "-overwrite_original", "-" + std::string(c.ExiftoolTag) + "<=" + note.string(),
             file.string()});
    RunTool({"exiftool", "-q", "-overwrite_original", c.Edit, file.string()});
    std::string edit = c.Edit;
    std::string field = edit.substr(0, std::min(edit.find('#'), edit.find('=')));

    TRasterIO back;
    back.LoadFromFileJPEG(file.string());
    ASSERT_FALSE(back.Aborting());
    const TPxTagsHandler& maker = back.Params().EXIF_MakerNote;
    ASSERT_GT(maker.EntryCount(), 0);
    EXPECT_EQ(maker.GetInteger(c.Tag, c.Element), c.Value);

    // exiftool understood the layout (it changed the field), and reads the
    // note the same after we saved the file again.
    fs::path resaved = TestFile(std::string(c.ExiftoolTag) + "-again.jpg");
    back.SaveToFileJPEG(resaved.string());
    const std::string shown = std::string(c.Shown) + "\n";
    EXPECT_EQ(RunTool({"exiftool", "-T", "-n", field, file.string(), resaved.string()}), shown + shown);
  }
}

TEST(JPEGExif, ExifThumbnailStandsInForTheImage) {
  TRasterIO io;
  io.WorkingBitmap()->Allocate(480, 240, px24RGB);
  io.WorkingBitmap()->Fill(30);
  io.Params().EXIF_HasEXIF = true;
  io.Params().EXIF_Make = "Tarnwick";
  io.Params().CreateEXIFThumbnail();
  TMemoryStream withThumb;
  io.SaveToStreamJPEG(withThumb);
  io.Params().FreeEXIF_Thumbnail();
  TMemoryStream withoutThumb;
  io.SaveToStreamJPEG(withoutThumb);

  for (bool thumbnail : {true, false}) {
    SCOPED_TRACE(thumbnail);
    TMemoryStream& stream = thumbnail ? withThumb : withoutThumb;
    stream.SetPosition(0);
    TIOParamsVals params;
    params.SetJPEG_GetExifThumbnail(true);
    params.Width = 10, params.Height = 20;
    TPxBitmap bitmap;
    bool aborted = false;
    TProgressRec progress;
    progress.AbortFlag = &aborted;
    int rows = ReadJPEGStream(stream, nullptr, &bitmap, params, progress, {});
    EXPECT_FALSE(aborted);
    EXPECT_TRUE(params.JPEG_GetExifThumbnail);
    EXPECT_EQ(params.EXIF_Make, "Tarnwick");
    if (thumbnail) {
      EXPECT_EQ(rows, 0);
      EXPECT_EQ(bitmap.Width(), 160);
      EXPECT_EQ(bitmap.Height(), 80);
      EXPECT_EQ(params.Width, 10);
      EXPECT_EQ(params.Height, 20);
    } else {
      EXPECT_EQ(rows, 240);
      EXPECT_EQ(bitmap.Width(), 480);
    }
  }
}

TEST(JPEGExif, LosslessRotationBringsTheExifUpToDate) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  TRasterIO io;
  io.WorkingBitmap()->Allocate(64, 32, px24RGB);
  io.WorkingBitmap()->Fill(200);
  SetCameraFields(io.Params());
  io.Params().SetEXIF_Orientation(6);
  io.Params().CreateEXIFThumbnail();
  fs::path file = TestFile("turn.jpg");
  io.SaveToFileJPEG(file.string());

  for (TPxJpegTransform transform : {jtRotate90, jtCut}) {
    SCOPED_TRACE(int(transform));
    fs::path out = TestFile("turned.jpg");
    ASSERT_TRUE(
        JPEGLosslessTransformFile(file.string(), out.string(), transform, false, jcmComments, {0, 0, 31, 15}, true));
    std::string fields = ExifToolFields(out);
    ExpectField(fields, transform == jtCut ? "[IFD0] Orientation=6" : "[IFD0] Orientation=1");
    ExpectField(fields, "[IFD0] Make=Tarnwick");
    ExpectField(fields, "[GPS] GPSAltitude=519");
    TRasterIO back;
    back.LoadFromFileJPEG(out.string());
    ASSERT_TRUE(back.Params().EXIF_Thumbnail());
    const int thumbHeight = back.Params().EXIF_Thumbnail()->Height();
    // The thumbnail shows the transformed image (read back turned by the orientation it carries).
    EXPECT_EQ(thumbHeight, transform == jtCut ? 160 : 320) << back.Params().EXIF_Thumbnail()->Width();
  }

  // A YCCK file has an Adobe segment and no JFIF header: with no segment to
  // follow, the EXIF goes right after the start of image instead of being lost.
  io.Params().JPEG_ColorSpace = ioJPEG_YCbCrK;
  fs::path ycck = TestFile("turn-ycck.jpg");
  io.SaveToFileJPEG(ycck.string());
  fs::path out = TestFile("turned-ycck.jpg");
  ASSERT_TRUE(JPEGLosslessTransformFile(ycck.string(), out.string(), jtRotate90, false, jcmNone, {}, true));
  std::string fields = ExifToolFields(out);
  ExpectField(fields, "[IFD0] Make=Tarnwick");
  ExpectField(fields, "[IFD0] Orientation=1");
  ExpectField(fields, "[Adobe] ColorTransform=2");
}

TEST(JPEGExif, SwappingTheExifLeavesEveryOtherByte) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  VINDRAL_REQUIRE_TOOL("exiftool");
  fs::path file = Cjpeg("swap", 40, 24);
  RunTool({"exiftool", "-q", "-overwrite_original", "-Make=Alt", "-Comment=bleibt", file.string()});
  std::string before = vindral::testing::ReadFileBytes(file) + "trailing";
  TIOParamsVals params;
  SetCameraFields(params);
  TBytesStream in(before), out;
  TProgressRec progress;
  ASSERT_TRUE(ReplaceJPEGEXIF(in, out, params, progress));
  std::string after = out.Bytes();
  // Cut the EXIF segments out of both: the rest is the same, byte for byte.
  auto withoutExif = [](const std::string& S) {
    size_t at = S.find("\xFF\xE1");
    while (at != std::string::npos && S.compare(at + 4, 6, std::string("Exif\0\0", 6)) != 0)
      at = S.find("\xFF\xE1", at + 2);
    if (at == std::string::npos) return S;
    size_t length = (static_cast<uint8_t>(S[at + 2]) << 8) | static_cast<uint8_t>(S[at + 3]);
    return S.substr(0, at) + S.substr(at + 2 + length);
  };
  EXPECT_EQ(withoutExif(after), withoutExif(before));
  fs::path swapped = WriteFile("swapped.jpg", after);
  std::string fields = ExifToolFields(swapped);
  ExpectField(fields, "[IFD0] Make=Tarnwick");
  ExpectField(fields, "[File] Comment=bleibt");
  ExpectField(fields, "[GPS] GPSLatitude=48.135");

  // The I/O component's copy does the same with its own parameters.
  TRasterIO io;
  SetCameraFields(io.Params());
  TMemoryStream source, copy;
  source.WriteBuffer(before.data(), static_cast<int64_t>(before.size()));
  source.SetPosition(0);
  ASSERT_TRUE(io.CopyJPEGWithEXIF(source, copy));
  EXPECT_EQ(std::string(static_cast<const char*>(copy.Memory()), static_cast<size_t>(copy.Size())), after);
  // And its lossless transformation on streams, the EXIF brought up to date.
  TPxMemStream turned(after.data(), static_cast<int64_t>(after.size()));
  TMemoryStream result;
  ASSERT_TRUE(io.JPEGLosslessTransform(turned, result, jtRotate180, false, true, TRect{}, true));
  fs::path rotated = WriteFile(
      "rotated.jpg", std::string(static_cast<const char*>(result.Memory()), static_cast<size_t>(result.Size())));
  ExpectField(ExifToolFields(rotated), "[IFD0] Make=Tarnwick");
  ExpectField(ExifToolFields(rotated), "[File] Comment=bleibt");
}

TEST(JPEGExif, AspectRatioOnlyJfifTakesTheExifResolution) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  VINDRAL_REQUIRE_TOOL("cjpeg");
  // cjpeg writes a JFIF header of density 1:1 without unit.
  const struct {
    const char* Unit;
    const char* Resolution;
  } cases[] = {{"inches", "72"}, {"cm", "28.35"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Unit);
    fs::path file = Cjpeg(std::string("aspect-") + c.Unit, 16, 16);
    // Only the EXIF tags: exiftool would otherwise change the JFIF header too.
    RunTool({"exiftool", "-q", "-overwrite_original", std::string("-EXIF:XResolution=") + c.Resolution,
             std::string("-EXIF:YResolution=") + c.Resolution, std::string("-EXIF:ResolutionUnit=") + c.Unit,
             file.string()});
    TRasterIO io;
    io.LoadFromFileJPEG(file.string());
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().DpiX, 72);
    EXPECT_EQ(io.Params().DpiY, 72);
  }
  // A JFIF header with a real resolution keeps it, with or without EXIF resolution tags.
  for (bool tags : {false, true}) {
    SCOPED_TRACE(tags);
    fs::path file = Cjpeg(std::string("dense-") + (tags ? "tags" : "plain"), 16, 16);
    std::vector<std::string> argv = {"exiftool",
                                     "-q",
                                     "-overwrite_original",
                                     "-Make=Tolvik",
                                     "-JFIF:ResolutionUnit=inches",
                                     "-JFIF:XResolution=150",
                                     "-JFIF:YResolution=150"};
    if (tags) argv.insert(argv.end(), {"-EXIF:XResolution=72", "-EXIF:YResolution=72", "-EXIF:ResolutionUnit=inches"});
    argv.push_back(file.string());
    RunTool(argv);
    TRasterIO io;
    io.LoadFromFileJPEG(file.string());
    EXPECT_EQ(io.Params().DpiX, 150);
    EXPECT_EQ(io.Params().DpiY, 150);
    EXPECT_EQ(io.Params().EXIF_Make, "Tolvik");
  }
}

TEST(JPEGExif, AThumbnailTooLargeForASegmentIsLeftOutButNotTheFields) {
  TRasterIO io;
  io.WorkingBitmap()->Allocate(64, 64, px24RGB);
  SetCameraFields(io.Params());
  TPxBitmap& thumbnail = io.Params().GetEXIF_Thumbnail();
  thumbnail.Allocate(400, 400, px24RGB);
  uint32_t noise = 1;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 1200; ++x)
      thumbnail.GetScanline(y)[x] = static_cast<uint8_t>((noise = noise * 1103515245u + 12345u) >> 24);
  ASSERT_GT(SaveEXIFToBuffer(io.Params(), true).size(), 65533u);
  TMemoryStream out;
  io.SaveToStreamJPEG(out);
  ASSERT_FALSE(io.Aborting());
  out.SetPosition(0);
  TRasterIO back;
  back.LoadFromStreamJPEG(out);
  EXPECT_TRUE(back.Params().EXIF_HasEXIF);
  EXPECT_EQ(back.Params().EXIF_Make, "Tarnwick");
  ASSERT_TRUE(back.Params().EXIF_Thumbnail());
  EXPECT_TRUE(back.Params().EXIF_Thumbnail()->IsEmpty());
}

TEST(JPEGExif, CameraThumbnailsWithoutSizeTagsAreRead) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  VINDRAL_REQUIRE_TOOL("cjpeg");
  // exiftool, like most cameras, gives IFD 1 no width or height: only the
  // JPEG interchange offset and length.
  fs::path thumb = Cjpeg("thumb", 32, 24);
  fs::path file = Cjpeg("with-thumb", 64, 48);
  RunTool(
      {"exiftool", "-q", "-overwrite_original", "-Make=Tolvik", "-ThumbnailImage<=" + thumb.string(), file.string()});
  TRasterIO io;
  io.LoadFromFileJPEG(file.string());
  ASSERT_FALSE(io.Aborting());
  ASSERT_TRUE(io.Params().EXIF_Thumbnail());
  EXPECT_EQ(io.Params().EXIF_Thumbnail()->Width(), 32);
  EXPECT_EQ(io.Params().EXIF_Thumbnail()->Height(), 24);
}

TEST(JPEGExif, ThumbnailsKeepTheStoredOrientationAcrossALoadAndSave) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  VINDRAL_REQUIRE_TOOL("cjpeg");
  // A camera held upright: image and thumbnail stored sideways, orientation 6.
  fs::path thumb = Cjpeg("side-thumb", 40, 20);
  fs::path file = Cjpeg("side", 80, 40);
  RunTool({"exiftool", "-q", "-overwrite_original", "-Make=Tolvik", "-Orientation#=6",
           "-ThumbnailImage<=" + thumb.string(), file.string()});
  fs::path again = TestFile("side-again.jpg");
  {
    TRasterIO io;
    io.LoadFromFileJPEG(file.string());
    ASSERT_TRUE(io.Params().EXIF_Thumbnail());
    EXPECT_EQ(io.Params().EXIF_Thumbnail()->Width(), 20);  // held upright
    io.SaveToFileJPEG(again.string());
  }
  // Stored as before, so viewers that turn it by the tag show it upright.
  fs::path stored = WriteFile("side-stored.jpg", RunTool({"exiftool", "-b", "-ThumbnailImage", again.string()}));
  TPnm pixels = Djpeg(stored);
  EXPECT_EQ(pixels.Width, 40);
  EXPECT_EQ(pixels.Height, 20);
  TRasterIO back;
  back.LoadFromFileJPEG(again.string());
  ASSERT_TRUE(back.Params().EXIF_Thumbnail());
  EXPECT_EQ(back.Params().EXIF_Thumbnail()->Width(), 20);
  EXPECT_EQ(back.Params().EXIF_Thumbnail()->Height(), 40);

  // A thumbnail made from the sideways image is held upright too.
  back.Params().CreateEXIFThumbnail();
  EXPECT_EQ(back.Params().EXIF_Thumbnail()->Width(), 80);
  EXPECT_EQ(back.Params().EXIF_Thumbnail()->Height(), 160);
}

TEST(JPEGExif, MakerNoteValuesOutsideTheDirectoryReachExiftoolAndComeBack) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  // Notes with one text entry too long for its slot, read from position 0,
  // so offsets from the TIFF header and from the note's start coincide.
  const struct {
    const char* Make;
    std::string Signature;
    uint16_t Tag;
    std::string Text;
    const char* Field;
  } notes[] = {
      {"Panasonic", std::string("Panasonic\0\0\0", 12), 0x0051, std::string("LUMIXLENS\0", 10), "Panasonic:LensType"},
      {"SONY", std::string("SONY DSC \0\0\0", 12), 0xB020, std::string("Standard\0", 9), "Sony:CreativeStyle"},
      {"FUJIFILM", std::string("FUJIFILM\x0C\0\0\0", 12), 0x1000, std::string("NORMAL \0", 8), "FujiFilm:Quality"},
  };
  std::vector<std::string> read = {"exiftool", "-T"}, edit = {"exiftool", "-q", "-overwrite_original",
                                                              "-IFD0:ImageDescription=a longer text moves the note"};
  std::vector<fs::path> files;
  for (const auto& n : notes) {
    std::string note = n.Signature;
    Put16(note, true, 1);
    Put16(note, true, n.Tag), Put16(note, true, 2), Put32(note, true, static_cast<uint32_t>(n.Text.size()));
    Put32(note, true, static_cast<uint32_t>(n.Signature.size() + 2 + 12 + 4));
    Put32(note, true, 0);
    note += n.Text;
    TBytesStream in(note);
    TRasterIO io;
    io.WorkingBitmap()->Allocate(16, 16, px24RGB);
    io.Params().EXIF_HasEXIF = true;
    io.Params().EXIF_Make = n.Make;
    io.Params().EXIF_MakerNote.ReadFromStream(in, static_cast<int64_t>(note.size()), true);
    ASSERT_EQ(io.Params().EXIF_MakerNote.EntryCount(), 1) << n.Make;
    files.push_back(TestFile(std::string(n.Make) + "-text.jpg"));
    io.SaveToFileJPEG(files.back().string());
    read.push_back(std::string("-") + n.Field);
  }
  for (const fs::path& f : files) read.push_back(f.string()), edit.push_back(f.string());
  const std::string expected = "LUMIXLENS\t-\t-\n-\tStandard\t-\n-\t-\tNORMAL\n";
  EXPECT_EQ(RunTool(read), expected);
  RunTool(edit);  // exiftool rewrites the EXIF and moves the notes
  EXPECT_EQ(RunTool(read), expected);
  for (size_t i = 0; i < files.size(); ++i) {
    TRasterIO back;
    back.LoadFromFileJPEG(files[i].string());
    std::string text = notes[i].Text;
    EXPECT_EQ(back.Params().EXIF_MakerNote.GetString(notes[i].Tag), text.substr(0, text.find('\0'))) << notes[i].Make;
  }
}

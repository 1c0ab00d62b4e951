// EXIF blocks in JPEG files: what the I/O component writes (EXIF, GPS, the
// thumbnail, XMP and IPTC) as exiftool reads it, files tagged by exiftool
// read back, camera maker notes in their makers' layouts, the EXIF
// thumbnail as the image, and the lossless transformation that brings the
// EXIF up to date.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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
  // With -a duplicate tags are kept, and -G1 names the exact directory, so a tag of the
  // thumbnail's IFD1 is not mistaken for one of IFD0. With -n values come as plain numbers, such
  // as Orientation=6 instead of a phrase. The file name has to come last, behind the extra
  // options.
  std::vector<std::string> AArgv = {"exiftool", "-a", "-G1", "-s", "-n"};
  AArgv.insert(AArgv.end(), Extra.begin(), Extra.end());
  AArgv.push_back(File.string());
  std::string AOut = RunTool(AArgv), Flat;
  size_t AStart = 0;
  // A last line without a newline is still taken: Nl is npos then, and AStart jumps to the end of
  // the output, which stops the loop.
  while (AStart < AOut.size()) {
    size_t Nl = AOut.find('\n', AStart);
    std::string ALine = AOut.substr(AStart, Nl == std::string::npos ? std::string::npos : Nl - AStart);
    AStart = Nl == std::string::npos ? AOut.size() : Nl + 1;
    // exiftool pads group and tag into columns. "[IFD0]          Make           : Tarnwick"
    // becomes "[IFD0] Make=Tarnwick". A line that lacks the bracket or the " : " is no field and
    // is dropped.
    size_t Close = ALine.find(']'), Colon = ALine.find(" : ");
    if (Close == std::string::npos || Colon == std::string::npos) continue;
    std::string ATag = ALine.substr(Close + 1, Colon - Close - 1);
    ATag.erase(0, ATag.find_first_not_of(' '));
    ATag.erase(ATag.find_last_not_of(' ') + 1);
    // The split is at the first " : ", and Colon + 3 steps over exactly that, so a value may
    // itself contain colons, as a date does.
    Flat += ALine.substr(0, Close + 1) + " " + ATag + "=" + ALine.substr(Colon + 3) + "\n";
  }
  return Flat;
}

// The newline is part of the search text, so the value has to match up to its end: "ISO=400" is
// not found in "ISO=4000". On failure the whole listing is printed.
void ExpectField(const std::string& Fields, const std::string& Line) {
  EXPECT_NE(Fields.find(Line + "\n"), std::string::npos) << Line << "\n" << Fields;
}

// Compresses the common test picture with cjpeg and returns the path of the JPEG. The tests that
// call it first require the tool. The name decides both file names, so a second call with the same
// name in one test folder overwrites the first picture.
fs::path Cjpeg(const std::string& Name, int Width, int Height) {
  fs::path APpm = WriteFile(Name + ".ppm", PnmBytes(TestPicture(Width, Height)));
  fs::path AOut = TestFile(Name + ".jpg");
  RunTool({"cjpeg", "-outfile", AOut.string(), APpm.string()});
  return AOut;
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

// Goes both ways with one file: saved here and read by exiftool, then loaded here and compared
// with what was set, and finally saved once more to see that loading and saving does not pile up
// EXIF segments.
TEST(JPEGExif, WrittenBlocksReadBackInExiftoolAndHere) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  TRasterIO Io;
  Io.WorkingBitmap()->Allocate(320, 200, px24RGB);
  Io.WorkingBitmap()->Fill(90);
  TIOParamsVals& AP = Io.Params();
  SetCameraFields(AP);
  AP.SetEXIF_Orientation(1);
  // The thumbnail is made from the working bitmap, so the bitmap has to be filled before. 320 by
  // 200 pixels become 160 by 100, the size checked after loading.
  AP.CreateEXIFThumbnail();
  AP.IPTC_Info.AddString(2, 120, "Bildunterschrift");
  AP.XMP_Info =
      "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
      "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
      "xmlns:xmp='http://ns.adobe.com/xap/1.0/'><xmp:Rating>4</xmp:Rating></rdf:Description></rdf:RDF>"
      "</x:xmpmeta><?xpacket end='w'?>";
  fs::path AFile = TestFile("camera.jpg");
  Io.SaveToFileJPEG(AFile.string());
  ASSERT_FALSE(Io.Aborting());

  std::string AFields = ExifToolFields(AFile);
  // IFD1 is the directory of the thumbnail, and its compression 6 stands for JPEG. The GPS values
  // are decimal degrees that exiftool works out from the stored degrees, minutes and seconds.
  for (const char* ALine :
       {"[IFD0] Make=Tarnwick", "[IFD0] Model=V2", "[IFD0] Software=Vindral", "[ExifIFD] FNumber=5.6",
        "[ExifIFD] ExposureTime=0.008", "[ExifIFD] ISO=400", "[ExifIFD] Flash=1",
        "[ExifIFD] DateTimeOriginal=2024:05:06 07:08:09", "[GPS] GPSLatitudeRef=N", "[GPS] GPSLatitude=48.135",
        "[GPS] GPSLongitude=11.575", "[GPS] GPSAltitude=519", "[ExifIFD] UserComment=Gipfel", "[IFD1] Compression=6",
        "[IPTC] Caption-Abstract=Bildunterschrift", "[XMP-xmp] Rating=4"})
    ExpectField(AFields, ALine);
  // The thumbnail is a JPEG of its own.
  std::string Thumb = RunTool({"exiftool", "-b", "-ThumbnailImage", AFile.string()});
  // An assertion and not an expectation, because the next two lines index into the string and an
  // empty answer from exiftool must end the test here.
  ASSERT_GT(Thumb.size(), 100u);
  // A plain char may be signed, so 0xFF would compare as -1 without the cast. The bytes FF D8 are
  // the start-of-image marker.
  EXPECT_EQ(static_cast<uint8_t>(Thumb[0]), 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(Thumb[1]), 0xD8);

  // Our reader: the fields, the thumbnail, XMP and IPTC.
  TRasterIO ABack;
  ABack.LoadFromFileJPEG(AFile.string());
  ASSERT_FALSE(ABack.Aborting());
  TIOParamsVals& AB = ABack.Params();
  EXPECT_TRUE(AB.EXIF_HasEXIF);
  EXPECT_EQ(AB.EXIF_Make, "Tarnwick");
  EXPECT_DOUBLE_EQ(AB.EXIF_FNumber, 5.6);
  EXPECT_EQ(AB.EXIF_ISOSpeedRatings[0], 400);
  EXPECT_DOUBLE_EQ(AB.EXIF_GPSLongitudeSeconds, 30);
  ASSERT_TRUE(AB.EXIF_Thumbnail());
  EXPECT_EQ(AB.EXIF_Thumbnail()->Width(), 160);
  EXPECT_EQ(AB.EXIF_Thumbnail()->Height(), 100);
  EXPECT_EQ(AB.XMP_Info, AP.XMP_Info);
  EXPECT_GE(AB.IPTC_Info.IndexOf(2, 120), 0);
  // Only one EXIF segment after saving the loaded file again.
  fs::path Again = TestFile("again.jpg");
  ABack.SaveToFileJPEG(Again.string());
  std::string ABytes = vindral::testing::ReadFileBytes(Again);
  // The first and the last occurrence are at the same place when there is just one. The length 6
  // is given because the signature ends in two zero bytes, at which a plain C string search would
  // stop. If there were none, both searches would return npos, but the next line then fails on the
  // missing Make.
  EXPECT_EQ(ABytes.find("Exif\0\0", 0, 6), ABytes.rfind("Exif\0\0", std::string::npos, 6));
  ExpectField(ExifToolFields(Again), "[IFD0] Make=Tarnwick");
}

// The opposite direction: exiftool writes the tags and the loader has to find them. The picture is
// stored 64 by 48 with orientation 6, a quarter turn, which the second half of the test uses.
TEST(JPEGExif, FilesTaggedByExiftoolLoadTheirFields) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  VINDRAL_REQUIRE_TOOL("cjpeg");
  fs::path AFile = Cjpeg("tagged", 64, 48);
  // A "#" behind a tag name makes exiftool take the value as the raw number instead of its printed
  // text. The exposure time 1/250 is expected back as 0.004.
  RunTool({"exiftool", "-q", "-overwrite_original", "-Make=Tolvik", "-Model=T 9", "-FNumber=2.8", "-ExposureTime=1/250",
           "-ISO=800", "-Orientation#=6", "-FocalLength=35", "-GPSLatitude=33.5", "-GPSLatitudeRef=S",
           "-GPSLongitude=151.25", "-GPSLongitudeRef=E", "-UserComment=Kommentar", "-Artist=Ann", "-FileSource#=3",
           "-SceneType#=1", AFile.string()});
  TRasterIO Io;
  Io.LoadFromFileJPEG(AFile.string());
  ASSERT_FALSE(Io.Aborting());
  TIOParamsVals& AP = Io.Params();
  EXPECT_TRUE(AP.EXIF_HasEXIF);
  EXPECT_EQ(AP.EXIF_Make, "Tolvik");
  EXPECT_EQ(AP.EXIF_Model, "T 9");
  EXPECT_EQ(AP.EXIF_Artist, "Ann");
  EXPECT_DOUBLE_EQ(AP.EXIF_FNumber, 2.8);
  EXPECT_DOUBLE_EQ(AP.EXIF_ExposureTime, 0.004);
  EXPECT_EQ(AP.EXIF_ISOSpeedRatings[0], 800);
  EXPECT_DOUBLE_EQ(AP.EXIF_FocalLength, 35);
  EXPECT_EQ(AP.EXIF_GPSLatitudeRef, "S");
  // The three parts are added up, so the split does not matter: 33 degrees and 30 minutes pass as
  // well as 33.5 degrees.
  EXPECT_DOUBLE_EQ(AP.EXIF_GPSLatitudeDegrees + AP.EXIF_GPSLatitudeMinutes / 60 + AP.EXIF_GPSLatitudeSeconds / 3600,
                   33.5);
  EXPECT_EQ(AP.EXIF_UserComment, "Kommentar");
  EXPECT_EQ(AP.EXIF_Orientation, 6);
  EXPECT_EQ(AP.EXIF_FileSource, 3);  // UNDEFINED bytes
  EXPECT_EQ(AP.EXIF_SceneType, 1);
  // Without the request the pixels stay as stored, 64 wide, and the orientation 6 is only
  // reported.
  EXPECT_EQ(Io.WorkingBitmap()->Width(), 64);

  // Turned upright on request.
  TRasterIO Upright;
  // Has to be set before loading, since the turn happens during the load.
  Upright.Params().SetEnableAdjustOrientation(true);
  Upright.LoadFromFileJPEG(AFile.string());
  EXPECT_EQ(Upright.WorkingBitmap()->Width(), 48);
  // The orientation is back to 1 once the pixels are turned. If 6 were kept, whoever honours the
  // tag would turn the picture a second time.
  EXPECT_EQ(Upright.Params().EXIF_Orientation, 1);
}

namespace {

// One maker's note with an edit for exiftool to make in it. The expected result is given twice: as
// exiftool prints it, and as tag, element and value for the loader.
struct TCameraNote {
  const char* Make;
  const char* ExiftoolTag;  // the tag exiftool stores the note under
  // Signature and directory as raw bytes. The signatures are built with an explicit length because
  // they contain zero bytes. Nikon's ends in a TIFF header of its own, "MM" for big-endian and
  // offset 8, so its directory starts at byte 10 + 8 = 18. Fujifilm's ends in the little-endian
  // offset 12, which is the length of the signature.
  std::string Note;
  const char* Edit;   // an exiftool change to one of its fields
  const char* Shown;  // that field as exiftool shows it afterwards
  uint16_t Tag;       // the field changed
  // Counted from 0. The Nikon ISO entry holds the two values 0 and 200, and the edit turns the
  // second, element 1, into 400.
  uint32_t Element;   // the element changed
  int64_t Value;      // its value afterwards
};

// The conversion to char keeps the low eight bits, so V itself gives the low byte and V >> 8 the
// high one: 0x0102 becomes 02 01 in little-endian order and 01 02 otherwise.
void Put16(std::string& S, bool Little, uint16_t V) {
  if (Little)
    S += {char(V), char(V >> 8)};
  else
    S += {char(V >> 8), char(V)};
}
void Put32(std::string& S, bool Little, uint32_t V) {
  // Little-endian shifts by 0, 8, 16 and 24 bits, big-endian by 24, 16, 8 and 0.
  for (int AI = 0; AI < 4; ++AI) S += char(V >> (8 * (Little ? AI : 3 - AI)));
}
// A directory of one or two SHORT values per entry, held in place.
struct TShortEntry {
  // With Count 1 the value is First, and Second merely fills the rest of the four-byte value
  // field.
  uint16_t Tag, Count, First, Second;
};
// Builds a TIFF directory: a 16-bit entry count, 12 bytes per entry and a 32-bit offset of the
// next directory. Two entries make 2 + 24 + 4 = 30 bytes. No value lies outside, so no offset
// depends on where the note ends up in the file.
std::string ShortDirectory(bool Little, const std::vector<TShortEntry>& Entries) {
  std::string AOut;
  Put16(AOut, Little, static_cast<uint16_t>(Entries.size()));
  for (const TShortEntry& AE : Entries) {
    // Type 3 is SHORT. First is written ahead of Second in either byte order, because TIFF packs
    // short values from the left of the value field.
    Put16(AOut, Little, AE.Tag), Put16(AOut, Little, 3), Put32(AOut, Little, AE.Count);
    Put16(AOut, Little, AE.First), Put16(AOut, Little, AE.Second);
  }
  // Zero says that no further directory follows.
  Put32(AOut, Little, 0);
  return AOut;
}

}  // namespace

TEST(JPEGExif, CameraMakerNotesTaggedByExiftoolLoadTheirFields) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  // Our own EXIF block is little-endian: the notes that follow the EXIF's
  // byte order are built so.
  const TCameraNote Notes[] = {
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
  // For each maker: save a plain file with its Make, let exiftool put the note in and change one
  // field, load the result, save it again and let exiftool compare the two files.
  for (const TCameraNote& AC : Notes) {
    SCOPED_TRACE(AC.Make);
    TRasterIO Io;
    Io.WorkingBitmap()->Allocate(40, 30, px24RGB);
    Io.WorkingBitmap()->Fill(120);
    Io.Params().EXIF_HasEXIF = true;
    Io.Params().EXIF_Make = AC.Make;
    fs::path AFile = TestFile(std::string(AC.ExiftoolTag) + ".jpg");
    Io.SaveToFileJPEG(AFile.string());
    fs::path ANote = WriteFile(std::string(AC.ExiftoolTag) + ".bin", AC.Note);
    // "-TAG<=FILE" sets the tag to the contents of the file. This needs a run of its own before
    // the edit, as exiftool can change a field in an existing maker note but cannot create the
    // note.
    RunTool({"exiftool", "-q", "-overwrite_original", "-" + std::string(AC.ExiftoolTag) + "<=" + ANote.string(),
             AFile.string()});
    RunTool({"exiftool", "-q", "-overwrite_original", AC.Edit, AFile.string()});
    std::string AEdit = AC.Edit;
    // Cuts the option down to the name used for reading: "-FujiFilm:Sharpness#=4" becomes
    // "-FujiFilm:Sharpness". Without a "#" find returns npos, the largest value, so the minimum
    // picks the "=" and "-Nikon:ISO=400" becomes "-Nikon:ISO".
    std::string AField = AEdit.substr(0, std::min(AEdit.find('#'), AEdit.find('=')));

    TRasterIO ABack;
    ABack.LoadFromFileJPEG(AFile.string());
    ASSERT_FALSE(ABack.Aborting());
    const TPxTagsHandler& Maker = ABack.Params().EXIF_MakerNote;
    ASSERT_GT(Maker.EntryCount(), 0);
    EXPECT_EQ(Maker.GetInteger(AC.Tag, AC.Element), AC.Value);

    // exiftool understood the layout (it changed the field), and reads the
    // note the same after we saved the file again.
    fs::path Resaved = TestFile(std::string(AC.ExiftoolTag) + "-again.jpg");
    ABack.SaveToFileJPEG(Resaved.string());
    const std::string AShown = std::string(AC.Shown) + "\n";
    // With -T exiftool prints one bare line per file, so the edited and the resaved file must give
    // the same line twice.
    EXPECT_EQ(RunTool({"exiftool", "-T", "-n", AField, AFile.string(), Resaved.string()}), AShown + AShown);
  }
}

// The same picture is written once with and once without an EXIF thumbnail, and both are read with
// the thumbnail requested. The first read has to deliver the thumbnail, the second has to fall
// back to the full image.
TEST(JPEGExif, ExifThumbnailStandsInForTheImage) {
  TRasterIO Io;
  Io.WorkingBitmap()->Allocate(480, 240, px24RGB);
  Io.WorkingBitmap()->Fill(30);
  Io.Params().EXIF_HasEXIF = true;
  Io.Params().EXIF_Make = "Tarnwick";
  Io.Params().CreateEXIFThumbnail();
  TMemoryStream WithThumb;
  Io.SaveToStreamJPEG(WithThumb);
  // The other parameters stay, so the second stream still has its EXIF with the Make and lacks
  // just the thumbnail.
  Io.Params().FreeEXIF_Thumbnail();
  TMemoryStream WithoutThumb;
  Io.SaveToStreamJPEG(WithoutThumb);

  for (bool AThumbnail : {true, false}) {
    SCOPED_TRACE(AThumbnail);
    TMemoryStream& AStream = AThumbnail ? WithThumb : WithoutThumb;
    AStream.SetPosition(0);
    TIOParamsVals AParams;
    AParams.SetJPEG_GetExifThumbnail(true);
    // Values that fit neither picture: they show further down that reading the thumbnail leaves
    // the size in the parameters alone.
    AParams.Width = 10, AParams.Height = 20;
    TPxBitmap ABitmap;
    bool AAborted = false;
    TProgressRec AProgress;
    AProgress.AbortFlag = &AAborted;
    int ARows = ReadJPEGStream(AStream, nullptr, &ABitmap, AParams, AProgress, {});
    EXPECT_FALSE(AAborted);
    EXPECT_TRUE(AParams.JPEG_GetExifThumbnail);
    EXPECT_EQ(AParams.EXIF_Make, "Tarnwick");
    if (AThumbnail) {
      // No row of the main image is decoded when the thumbnail stands in for it. 480 by 240 pixels
      // give a thumbnail of 160 by 80.
      EXPECT_EQ(ARows, 0);
      EXPECT_EQ(ABitmap.Width(), 160);
      EXPECT_EQ(ABitmap.Height(), 80);
      EXPECT_EQ(AParams.Width, 10);
      EXPECT_EQ(AParams.Height, 20);
    } else {
      EXPECT_EQ(ARows, 240);
      EXPECT_EQ(ABitmap.Width(), 480);
    }
  }
}

// Tells apart a transformation that turns the image and one that does not. After the rotation the
// orientation is reset to 1, after the cut the stored 6 remains valid. The camera and GPS fields
// survive both.
TEST(JPEGExif, LosslessRotationBringsTheExifUpToDate) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  TRasterIO Io;
  Io.WorkingBitmap()->Allocate(64, 32, px24RGB);
  Io.WorkingBitmap()->Fill(200);
  SetCameraFields(Io.Params());
  Io.Params().SetEXIF_Orientation(6);
  Io.Params().CreateEXIFThumbnail();
  fs::path AFile = TestFile("turn.jpg");
  Io.SaveToFileJPEG(AFile.string());

  for (TPxJpegTransform ATransform : {jtRotate90, jtCut}) {
    SCOPED_TRACE(int(ATransform));
    fs::path AOut = TestFile("turned.jpg");
    // The cut rectangle includes its last column and row, so {0, 0, 31, 15} is 32 by 16 pixels.
    ASSERT_TRUE(
        JPEGLosslessTransformFile(AFile.string(), AOut.string(), ATransform, false, jcmComments, {0, 0, 31, 15}, true));
    std::string AFields = ExifToolFields(AOut);
    ExpectField(AFields, ATransform == jtCut ? "[IFD0] Orientation=6" : "[IFD0] Orientation=1");
    ExpectField(AFields, "[IFD0] Make=Tarnwick");
    ExpectField(AFields, "[GPS] GPSAltitude=519");
    TRasterIO ABack;
    ABack.LoadFromFileJPEG(AOut.string());
    ASSERT_TRUE(ABack.Params().EXIF_Thumbnail());
    const int ThumbHeight = ABack.Params().EXIF_Thumbnail()->Height();
    // The thumbnail shows the transformed image (read back turned by the orientation it carries).
    EXPECT_EQ(ThumbHeight, ATransform == jtCut ? 160 : 320) << ABack.Params().EXIF_Thumbnail()->Width();
  }

  // A YCCK file has an Adobe segment and no JFIF header: with no segment to
  // follow, the EXIF goes right after the start of image instead of being lost.
  Io.Params().JPEG_ColorSpace = ioJPEG_YCbCrK;
  fs::path Ycck = TestFile("turn-ycck.jpg");
  Io.SaveToFileJPEG(Ycck.string());
  fs::path AOut = TestFile("turned-ycck.jpg");
  // jcmNone copies none of the source's segments, so the Make found below got there through the
  // EXIF update that the last argument asks for.
  ASSERT_TRUE(JPEGLosslessTransformFile(Ycck.string(), AOut.string(), jtRotate90, false, jcmNone, {}, true));
  std::string AFields = ExifToolFields(AOut);
  ExpectField(AFields, "[IFD0] Make=Tarnwick");
  ExpectField(AFields, "[IFD0] Orientation=1");
  // Transform 2 in the Adobe segment means YCCK: the colour coding is still declared after the
  // rotation.
  ExpectField(AFields, "[Adobe] ColorTransform=2");
}

// Replaces an existing EXIF block and compares the rest of the file. The same source then goes
// through the I/O component's copy, which has to give identical bytes, and through its lossless
// rotation.
TEST(JPEGExif, SwappingTheExifLeavesEveryOtherByte) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  VINDRAL_REQUIRE_TOOL("exiftool");
  fs::path AFile = Cjpeg("swap", 40, 24);
  RunTool({"exiftool", "-q", "-overwrite_original", "-Make=Alt", "-Comment=bleibt", AFile.string()});
  // Bytes behind the end of the image belong to the rest that has to be copied unchanged.
  std::string Before = vindral::testing::ReadFileBytes(AFile) + "trailing";
  TIOParamsVals AParams;
  SetCameraFields(AParams);
  TBytesStream AIn(Before), AOut;
  TProgressRec AProgress;
  ASSERT_TRUE(ReplaceJPEGEXIF(AIn, AOut, AParams, AProgress));
  std::string After = AOut.Bytes();
  // Cut the EXIF segments out of both: the rest is the same, byte for byte.
  auto WithoutExif = [](const std::string& S) {
    size_t AAt = S.find("\xFF\xE1");
    // XMP uses the same APP1 marker FF E1, so the signature decides. It stands 4 bytes on, behind
    // the marker and the two length bytes.
    while (AAt != std::string::npos && S.compare(AAt + 4, 6, std::string("Exif\0\0", 6)) != 0)
      AAt = S.find("\xFF\xE1", AAt + 2);
    if (AAt == std::string::npos) return S;
    // The length is big-endian and counts its own two bytes but not the marker, hence the extra 2
    // below: a length of 12 means 14 bytes to cut out.
    size_t ALength = (static_cast<uint8_t>(S[AAt + 2]) << 8) | static_cast<uint8_t>(S[AAt + 3]);
    return S.substr(0, AAt) + S.substr(AAt + 2 + ALength);
  };
  EXPECT_EQ(WithoutExif(After), WithoutExif(Before));
  fs::path Swapped = WriteFile("swapped.jpg", After);
  std::string AFields = ExifToolFields(Swapped);
  ExpectField(AFields, "[IFD0] Make=Tarnwick");
  ExpectField(AFields, "[File] Comment=bleibt");
  ExpectField(AFields, "[GPS] GPSLatitude=48.135");

  // The I/O component's copy does the same with its own parameters.
  TRasterIO Io;
  SetCameraFields(Io.Params());
  TMemoryStream ASource, ACopy;
  ASource.WriteBuffer(Before.data(), static_cast<int64_t>(Before.size()));
  // Writing left the position at the end, and the copy reads from the current position.
  ASource.SetPosition(0);
  ASSERT_TRUE(Io.CopyJPEGWithEXIF(ASource, ACopy));
  // Holds because both calls got the same source and the same fields from SetCameraFields.
  EXPECT_EQ(std::string(static_cast<const char*>(ACopy.Memory()), static_cast<size_t>(ACopy.Size())), After);
  // And its lossless transformation on streams, the EXIF brought up to date.
  TPxMemStream Turned(After.data(), static_cast<int64_t>(After.size()));
  TMemoryStream AResult;
  ASSERT_TRUE(Io.JPEGLosslessTransform(Turned, AResult, jtRotate180, false, true, TRect{}, true));
  fs::path Rotated = WriteFile(
      "rotated.jpg", std::string(static_cast<const char*>(AResult.Memory()), static_cast<size_t>(AResult.Size())));
  ExpectField(ExifToolFields(Rotated), "[IFD0] Make=Tarnwick");
  ExpectField(ExifToolFields(Rotated), "[File] Comment=bleibt");
}

TEST(JPEGExif, AspectRatioOnlyJfifTakesTheExifResolution) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  VINDRAL_REQUIRE_TOOL("cjpeg");
  // cjpeg writes a JFIF header of density 1:1 without unit.
  const struct {
    const char* Unit;
    const char* Resolution;
  } Cases[] = {{"inches", "72"}, {"cm", "28.35"}};
  // Both cases mean the same resolution: 28.35 pixels per cm times 2.54 is 72.009, which is
  // expected as 72 dpi.
  for (const auto& AC : Cases) {
    SCOPED_TRACE(AC.Unit);
    fs::path AFile = Cjpeg(std::string("aspect-") + AC.Unit, 16, 16);
    // Only the EXIF tags: exiftool would otherwise change the JFIF header too.
    RunTool({"exiftool", "-q", "-overwrite_original", std::string("-EXIF:XResolution=") + AC.Resolution,
             std::string("-EXIF:YResolution=") + AC.Resolution, std::string("-EXIF:ResolutionUnit=") + AC.Unit,
             AFile.string()});
    TRasterIO Io;
    Io.LoadFromFileJPEG(AFile.string());
    ASSERT_FALSE(Io.Aborting());
    EXPECT_EQ(Io.Params().DpiX, 72);
    EXPECT_EQ(Io.Params().DpiY, 72);
  }
  // A JFIF header with a real resolution keeps it, with or without EXIF resolution tags.
  for (bool ATags : {false, true}) {
    SCOPED_TRACE(ATags);
    fs::path AFile = Cjpeg(std::string("dense-") + (ATags ? "tags" : "plain"), 16, 16);
    // The Make is written in both rounds, so there is an EXIF block to load even when no
    // resolution tags are added. The JFIF density of 150 has to win over the 72 in the EXIF.
    std::vector<std::string> AArgv = {"exiftool",
                                      "-q",
                                      "-overwrite_original",
                                      "-Make=Tolvik",
                                      "-JFIF:ResolutionUnit=inches",
                                      "-JFIF:XResolution=150",
                                      "-JFIF:YResolution=150"};
    if (ATags)
      AArgv.insert(AArgv.end(), {"-EXIF:XResolution=72", "-EXIF:YResolution=72", "-EXIF:ResolutionUnit=inches"});
    AArgv.push_back(AFile.string());
    RunTool(AArgv);
    TRasterIO Io;
    Io.LoadFromFileJPEG(AFile.string());
    EXPECT_EQ(Io.Params().DpiX, 150);
    EXPECT_EQ(Io.Params().DpiY, 150);
    EXPECT_EQ(Io.Params().EXIF_Make, "Tolvik");
  }
}

// A segment's length field has 16 bits, so an EXIF block cannot grow without limit. Saving must
// then give up the thumbnail alone and still write the camera fields.
TEST(JPEGExif, AThumbnailTooLargeForASegmentIsLeftOutButNotTheFields) {
  TRasterIO Io;
  Io.WorkingBitmap()->Allocate(64, 64, px24RGB);
  SetCameraFields(Io.Params());
  TPxBitmap& AThumbnail = Io.Params().GetEXIF_Thumbnail();
  AThumbnail.Allocate(400, 400, px24RGB);
  uint32_t Noise = 1;
  // Noise hardly compresses, which keeps the thumbnail's JPEG large. A row has 400 times 3 = 1200
  // bytes. The generator wraps around in unsigned arithmetic and starts from a fixed seed, so the
  // bytes are the same on every run.
  for (int AY = 0; AY < 400; ++AY)
    for (int AX = 0; AX < 1200; ++AX)
      AThumbnail.GetScanline(AY)[AX] = static_cast<uint8_t>((Noise = Noise * 1103515245u + 12345u) >> 24);
  // Checks the test's own premise. The largest length, 65535, includes the two length bytes and
  // leaves 65533 for the data. With a smaller block the test would prove nothing.
  ASSERT_GT(SaveEXIFToBuffer(Io.Params(), true).size(), 65533u);
  TMemoryStream AOut;
  Io.SaveToStreamJPEG(AOut);
  ASSERT_FALSE(Io.Aborting());
  AOut.SetPosition(0);
  TRasterIO ABack;
  ABack.LoadFromStreamJPEG(AOut);
  EXPECT_TRUE(ABack.Params().EXIF_HasEXIF);
  EXPECT_EQ(ABack.Params().EXIF_Make, "Tarnwick");
  // The thumbnail object exists after loading but holds no pixels, so callers have to test IsEmpty
  // and not just the pointer.
  ASSERT_TRUE(ABack.Params().EXIF_Thumbnail());
  EXPECT_TRUE(ABack.Params().EXIF_Thumbnail()->IsEmpty());
}

TEST(JPEGExif, CameraThumbnailsWithoutSizeTagsAreRead) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  VINDRAL_REQUIRE_TOOL("cjpeg");
  // exiftool, like most cameras, gives IFD 1 no width or height: only the
  // JPEG interchange offset and length.
  fs::path Thumb = Cjpeg("thumb", 32, 24);
  fs::path AFile = Cjpeg("with-thumb", 64, 48);
  RunTool(
      {"exiftool", "-q", "-overwrite_original", "-Make=Tolvik", "-ThumbnailImage<=" + Thumb.string(), AFile.string()});
  TRasterIO Io;
  Io.LoadFromFileJPEG(AFile.string());
  ASSERT_FALSE(Io.Aborting());
  ASSERT_TRUE(Io.Params().EXIF_Thumbnail());
  // With no size tags to go by, the size has to come from the thumbnail's own JPEG data.
  EXPECT_EQ(Io.Params().EXIF_Thumbnail()->Width(), 32);
  EXPECT_EQ(Io.Params().EXIF_Thumbnail()->Height(), 24);
}

// Follows a thumbnail through load, save and load again. In memory it is held upright, 20 by 40,
// and in the file it lies sideways like the main image, 40 by 20. If saving left out the turn
// back, each round would add another quarter turn for viewers.
TEST(JPEGExif, ThumbnailsKeepTheStoredOrientationAcrossALoadAndSave) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  VINDRAL_REQUIRE_TOOL("cjpeg");
  // A camera held upright: image and thumbnail stored sideways, orientation 6.
  fs::path Thumb = Cjpeg("side-thumb", 40, 20);
  fs::path AFile = Cjpeg("side", 80, 40);
  RunTool({"exiftool", "-q", "-overwrite_original", "-Make=Tolvik", "-Orientation#=6",
           "-ThumbnailImage<=" + Thumb.string(), AFile.string()});
  fs::path Again = TestFile("side-again.jpg");
  {
    TRasterIO Io;
    Io.LoadFromFileJPEG(AFile.string());
    ASSERT_TRUE(Io.Params().EXIF_Thumbnail());
    EXPECT_EQ(Io.Params().EXIF_Thumbnail()->Width(), 20);  // held upright
    Io.SaveToFileJPEG(Again.string());
  }
  // Stored as before, so viewers that turn it by the tag show it upright.
  fs::path Stored = WriteFile("side-stored.jpg", RunTool({"exiftool", "-b", "-ThumbnailImage", Again.string()}));
  // djpeg pays no attention to the orientation tag, so this is the size as stored.
  TPnm APixels = Djpeg(Stored);
  EXPECT_EQ(APixels.Width, 40);
  EXPECT_EQ(APixels.Height, 20);
  TRasterIO ABack;
  ABack.LoadFromFileJPEG(Again.string());
  ASSERT_TRUE(ABack.Params().EXIF_Thumbnail());
  EXPECT_EQ(ABack.Params().EXIF_Thumbnail()->Width(), 20);
  EXPECT_EQ(ABack.Params().EXIF_Thumbnail()->Height(), 40);

  // A thumbnail made from the sideways image is held upright too.
  ABack.Params().CreateEXIFThumbnail();
  // The loaded image is 80 by 40, which gives a thumbnail of 160 by 80. Orientation 6 turns it to
  // 80 by 160.
  EXPECT_EQ(ABack.Params().EXIF_Thumbnail()->Width(), 80);
  EXPECT_EQ(ABack.Params().EXIF_Thumbnail()->Height(), 160);
}

// A value longer than four bytes is stored elsewhere, and its entry holds an offset. Such an
// offset has to stay right when the note is written into a file and when exiftool later moves the
// note.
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
  } Notes[] = {
      {"Panasonic", std::string("Panasonic\0\0\0", 12), 0x0051, std::string("LUMIXLENS\0", 10), "Panasonic:LensType"},
      {"SONY", std::string("SONY DSC \0\0\0", 12), 0xB020, std::string("Standard\0", 9), "Sony:CreativeStyle"},
      {"FUJIFILM", std::string("FUJIFILM\x0C\0\0\0", 12), 0x1000, std::string("NORMAL \0", 8), "FujiFilm:Quality"},
  };
  std::vector<std::string> ARead = {"exiftool", "-T"}, AEdit = {"exiftool", "-q", "-overwrite_original",
                                                                "-IFD0:ImageDescription=a longer text moves the note"};
  std::vector<fs::path> Files;
  for (const auto& AN : Notes) {
    std::string ANote = AN.Signature;
    Put16(ANote, true, 1);
    Put16(ANote, true, AN.Tag), Put16(ANote, true, 2), Put32(ANote, true, static_cast<uint32_t>(AN.Text.size()));
    // The text follows directly behind the directory: 12 bytes of signature, 2 for the count, 12
    // for the entry and 4 for the next offset put it at byte 30 of the note.
    Put32(ANote, true, static_cast<uint32_t>(AN.Signature.size() + 2 + 12 + 4));
    Put32(ANote, true, 0);
    ANote += AN.Text;
    TBytesStream AIn(ANote);
    TRasterIO Io;
    Io.WorkingBitmap()->Allocate(16, 16, px24RGB);
    Io.Params().EXIF_HasEXIF = true;
    Io.Params().EXIF_Make = AN.Make;
    Io.Params().EXIF_MakerNote.ReadFromStream(AIn, static_cast<int64_t>(ANote.size()), true);
    ASSERT_EQ(Io.Params().EXIF_MakerNote.EntryCount(), 1) << AN.Make;
    Files.push_back(TestFile(std::string(AN.Make) + "-text.jpg"));
    Io.SaveToFileJPEG(Files.back().string());
    ARead.push_back(std::string("-") + AN.Field);
  }
  // Both commands get the files in the order of Notes, and the fields were added in that order
  // too, so file and field meet on the diagonal of the expected table.
  for (const fs::path& AF : Files) ARead.push_back(AF.string()), AEdit.push_back(AF.string());
  // One line per file and one column per field, with "-" where a file lacks the field. exiftool
  // drops the space at the end of "NORMAL ".
  const std::string AExpected = "LUMIXLENS\t-\t-\n-\tStandard\t-\n-\t-\tNORMAL\n";
  EXPECT_EQ(RunTool(ARead), AExpected);
  RunTool(AEdit);  // exiftool rewrites the EXIF and moves the notes
  EXPECT_EQ(RunTool(ARead), AExpected);
  for (size_t AI = 0; AI < Files.size(); ++AI) {
    TRasterIO ABack;
    ABack.LoadFromFileJPEG(Files[AI].string());
    std::string AText = Notes[AI].Text;
    // The reader is expected to return the text up to its zero byte. Unlike exiftool it keeps the
    // trailing space of "NORMAL ".
    EXPECT_EQ(ABack.Params().EXIF_MakerNote.GetString(Notes[AI].Tag), AText.substr(0, AText.find('\0')))
        << Notes[AI].Make;
  }
}

// Every ASCII value carries its closing zero, also one short enough for the
// entry's own value field (up to 3 characters and the zero) and one of
// exactly 4 characters (which then no longer fits).
TEST(JPEGExif, AsciiValuesOfEveryLengthEndInAZeroByte) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  VINDRAL_REQUIRE_TOOL("identify");
  struct TCase {
    const char* Model;
    const char* LatitudeRef;
  };
  // One to five letters, so 2 to 6 bytes with the zero. "ABC" fills the four-byte value field
  // exactly, and "ABCD" needs 5 bytes and has to be stored outside.
  const TCase kCases[] = {{"A", "N"}, {"AB", "S"}, {"ABC", "N"}, {"ABCD", "S"}, {"ABCDE", "N"}};
  for (const char* Ext : {"jpg", "tif"})
    for (const TCase& C : kCases) {
      SCOPED_TRACE(std::string(Ext) + " Model=" + C.Model);
      TRasterIO Io;
      Io.WorkingBitmap()->Allocate(16, 16, px24RGB);
      Io.WorkingBitmap()->Fill(90);
      TIOParamsVals& AP = Io.Params();
      SetCameraFields(AP);
      AP.EXIF_Model = C.Model;
      AP.EXIF_GPSLatitudeRef = C.LatitudeRef;
      const fs::path AFile = TestFile(std::string("ascii.") + Ext);
      // Wrapped in a string because comparing two char pointers would compare addresses, not text.
      if (std::string(Ext) == "jpg")
        Io.SaveToFileJPEG(AFile.string());
      else
        Io.SaveToFileTIFF(AFile.string());
      ASSERT_FALSE(Io.Aborting());
      // exiftool -v3 names each string's byte count: the text and its zero.
      const std::string AVerbose = RunTool({"exiftool", "-v3", AFile.string()});
      // For "ABCD" this is 5, and the line looked for reads "(5 bytes, string[5])".
      const std::string ALength = std::to_string(std::strlen(C.Model) + 1);
      EXPECT_NE(AVerbose.find("Model = " + std::string(C.Model)), std::string::npos) << AVerbose;
      EXPECT_NE(AVerbose.find("(" + ALength + " bytes, string[" + ALength + "])"), std::string::npos) << AVerbose;
      EXPECT_NE(AVerbose.find("GPSLatitudeRef = " + std::string(C.LatitudeRef)), std::string::npos);
      EXPECT_NE(AVerbose.find("(2 bytes, string[2])"), std::string::npos) << AVerbose;
      EXPECT_EQ(AVerbose.find("Warning"), std::string::npos) << AVerbose;
      ExpectField(ExifToolFields(AFile), std::string("[IFD0] Model=") + C.Model);
      // ImageMagick's TIFF/EXIF reader warns of a string without its zero.
      const auto AIdentify =
          ::vindral::testing::RunProcess({::vindral::testing::ToolPath("identify"), "-verbose", AFile.string()});
      EXPECT_EQ(AIdentify.ExitCode, 0) << AIdentify.Errors;
      EXPECT_EQ(AIdentify.Errors.find("null byte"), std::string::npos) << AIdentify.Errors;
      // Without its first letter the word is found in upper and lower case.
      EXPECT_EQ(AIdentify.Errors.find("arning"), std::string::npos) << AIdentify.Errors;
      // "exif:Model" in a JPEG, "tiff:model" in a TIFF.
      EXPECT_NE(AIdentify.Output.find(std::string("odel: ") + C.Model + "\n"), std::string::npos) << AIdentify.Output;
    }
}

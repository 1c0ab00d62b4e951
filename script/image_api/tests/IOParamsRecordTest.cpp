// The script record TIOParams: every member reaches its image parameter and
// back, coupled parameters follow the last member that sets them.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "TestSupport.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/RasterIO.h"
#include "script/engine/vsComp.h"
#include "script/engine/vsCompUnits.h"
#include "script/engine/vsCompUnitsTypes.h"
#include "script/engine/vsHostProgram.h"
#include "script/image_api/IOParamsRecord.h"

using namespace vindral;

namespace {

// A unit with the record and two functions that copy the fixture's
// parameters into a record and back.
struct RecordFixture {
  // Declared before Unit and so destroyed after it; the destructor separates the two first.
  TvsScriptComponent Script;
  TvsUnit Unit{"Vin"};
  // Used when the caller passes no parameters of its own. Vals is a reference either way, so
  // scripts change the caller's object directly and a test can look at it afterwards.
  TIOParamsVals OwnVals;
  TIOParamsVals& Vals;
  // The script functions keep this fixture's address, so the object must stay where it was built
  // and not be copied. The record is declared before the two functions whose parameters name it,
  // and the unit is attached to the script only once it is complete.
  explicit RecordFixture(TIOParamsVals* AVals = nullptr) : Vals(AVals ? *AVals : OwnVals) {
    DeclareIOParamsRecord(Unit.AddRecord("TIOParams"));
    // P is a var parameter because the function fills the caller's record. The result tells the
    // script whether all members could be copied.
    Unit.AddFunction("GetP", {TvsParam::Var("P", "TIOParams")}, "Boolean", [this](TProgramInfo& AInfo) {
      AInfo.SetResult(Variant(ParamsToRecord(AInfo.GetVars("P"), Vals)));
    });
    // Only reads the record, so P is passed by value.
    Unit.AddFunction("SetP", {TvsParam("P", "TIOParams")}, "Boolean", [this](TProgramInfo& AInfo) {
      AInfo.SetResult(Variant(RecordToParams(AInfo.GetVars("P"), Vals)));
    });
    Unit.SetScript(&Script);
  }
  // Detaches the unit while both it and the script still exist.
  ~RecordFixture() { Unit.SetScript(nullptr); }
  std::string Run(const std::string& AText) {
    // The program ends with this call, but Vals lives on in the fixture, so several scripts can
    // work on the same parameters one after another. Compile messages are returned with the output
    // and make a comparison fail visibly.
    TvsProgram P = TvsProgram::Compile(Script, AText);
    if (!P.HasErrors()) P.Execute();
    std::string AOut = P.ResultText() + P.MsgsText();
    AOut.erase(std::remove(AOut.begin(), AOut.end(), '\r'), AOut.end());
    return AOut;
  }
};

// One row drives a full circle: the script assigns Literal to Member and writes the record, Key
// must then read KeyText, and the record read back must print Printed. CUR_Background, for
// example, takes $123456; its bytes 0x12, 0x34 and 0x56 give the key text "18,52,86", and the
// record prints the same number in decimal, 1193046.
struct MemberCase {
  const char* Member;
  const char* Literal;  // the script's value
  const char* Key;      // the parameter's by-name key
  const char* KeyText;  // what the key reads after the record was written
  const char* Printed;  // what the record reads back; nullptr: the literal
};

// One case per member, in declaration order. Coupled members show what
// writing a whole record does: DpiX alone loses to the EXIF resolution, the
// per-format indexes to TIFF_ImageIndex, TIFF_Orientation to EXIF_Orientation.
const MemberCase kMembers[] = {
    {"BitsPerSample", "16", "BITSPERSAMPLE", "16", nullptr},
    {"SamplesPerPixel", "4", "SAMPLESPERPIXEL", "4", nullptr},
    {"Width", "640", "WIDTH", "640", nullptr},
    {"Height", "480", "HEIGHT", "480", nullptr},
    {"DpiX", "300", "DPIX", "0", "0"},
    {"DpiY", "150", "DPIY", "0", "0"},
    {"FileType", "5", "FILETYPE", "5", nullptr},
    {"BMP_Version", "2", "BMP_VERSION", "2", nullptr},
    {"BMP_Compression", "1", "BMP_COMPRESSION", "1", nullptr},
    {"CUR_ImageIndex", "3", "CUR_IMAGEINDEX", "0", "0"},
    {"CUR_XHotSpot", "7", "CUR_XHOTSPOT", "7", nullptr},
    {"CUR_YHotSpot", "9", "CUR_YHOTSPOT", "9", nullptr},
    {"CUR_Background", "$123456", "CUR_BACKGROUND", "18,52,86", "1193046"},
    {"GIF_Version", "'GIF87a'", "GIF_VERSION", "GIF87a", "GIF87a"},
    {"GIF_ImageIndex", "4", "GIF_IMAGEINDEX", "0", "0"},
    {"GIF_XPos", "11", "GIF_XPOS", "11", nullptr},
    {"GIF_YPos", "12", "GIF_YPOS", "12", nullptr},
    {"GIF_DelayTime", "50", "GIF_DELAYTIME", "50", nullptr},
    {"GIF_FlagTranspColor", "True", "GIF_TRANSPARENT", "1", nullptr},
    {"GIF_TranspColor", "$FF0000", "GIF_TRANSPCOLOR", "255,0,0", "16711680"},
    {"GIF_Interlaced", "True", "GIF_INTERLACED", "1", nullptr},
    {"GIF_WinWidth", "320", "GIF_WINWIDTH", "320", nullptr},
    {"GIF_WinHeight", "200", "GIF_WINHEIGHT", "200", nullptr},
    {"GIF_Background", "$0000FF", "GIF_BACKGROUND", "0,0,255", "255"},
    {"GIF_Ratio", "49", "GIF_RATIO", "49", nullptr},
    {"ICO_ImageIndex", "2", "ICO_IMAGEINDEX", "0", "0"},
    // Only the three low bytes are a colour.
    {"ICO_Background", "$7F00FF00", "ICO_BACKGROUND", "0,255,0", "65280"},
    {"JPEG_ColorSpace", "2", "JPEG_COLORSPACE", "2", nullptr},
    {"JPEG_Quality", "55", "JPEG_QUALITY", "55", nullptr},
    {"JPEG_DCTMethod", "1", "JPEG_DCTMETHOD", "1", nullptr},
    {"JPEG_OptimalHuffman", "True", "JPEG_OPTIMALHUFFMAN", "1", nullptr},
    {"JPEG_Smooth", "20", "JPEG_SMOOTH", "20", nullptr},
    {"JPEG_Progressive", "True", "JPEG_PROGRESSIVE", "1", nullptr},
    {"JPEG_Scale", "2", "JPEG_SCALE", "2", nullptr},
    {"JPEG_Scale_Used", "4", "JPEG_SCALE_USED", "4", nullptr},
    {"JPEG_WarningTot", "3", "JPEG_WARNINGTOT", "3", nullptr},
    {"JPEG_WarningCode", "6", "JPEG_WARNINGCODE", "6", nullptr},
    {"PCX_Version", "3", "PCX_VERSION", "3", nullptr},
    {"PCX_Compression", "0", "PCX_COMPRESSION", "0", nullptr},
    {"PNG_Interlaced", "True", "PNG_INTERLACED", "1", nullptr},
    {"PNG_Background", "$010203", "PNG_BACKGROUND", "1,2,3", "66051"},
    {"PNG_Filter", "3", "PNG_FILTER", "3", nullptr},
    {"PNG_Compression", "9", "PNG_COMPRESSION", "9", nullptr},
    {"TGA_XPos", "13", "TGA_XPOS", "13", nullptr},
    {"TGA_YPos", "14", "TGA_YPOS", "14", nullptr},
    {"TGA_Compressed", "False", "TGA_COMPRESSED", "0", nullptr},
    {"TGA_Descriptor", "'Beschreibung'", "TGA_DESCRIPTOR", "Beschreibung", "Beschreibung"},
    {"TGA_Author", "'Jürgen Müller'", "TGA_AUTHOR", "Jürgen Müller", "Jürgen Müller"},
    {"TGA_Date", "EncodeDate(2024, 2, 29)", "TGA_DATE", "29.02.2024", "29.02.2024"},
    {"TGA_ImageName", "'Bild 1'", "TGA_IMAGENAME", "Bild 1", "Bild 1"},
    {"TGA_Background", "$FFFFFF", "TGA_BACKGROUND", "255,255,255", "16777215"},
    {"TGA_AspectRatio", "1.5", "TGA_ASPECTRATIO", "1.5", nullptr},
    {"TGA_Gamma", "1.8", "TGA_GAMMA", "1.8", nullptr},
    {"TGA_GrayLevel", "True", "TGA_GRAYLEVEL", "1", nullptr},
    {"TIFF_Compression", "5", "TIFF_COMPRESSION", "5", nullptr},
    {"TIFF_ImageIndex", "6", "TIFF_IMAGEINDEX", "6", nullptr},
    {"TIFF_PhotometInterpret", "1", "TIFF_PHOTOMETINTEPRET", "1", nullptr},
    {"TIFF_PlanarConf", "2", "TIFF_PLANARCONF", "2", nullptr},
    {"TIFF_XPos", "15", "TIFF_XPOS", "15", nullptr},
    {"TIFF_YPos", "16", "TIFF_YPOS", "16", nullptr},
    {"TIFF_DocumentName", "'Akte'", "TIFF_DOCUMENTNAME", "Akte", "Akte"},
    {"TIFF_ImageDescription", "'Seite'", "TIFF_IMAGEDESCRIPTION", "Seite", "Seite"},
    {"TIFF_PageName", "'Eins'", "TIFF_PAGENAME", "Eins", "Eins"},
    {"TIFF_PageNumber", "2", "TIFF_PAGENUMBER", "2", nullptr},
    {"TIFF_PageCount", "5", "TIFF_PAGECOUNT", "5", nullptr},
    {"TIFF_Orientation", "6", "TIFF_ORIENTATION", "0", "0"},
    {"TIFF_EnableAdjustOrientation", "True", "TIFF_ENABLEADJUSTORIENTATION", "1", nullptr},
    {"EXIF_ImageDescription", "'Urlaub'", "EXIF_IMAGEDESCRIPTION", "Urlaub", "Urlaub"},
    {"EXIF_Make", "'Kamerawerk'", "EXIF_MAKE", "Kamerawerk", "Kamerawerk"},
    {"EXIF_Model", "'K-1'", "EXIF_MODEL", "K-1", "K-1"},
    {"EXIF_Orientation", "8", "EXIF_ORIENTATION", "8", nullptr},
    {"EXIF_XResolution", "299.5", "EXIF_XRESOLUTION", "299.5", nullptr},
    {"EXIF_YResolution", "72.25", "EXIF_YRESOLUTION", "72.25", nullptr},
    {"EXIF_ResolutionUnit", "2", "EXIF_RESOLUTIONUNIT", "2", nullptr},
    {"EXIF_Software", "'Vindral'", "EXIF_SOFTWARE", "Vindral", "Vindral"},
    {"EXIF_DateTime", "'2024:02:29 12:00:00'", "EXIF_DATETIME", "2024:02:29 12:00:00", "2024:02:29 12:00:00"},
    {"EXIF_Copyright", "'(c) Vindral'", "EXIF_COPYRIGHT", "(c) Vindral", "(c) Vindral"},
    {"EXIF_ExposureTime", "0.004", "EXIF_EXPOSURETIME", "0.004", nullptr},
    // One decimal, halves to even.
    {"EXIF_FNumber", "2.25", "EXIF_FNUMBER", "2.2", "2.2"},
    {"EXIF_ExposureProgram", "3", "EXIF_EXPOSUREPROGRAM", "3", nullptr},
    {"EXIF_ExifVersion", "'0230'", "EXIF_EXIFVERSION", "0230", "0230"},
    {"EXIF_DateTimeOriginal", "'2024:01:01 08:00:00'", "EXIF_DATETIMEORIGINAL", "2024:01:01 08:00:00",
     "2024:01:01 08:00:00"},
    {"EXIF_DateTimeDigitized", "'2024:01:02 09:00:00'", "EXIF_DATETIMEDIGITIZED", "2024:01:02 09:00:00",
     "2024:01:02 09:00:00"},
    {"EXIF_CompressedBitsPerPixel", "4.5", "EXIF_COMPRESSEDBITSPERPIXEL", "4.5", nullptr},
    {"EXIF_ShutterSpeedValue", "7.96", "EXIF_SHUTTERSPEEDVALUE", "7.96", nullptr},
    {"EXIF_ApertureValue", "2.97", "EXIF_APERTUREVALUE", "2.97", nullptr},
    {"EXIF_BrightnessValue", "-1.5", "EXIF_BRIGHTNESSVALUE", "-1.5", nullptr},
    {"EXIF_ExposureBiasValue", "0.33", "EXIF_EXPOSUREBIASVALUE", "0.33", nullptr},
    {"EXIF_MaxApertureValue", "3.5", "EXIF_MAXAPERTUREVALUE", "3.5", nullptr},
    {"EXIF_SubjectDistance", "2.75", "EXIF_SUBJECTDISTANCE", "2.75", nullptr},
    {"EXIF_MeteringMode", "5", "EXIF_METERINGMODE", "5", nullptr},
    {"EXIF_LightSource", "4", "EXIF_LIGHTSOURCE", "4", nullptr},
    {"EXIF_Flash", "16", "EXIF_FLASH", "16", nullptr},
    {"EXIF_FocalLength", "35.5", "EXIF_FOCALLENGTH", "35.5", nullptr},
    {"EXIF_SubsecTime", "'12'", "EXIF_SUBSECTIME", "12", "12"},
    {"EXIF_SubsecTimeOriginal", "'34'", "EXIF_SUBSECTIMEORIGINAL", "34", "34"},
    {"EXIF_SubsecTimeDigitized", "'56'", "EXIF_SUBSECTIMEDIGITIZED", "56", "56"},
    {"EXIF_FlashPixVersion", "'0100'", "EXIF_FLASHPIXVERSION", "0100", "0100"},
    {"EXIF_ColorSpace", "1", "EXIF_COLORSPACE", "1", nullptr},
    {"EXIF_ExifImageWidth", "4000", "EXIF_EXIFIMAGEWIDTH", "4000", nullptr},
    {"EXIF_ExifImageHeight", "3000", "EXIF_EXIFIMAGEHEIGHT", "3000", nullptr},
    {"EXIF_RelatedSoundFile", "'TON.WAV'", "EXIF_RELATEDSOUNDFILE", "TON.WAV", "TON.WAV"},
    {"EXIF_FocalPlaneXResolution", "2000.5", "EXIF_FOCALPLANEXRESOLUTION", "2000.5", nullptr},
    {"EXIF_FocalPlaneYResolution", "1500.25", "EXIF_FOCALPLANEYRESOLUTION", "1500.25", nullptr},
    {"EXIF_FocalPlaneResolutionUnit", "3", "EXIF_FOCALPLANERESOLUTIONUNIT", "3", nullptr},
    {"EXIF_ExposureIndex", "100.5", "EXIF_EXPOSUREINDEX", "100.5", nullptr},
    {"EXIF_SensingMethod", "2", "EXIF_SENSINGMETHOD", "2", nullptr},
    {"EXIF_FileSource", "3", "EXIF_FILESOURCE", "3", nullptr},
    {"EXIF_SceneType", "1", "EXIF_SCENETYPE", "1", nullptr},
};

}  // namespace

TEST(IOParamsRecord, DeclaresTheMembersInOrderOnce) {
  const auto& AMembers = IOParamsRecordMembers();
  // Both sizes are asserted before the loop, since it uses one index for both lists. A new member
  // therefore needs a row in kMembers at the same place and a new count here.
  ASSERT_EQ(AMembers.size(), 109u);
  ASSERT_EQ(std::size(kMembers), 109u);
  std::set<std::string> ANames;
  for (size_t I = 0; I < AMembers.size(); ++I) {
    // The message counts from 1, so it gives the member's position in the record.
    EXPECT_EQ(std::string(AMembers[I].Name), kMembers[I].Member) << I + 1;
    ANames.insert(AMembers[I].Name);
  }
  // A set drops repeated names, so the full size proves that no member is declared twice.
  EXPECT_EQ(ANames.size(), 109u);
}

TEST(IOParamsRecord, EveryMemberReachesItsParameterAndBack) {
  for (const MemberCase& C : kMembers) {
    SCOPED_TRACE(C.Member);
    // A new fixture for each row keeps coupled parameters set by one member from showing up in the
    // next member's result.
    RecordFixture F;
    // The record is filled by GetP first, so that just one member differs from the defaults when
    // SetP writes them all. If either call fails, 'get' or 'set' is printed and the comparison
    // below no longer matches. The second GetP makes sure that the printed value comes from the
    // parameters and not from the assignment.
    const std::string AOut =
        F.Run(std::string("var p: TIOParams;\nif not GetP(p) then PrintLn('get');\np.") + C.Member +
              " := " + C.Literal + ";\nif not SetP(p) then PrintLn('set');\nGetP(p);\nPrintLn(p." + C.Member + ");\n");
    // A null Printed means that the value prints just as it was written in the script. Strings
    // need their own text, since the literal carries quotes, and so do colours and coupled
    // members.
    EXPECT_EQ(AOut, std::string(C.Printed ? C.Printed : C.Literal) + "\n");
    EXPECT_EQ(F.Vals.GetProperty(C.Key), C.KeyText);
  }
}

TEST(IOParamsRecord, AnUnchangedRoundTripChangesOnlyIndexesFNumberAndResolution) {
  RecordFixture F;
  TIOParamsVals& P = F.Vals;
  P.JPEG_Quality = 77;
  P.EXIF_Make = "Kamerawerk";
  // Expected back as 2.8: the f-number is kept to one decimal, and halves go to the even digit.
  P.SetEXIF_FNumber(2.85);
  P.SetEXIF_ExposureTime(0.01);
  // The first value of TRGB lands in the record's lowest byte, so {255, 0, 0} prints as 255 below.
  // That is $0000FF, not the $FF0000 whose key text is "255,0,0".
  P.GIF_Background = TRGB{255, 0, 0};
  // The indexes are set as plain fields with four different values, so it is visible afterwards
  // which one the others followed.
  P.CUR_ImageIndex = 1;
  P.GIF_ImageIndex = 2;
  P.ICO_ImageIndex = 3;
  P.TIFF_ImageIndex = 4;
  // Written as fields too, so that DpiX 96 and the resolution 299.5 disagree on purpose; no setter
  // gets the chance to align them. For Y both are 72, and nothing may change there.
  P.DpiX = 96;
  P.EXIF_XResolution = 299.5;
  P.DpiY = 72;
  P.EXIF_YResolution = 72;
  P.SetTIFF_Orientation(3);
  std::vector<std::pair<std::string, std::string>> ABefore;
  // Takes a text copy of every parameter that can be read by name, so side effects on parameters
  // the test does not mention are noticed too.
  for (const std::string& AKey : TIOParamsVals::PropertyKeys()) ABefore.emplace_back(AKey, P.GetProperty(AKey));

  // The script alters no member; whatever differs afterwards comes from writing the whole record
  // back.
  EXPECT_EQ(F.Run("var p: TIOParams;\nGetP(p);\nPrintLn(p.GIF_Background);\nSetP(p);\n"), "255\n");

  std::set<std::string> AChanged;
  for (const auto& [AKey, AValue] : ABefore)
    if (P.GetProperty(AKey) != AValue) AChanged.insert(AKey);
  // The shared index and every per-format one follow TIFF_ImageIndex.
  const std::set<std::string> kExpected = {
      "CUR_IMAGEINDEX", "GIF_IMAGEINDEX", "ICO_IMAGEINDEX", "IMAGEINDEX", "DCX_IMAGEINDEX", "EXIF_FNUMBER", "DPIX"};
  // The list is an upper limit: a changed key must be in it, but not every key in it has to
  // change. The checks that follow fix the resulting values.
  for (const std::string& AKey : AChanged) EXPECT_TRUE(kExpected.count(AKey)) << AKey << " changed";
  EXPECT_EQ(P.CUR_ImageIndex, 4);
  EXPECT_EQ(P.GIF_ImageIndex, 4);
  EXPECT_EQ(P.ICO_ImageIndex, 4);
  EXPECT_EQ(P.TIFF_ImageIndex, 4);
  EXPECT_DOUBLE_EQ(P.EXIF_FNumber, 2.8);
  // Follows the EXIF resolution, 299.5 rounded to a whole number, and replaces the 96 set before.
  EXPECT_EQ(P.DpiX, 300);
  EXPECT_DOUBLE_EQ(P.EXIF_XResolution, 299.5);
  EXPECT_EQ(P.DpiY, 72);
  EXPECT_EQ(P.TIFF_Orientation, 3);
  // 33437 is the EXIF tag number of the f-number, which must stay listed after the round trip.
  EXPECT_TRUE(P.HasEXIFTag(33437));
  // Nothing changed, so parameters without EXIF stay without.
  EXPECT_FALSE(P.EXIF_HasEXIF);
}

TEST(IOParamsRecord, TheEXIFResolutionWinsOverDpi) {
  RecordFixture F;
  // The setter carries the value over to the EXIF resolution, so GetP delivers 72 for both
  // members.
  F.Vals.SetDpiX(72);
  // Only DpiX changed: the record's EXIF resolution sets it again.
  F.Run("var p: TIOParams;\nGetP(p);\np.DpiX := 300;\nSetP(p);\n");
  // The record is written with DpiX 300 and EXIF_XResolution still 72. The resolution is applied
  // later and takes DpiX back to 72, so a script that wants a new value has to set both members.
  EXPECT_EQ(F.Vals.DpiX, 72);
  // Both changed: the new resolution holds.
  F.Run("var p: TIOParams;\nGetP(p);\np.DpiX := 300;\np.EXIF_XResolution := 300;\nSetP(p);\n");
  EXPECT_EQ(F.Vals.DpiX, 300);
  EXPECT_DOUBLE_EQ(F.Vals.EXIF_XResolution, 300);
}

TEST(IOParamsRecord, EXIFTagsAreListedExactlyWhenSet) {
  RecordFixture F;
  F.Run("var p: TIOParams;\nGetP(p);\np.EXIF_Flash := 16;\np.EXIF_FocalLength := 50;\nSetP(p);\n");
  // 37385 and 37386 are the EXIF tag numbers of Flash and FocalLength.
  EXPECT_TRUE(F.Vals.HasEXIFTag(37385));
  EXPECT_TRUE(F.Vals.HasEXIFTag(37386));
  // The unset mark removes the tag again.
  F.Run("var p: TIOParams;\nGetP(p);\np.EXIF_Flash := -1;\nSetP(p);\n");
  EXPECT_FALSE(F.Vals.HasEXIFTag(37385));
  // Only the tag whose member was reset goes; its neighbour, written again by the same SetP,
  // stays.
  EXPECT_TRUE(F.Vals.HasEXIFTag(37386));
}

TEST(IOParamsRecord, ARecordOfAnotherTypeFailsWithoutThrowing) {
  TvsScriptComponent AScript;
  TvsUnit AUnit{"Vin"};
  TIOParamsVals AVals;
  // In the real record SamplesPerPixel stands between these two members. Copying therefore
  // succeeds for BitsPerSample, stops at the missing name and never gets to Width.
  AUnit.AddRecord("TOther").AddMember("BitsPerSample", "Integer").AddMember("Width", "Integer");
  AUnit.AddFunction("GetP", {TvsParam::Var("P", "TOther")}, "Boolean",
                    [&](TProgramInfo& AInfo) { AInfo.SetResult(Variant(ParamsToRecord(AInfo.GetVars("P"), AVals))); });
  AUnit.AddFunction("SetP", {TvsParam("P", "TOther")}, "Boolean",
                    [&](TProgramInfo& AInfo) { AInfo.SetResult(Variant(RecordToParams(AInfo.GetVars("P"), AVals))); });
  AUnit.SetScript(&AScript);
  // Different from the 2 in the script's record, so a copy of Width in either direction would be
  // noticed.
  AVals.Width = 5;
  TvsProgram P =
      TvsProgram::Compile(AScript,
                          "var p: TOther;\np.BitsPerSample := 1;\np.Width := 2;\nPrintLn(SetP(p));\nPrintLn(GetP(p));\n"
                          "PrintLn(p.BitsPerSample);\nPrintLn(p.Width);");
  ASSERT_FALSE(P.HasErrors()) << P.MsgsText();
  P.Execute();
  std::string AOut = P.ResultText();
  AOut.erase(std::remove(AOut.begin(), AOut.end(), '\r'), AOut.end());
  // The members before the missing one were copied, the later ones not.
  EXPECT_EQ(AOut, "False\nFalse\n1\n2\n");
  EXPECT_EQ(AVals.BitsPerSample, 1);
  EXPECT_EQ(AVals.Width, 5);
  // Both objects are locals here, so the unit has to be detached by hand, as the fixture does in
  // its destructor.
  AUnit.SetScript(nullptr);
}

TEST(IOParamsRecord, EXIFFieldsSetByAScriptAreSaved) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  TRasterIO AIO;
  AIO.WorkingBitmap()->Allocate(64, 48, px24RGB);
  AIO.WorkingBitmap()->Fill(120);
  // Establishes that there is no EXIF data at the start, so whatever the saved file contains was
  // put there by the script.
  ASSERT_FALSE(AIO.Params().EXIF_HasEXIF);
  // The fixture works directly on the parameters of AIO, so what SetP writes is what the JPEG
  // writer uses below.
  RecordFixture F(&AIO.Params());
  // Dpi and EXIF resolution are set to the same value for both axes, since a Dpi value alone would
  // be overruled by the record's resolution.
  EXPECT_EQ(F.Run("var p: TIOParams;\nGetP(p);\n"
                  "p.EXIF_Make := 'Kamerawerk';\np.EXIF_Model := 'K-1';\n"
                  "p.EXIF_DateTimeOriginal := '2024:05:06 07:08:09';\np.EXIF_Copyright := 'Jürgen';\n"
                  "p.EXIF_FNumber := 5.64;\np.EXIF_ExposureTime := 0.008;\np.EXIF_Flash := 1;\n"
                  "p.EXIF_FocalLength := 35;\np.EXIF_Orientation := 6;\n"
                  "p.DpiX := 300;\np.EXIF_XResolution := 300;\np.DpiY := 300;\np.EXIF_YResolution := 300;\n"
                  "p.EXIF_ResolutionUnit := 2;\nPrintLn(SetP(p));\n"),
            "True\n");
  const std::filesystem::path AFile = vindral::testing::TestFolder() / "exif.jpg";
  AIO.SaveToFileJPEG(AFile.string());
  // A failed save is seen here through the Aborting flag, before the external tool is asked to
  // read the file.
  ASSERT_FALSE(AIO.Aborting());
  // With -n the tool prints plain numbers instead of descriptions, and with -s3 only the values,
  // so each requested tag gives one line in the order of the arguments.
  const vindral::testing::ProcessResult R = vindral::testing::RunProcess(
      {vindral::testing::ToolPath("exiftool"), "-n", "-s3", "-Make", "-Model", "-DateTimeOriginal", "-Copyright",
       "-FNumber", "-ExposureTime", "-Flash", "-FocalLength", "-Orientation", "-XResolution", "-YResolution",
       "-ResolutionUnit", AFile.string()});
  ASSERT_EQ(R.ExitCode, 0) << R.Errors;
  // The f-number 5.64 has been shortened to one decimal and arrives as 5.6; the exposure time
  // keeps its three decimals.
  EXPECT_EQ(R.Output, "Kamerawerk\nK-1\n2024:05:06 07:08:09\nJürgen\n5.6\n0.008\n1\n35\n6\n300\n300\n2\n");
}

TEST(IOParamsRecord, TextsKeepWhatTheCodePageHolds) {
  RecordFixture F;
  // Omega has no place in Windows-1252 and becomes a question mark, while the euro sign and ß
  // exist there and survive.
  EXPECT_EQ(
      F.Run("var p: TIOParams;\nGetP(p);\np.EXIF_Make := 'Ωmega € ß';\nSetP(p);\nGetP(p);\nPrintLn(p.EXIF_Make);\n"),
      "?mega € ß\n");
  // The replacement has already happened in the stored parameter, not just when the text is
  // printed.
  EXPECT_EQ(F.Vals.EXIF_Make, "?mega € ß");
}

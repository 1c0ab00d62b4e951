/*
 * Reads and writes the parameter record through text keys and compares the result with its typed
 * fields. The broad tests walk a key list pulled in from ParameterKeys.inc, so a new key has to be
 * added there and, if it ignores writes, to the read-only set as well. The later tests pin down
 * how texts are parsed, which default is stored when parsing fails, and which other fields a write
 * reaches. Some keys act on the owning TRasterIO, so those tests take the record from one instead
 * of creating it alone.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "imaging/io/IOParamsVals.h"
#include "imaging/io/IOValueText.h"
#include "imaging/io/RasterIO.h"

namespace vindral {
namespace {

const std::vector<std::string> kAllKeys = {
#include "ParameterKeys.inc"
};

// Writes to these keys are ignored without an error; the round-trip test expects the old value
// after trying all samples.
const std::set<std::string> kReadOnly = {"FILENAME",
                                         "FILETYPESTR",
                                         "FILETYPE",
                                         "COLORMAPCOUNT",
                                         "TIFF_IMAGECOUNT",
                                         "GIF_IMAGECOUNT",
                                         "PSD_HASPREMULTIPLIEDALPHA"};

// Switches the decimal separator for one test.
struct TSeparator {
  // The separator is global state. Resetting it in the destructor also covers a test that leaves
  // early through a failed assertion, which would otherwise pass its separator on to later tests.
  explicit TSeparator(char C) { SetDecimalSeparatorChar(C); }
  ~TSeparator() { SetDecimalSeparatorChar(0); }
};

TEST(ParamsByName, TheKeySetIsExactlyTheRecordsVocabulary) {
  std::set<std::string> AExpected(kAllKeys.begin(), kAllKeys.end());
  // COLORMAPITEM needs an index behind it, so it is no key by itself and PropertyKeys does not
  // list it.
  AExpected.erase("COLORMAPITEM");  // the prefix
  const std::vector<std::string> AKeys = TIOParamsVals::PropertyKeys();
  std::set<std::string> Actual(AKeys.begin(), AKeys.end());
  // Compares the vector's size with the set's, because a key listed twice would vanish in the set
  // and go unnoticed below.
  EXPECT_EQ(AKeys.size(), Actual.size());
  EXPECT_EQ(Actual, AExpected);
}

TEST(ParamsByName, EveryKeyReadsAndWritesAndRoundTrips) {
  TRasterIO Io;
  TIOParamsVals& AP = Io.Params();
  // Gives COLORMAPITEM2 an entry to address; without it the key would read as invalid.
  AP.ColorMap.resize(3);
  // One text of every value kind; each writable key takes one that differs
  // from its value before and reads it back unchanged.
  const std::vector<std::string> ASamples = {"1", "0", "37", "1,2,3", "03.04.2021", "Wert mit Ä"};
  // Both 1 and 0 are needed so that a flag finds a sample that differs from its present value,
  // whichever that is. The others serve numbers, colours, dates and texts.
  for (const std::string& AKey : kAllKeys) {
    SCOPED_TRACE(AKey);
    const std::string AName = AKey == "COLORMAPITEM" ? "COLORMAPITEM2" : AKey;
    const std::string Before = AP.GetProperty(AName);
    ASSERT_NE(Before, kInvalidProperty);
    if (kReadOnly.count(AKey)) {
      for (const std::string& AText : ASamples) AP.SetProperty(AName, AText);
      EXPECT_EQ(AP.GetProperty(AName), Before);
      continue;
    }
    bool AChanged = false;
    for (const std::string& AText : ASamples) {
      AP.SetProperty(AName, AText);
      // A sample counts if it differs from the starting value and reads back exactly. Samples of
      // the wrong kind may store a default instead, which is fine as long as one fits.
      if (AText != Before && AP.GetProperty(AName) == AText) AChanged = true;
    }
    EXPECT_TRUE(AChanged);
    // What a key reads, written back, reads the same.
    const std::string Now = AP.GetProperty(AName);
    AP.SetProperty(AName, Now);
    EXPECT_EQ(AP.GetProperty(AName), Now);
  }
  // The same on a fresh record, where every key holds its default.
  TRasterIO Fresh;
  for (const std::string& AKey : kAllKeys) {
    // A fresh record has no colour map, so there is no item to read.
    if (AKey == "COLORMAPITEM") continue;
    SCOPED_TRACE(AKey);
    const std::string AText = Fresh.Params().GetProperty(AKey);
    Fresh.Params().SetProperty(AKey, AText);
    EXPECT_EQ(Fresh.Params().GetProperty(AKey), AText);
  }
}

TEST(ParamsByName, UnknownKeysReadInvalidAndWriteNothing) {
  TIOParamsVals AP;
  // Spelled out here instead of using kInvalidProperty, so that a change of the constant's text is
  // noticed.
  EXPECT_EQ(AP.GetProperty("NO_SUCH_KEY"), "INVALID PROPERTY");
  EXPECT_EQ(AP.GetProperty(" WIDTH"), "INVALID PROPERTY");         // blanks stay in the key
  EXPECT_EQ(AP.GetProperty("COLORMAPITEM0"), "INVALID PROPERTY");  // no colour map
  AP.SetProperty("NO_SUCH_KEY", "5");
  // Writing an item past the end must not enlarge the colour map.
  AP.SetProperty("COLORMAPITEM7", "1,2,3");
  EXPECT_EQ(AP.ColorMapCount(), 0);
  EXPECT_EQ(AP.GetProperty("ABORTING"), "0");  // no owner
  // There is no owner to pass the flag to, so the write must simply return.
  AP.SetProperty("ABORTING", "1");
}

TEST(ParamsByName, KeysIgnoreCaseAndControlCharacters) {
  TIOParamsVals AP;
  EXPECT_EQ(AP.GetProperty("jpeg_quality"), "80");
  EXPECT_EQ(AP.GetProperty("JPEG_\tQUALITY"), "80");
  // The newline in the value is dropped as well. One write reaches the image index of all the
  // formats checked below, not just the GIF one.
  AP.SetProperty("gif_imageindex", "2\n");
  for (int AV :
       {AP.ImageIndex, AP.TIFF_ImageIndex, AP.DCX_ImageIndex, AP.GIF_ImageIndex, AP.ICO_ImageIndex, AP.CUR_ImageIndex})
    EXPECT_EQ(AV, 2);
}

TEST(ParamsByName, TextsThatDoNotParseStoreTheKeysDefault) {
  struct TCase {
    const char* Key;
    const char* Text;
    const char* Expected;
  };
  // The stored default need not be the value a new record starts with: JPEG_QUALITY starts at 80
  // but goes to 0 on an unreadable text. 258 keeps its low byte, 258 - 256 = 2.
  const TCase Cases[] = {
      {"WIDTH", "breit", "1"},
      {"BITSPERSAMPLE", "", "8"},
      {"SAMPLESPERPIXEL", "x", "8"},
      {"JPEG_QUALITY", "gut", "0"},
      {"TIFF_GETTILE", "?", "-1"},
      {"PS_PAPERHEIGHT", "A4", "842"},
      {"PNG_COMPRESSION", "max", "1"},
      {"EXIF_FLASH", "ja", "-1"},
      {"EXIF_BRIGHTNESSVALUE", "hell", "-1000"},
      {"EXIF_EXPOSURETIME", "lang", "0"},
      {"HDP_IMAGEQUALITY", "hoch", "0.9"},
      {"JPEG_QUALITY", "$1F", "31"},   // hexadecimal after a dollar sign
      {"TIFF_BYTEORDER", "258", "2"},  // byte fields keep the low 8 bits
  };
  for (const TCase& AC : Cases) {
    SCOPED_TRACE(std::string(AC.Key) + " <- " + AC.Text);
    TIOParamsVals AP;
    AP.SetProperty(AC.Key, AC.Text);
    EXPECT_EQ(AP.GetProperty(AC.Key), AC.Expected);
  }
}

TEST(ParamsByName, NumbersTakeEitherSeparatorAndReadWithAPoint) {
  for (char ASeparator : {'.', ','}) {
    SCOPED_TRACE(ASeparator);
    TSeparator Use(ASeparator);
    TIOParamsVals AP;
    AP.SetProperty("HDP_IMAGEQUALITY", "0,75");
    EXPECT_DOUBLE_EQ(AP.HDP_ImageQuality, 0.75);
    // Reading gives a point even while the separator is a comma, so texts do not depend on the
    // locale.
    EXPECT_EQ(AP.GetProperty("HDP_IMAGEQUALITY"), "0.75");
    AP.SetProperty("HDP_IMAGEQUALITY", "0.5");
    EXPECT_DOUBLE_EQ(AP.HDP_ImageQuality, 0.5);
    EXPECT_EQ(AP.GetProperty("TGA_GAMMA"), "2.2");
    EXPECT_EQ(FloatToStrDot(1.5), "1.5");
  }
  // Very large and very small values switch to an exponent without a plus sign or leading zeros.
  // 0.0001 is still written out, 0.000015 is not.
  EXPECT_EQ(FloatToStrDot(1e20), "1E20");
  EXPECT_EQ(FloatToStrDot(-0.000015), "-1.5E-5");
  EXPECT_EQ(FloatToStrDot(0.0001), "0.0001");
}

TEST(ParamsByName, ColoursFlagsAndDates) {
  TIOParamsVals AP;
  AP.SetProperty("GIF_TRANSPCOLOR", " 255 , 0 , 128 ");
  // The text runs red, green, blue while TRGB lists blue first, so 255,0,128 is stored as 128, 0,
  // 255.
  EXPECT_EQ(AP.GIF_TranspColor, (TRGB{128, 0, 255}));
  EXPECT_EQ(AP.GetProperty("GIF_TRANSPCOLOR"), "255,0,128");
  AP.SetProperty("GIF_TRANSPCOLOR", "300,1");  // low 8 bits; a missing part is 0
  // 300 - 256 = 44 for red; the blue part is missing and becomes 0.
  EXPECT_EQ(AP.GetProperty("GIF_TRANSPCOLOR"), "44,1,0");

  for (const char* Yes : {"true", "T", "1", "TRUE"}) {
    // Reset before each text, so that a true left from the previous one cannot hide a failure.
    AP.SetProperty("GIF_INTERLACED", "0");
    AP.SetProperty("GIF_INTERLACED", Yes);
    EXPECT_TRUE(AP.GIF_Interlaced) << Yes;
  }
  AP.SetProperty("GIF_INTERLACED", "yes");
  EXPECT_FALSE(AP.GIF_Interlaced);

  AP.SetProperty("TGA_DATE", "24.12.2020");
  EXPECT_EQ(AP.GetProperty("TGA_DATE"), "24.12.2020");
  AP.SetProperty("TGA_DATE", "30.02.2021");  // no date: unchanged
  EXPECT_EQ(AP.GetProperty("TGA_DATE"), "24.12.2020");
}

TEST(ParamsByName, SettersRunBehindTheirKeys) {
  TRasterIO Io;
  TIOParamsVals& AP = Io.Params();
  AP.SetProperty("EXIF_FNUMBER", "2.8");
  EXPECT_DOUBLE_EQ(AP.EXIF_FNumber, 2.8);
  // Setting the value also enters its tag number in EXIF_Tags, and the unset value -1 takes it out
  // again. Writing the field directly would leave that list out of step.
  EXPECT_NE(std::find(AP.EXIF_Tags.begin(), AP.EXIF_Tags.end(), 33437), AP.EXIF_Tags.end());
  AP.SetProperty("EXIF_FNUMBER", "keine");
  EXPECT_DOUBLE_EQ(AP.EXIF_FNumber, -1);
  EXPECT_EQ(std::find(AP.EXIF_Tags.begin(), AP.EXIF_Tags.end(), 33437), AP.EXIF_Tags.end());

  AP.SetProperty("EXIF_XRESOLUTION", "299.6");
  // The EXIF resolution keeps its fraction while the DPI is rounded from it: 299.6 gives 300.
  EXPECT_EQ(AP.GetProperty("DPIX"), "300");
  AP.SetProperty("DPIY", "Zahl");
  EXPECT_EQ(AP.DpiY, 1);
  // The link works in the other direction too: the default 1, stored for an unreadable DPIY, also
  // reaches the EXIF field.
  EXPECT_EQ(AP.GetProperty("EXIF_YRESOLUTION"), "1");
  AP.SetProperty("ENABLEADJUSTORIENTATION", "1");
  EXPECT_TRUE(AP.TIFF_EnableAdjustOrientation && AP.JPEG_EnableAdjustOrientation);
  AP.SetProperty("EXIF_ORIENTATION", "?");
  EXPECT_EQ(AP.TIFF_Orientation, 0);
  AP.SetProperty("JPEG_ORIGINALWIDTH", "640");
  EXPECT_EQ(AP.OriginalWidth, 640);
  AP.SetProperty("FILENAME", "/tmp/x.png");
  EXPECT_EQ(AP.FileName, "");
  AP.SetProperty("ABORTING", "t");
  // The flag lives in the owner, so the write has to show up in Io itself.
  EXPECT_TRUE(Io.Aborting());
  EXPECT_EQ(AP.GetProperty("ABORTING"), "1");

  AP.ColorMap = {TRGB{1, 2, 3}, TRGB{4, 5, 6}};
  EXPECT_EQ(AP.GetProperty("COLORMAPCOUNT"), "2");
  EXPECT_EQ(AP.GetProperty("COLORMAPITEM1"), "6,5,4");
  AP.SetProperty("COLORMAPITEM0", "10,20,30");
  EXPECT_EQ(AP.ColorMap[0], (TRGB{30, 20, 10}));
}

TEST(ParamsByName, AnsiTextsLoseWhatTheCodePageLacks) {
  TIOParamsVals AP;
  AP.SetProperty("PS_TITLE", "Größe €");
  EXPECT_EQ(AP.PS_Title, "Größe €");
  // The euro sign and the umlauts exist in the code page; the Greek letter does not and is
  // replaced by a question mark.
  AP.SetProperty("PS_TITLE", "Ω");
  EXPECT_EQ(AP.PS_Title, "?");
  AP.SetProperty("EXIF_XPTITLE", "Ω");  // wide texts keep everything
  EXPECT_EQ(AP.EXIF_XPTitle, "Ω");
}

TEST(ValueText, ColourAndFlagHelpers) {
  EXPECT_EQ(TextToTRGB(" 10 , 20 , 30 "), (TRGB{30, 20, 10}));
  EXPECT_EQ(TRGBToText(TRGB{30, 20, 10}), "10,20,30");
  EXPECT_EQ(TextToTRGB("rot,grün"), (TRGB{0, 0, 0}));
  EXPECT_TRUE(TextToBool("t"));
  EXPECT_FALSE(TextToBool("wahr"));
  EXPECT_EQ(BoolToText(true), "1");
  // The literal is split because b and c are hex digits and would become part of the escapes
  // before them.
  EXPECT_EQ(StripControlChars(std::string("a\x01"
                                          "b\x7f"
                                          "c\t")),
            "abc");
}

TEST(ValueText, FloatsWithEitherSeparator) {
  TSeparator Use('.');
  // The second argument is returned when the text is empty or is not one whole number, as with
  // 1.2.3.
  EXPECT_DOUBLE_EQ(StrToFloatAnySep("2,5", -1), 2.5);
  EXPECT_DOUBLE_EQ(StrToFloatAnySep(" 2.5 ", -1), 2.5);
  EXPECT_DOUBLE_EQ(StrToFloatAnySep("1E3", -1), 1000);
  EXPECT_DOUBLE_EQ(StrToFloatAnySep("abc", -1), -1);
  EXPECT_DOUBLE_EQ(StrToFloatAnySep("", 7), 7);
  EXPECT_DOUBLE_EQ(StrToFloatAnySep("1.2.3", 7), 7);
}

}  // namespace
}  // namespace vindral

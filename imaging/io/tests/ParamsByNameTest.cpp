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

const std::set<std::string> kReadOnly = {"FILENAME",
                                         "FILETYPESTR",
                                         "FILETYPE",
                                         "COLORMAPCOUNT",
                                         "TIFF_IMAGECOUNT",
                                         "GIF_IMAGECOUNT",
                                         "PSD_HASPREMULTIPLIEDALPHA"};

// Switches the decimal separator for one test.
struct TSeparator {
  explicit TSeparator(char C) { SetDecimalSeparatorChar(C); }
  ~TSeparator() { SetDecimalSeparatorChar(0); }
};

TEST(ParamsByName, TheKeySetIsExactlyTheRecordsVocabulary) {
  std::set<std::string> expected(kAllKeys.begin(), kAllKeys.end());
  expected.erase("COLORMAPITEM");  // the prefix
  const std::vector<std::string> keys = TIOParamsVals::PropertyKeys();
  std::set<std::string> actual(keys.begin(), keys.end());
  EXPECT_EQ(keys.size(), actual.size());
  EXPECT_EQ(actual, expected);
}

TEST(ParamsByName, EveryKeyReadsAndWritesAndRoundTrips) {
  TRasterIO io;
  TIOParamsVals& p = io.Params();
  p.ColorMap.resize(3);
  // One text of every value kind; each writable key takes one that differs
  // from its value before and reads it back unchanged.
  const std::vector<std::string> samples = {"1", "0", "37", "1,2,3", "03.04.2021", "Wert mit Ä"};
  for (const std::string& key : kAllKeys) {
    SCOPED_TRACE(key);
    const std::string name = key == "COLORMAPITEM" ? "COLORMAPITEM2" : key;
    const std::string before = p.GetProperty(name);
    ASSERT_NE(before, kInvalidProperty);
    if (kReadOnly.count(key)) {
      for (const std::string& text : samples) p.SetProperty(name, text);
      EXPECT_EQ(p.GetProperty(name), before);
      continue;
    }
    bool changed = false;
    for (const std::string& text : samples) {
      p.SetProperty(name, text);
      if (text != before && p.GetProperty(name) == text) changed = true;
    }
    EXPECT_TRUE(changed);
    // What a key reads, written back, reads the same.
    const std::string now = p.GetProperty(name);
    p.SetProperty(name, now);
    EXPECT_EQ(p.GetProperty(name), now);
  }
  // The same on a fresh record, where every key holds its default.
  TRasterIO fresh;
  for (const std::string& key : kAllKeys) {
    if (key == "COLORMAPITEM") continue;
    SCOPED_TRACE(key);
    const std::string text = fresh.Params().GetProperty(key);
    fresh.Params().SetProperty(key, text);
    EXPECT_EQ(fresh.Params().GetProperty(key), text);
  }
}

TEST(ParamsByName, UnknownKeysReadInvalidAndWriteNothing) {
  TIOParamsVals p;
  EXPECT_EQ(p.GetProperty("NO_SUCH_KEY"), "INVALID PROPERTY");
  EXPECT_EQ(p.GetProperty(" WIDTH"), "INVALID PROPERTY");         // blanks stay in the key
  EXPECT_EQ(p.GetProperty("COLORMAPITEM0"), "INVALID PROPERTY");  // no colour map
  p.SetProperty("NO_SUCH_KEY", "5");
  p.SetProperty("COLORMAPITEM7", "1,2,3");
  EXPECT_EQ(p.ColorMapCount(), 0);
  EXPECT_EQ(p.GetProperty("ABORTING"), "0");  // no owner
  p.SetProperty("ABORTING", "1");
}

TEST(ParamsByName, KeysIgnoreCaseAndControlCharacters) {
  TIOParamsVals p;
  EXPECT_EQ(p.GetProperty("jpeg_quality"), "80");
  EXPECT_EQ(p.GetProperty("JPEG_\tQUALITY"), "80");
  p.SetProperty("gif_imageindex", "2\n");
  for (int v :
       {p.ImageIndex, p.TIFF_ImageIndex, p.DCX_ImageIndex, p.GIF_ImageIndex, p.ICO_ImageIndex, p.CUR_ImageIndex})
    EXPECT_EQ(v, 2);
}

TEST(ParamsByName, TextsThatDoNotParseStoreTheKeysDefault) {
  struct TCase {
    const char* Key;
    const char* Text;
    const char* Expected;
  };
  const TCase cases[] = {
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
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Key) + " <- " + c.Text);
    TIOParamsVals p;
    p.SetProperty(c.Key, c.Text);
    EXPECT_EQ(p.GetProperty(c.Key), c.Expected);
  }
}

TEST(ParamsByName, NumbersTakeEitherSeparatorAndReadWithAPoint) {
  for (char separator : {'.', ','}) {
    SCOPED_TRACE(separator);
    TSeparator use(separator);
    TIOParamsVals p;
    p.SetProperty("HDP_IMAGEQUALITY", "0,75");
    EXPECT_DOUBLE_EQ(p.HDP_ImageQuality, 0.75);
    EXPECT_EQ(p.GetProperty("HDP_IMAGEQUALITY"), "0.75");
    p.SetProperty("HDP_IMAGEQUALITY", "0.5");
    EXPECT_DOUBLE_EQ(p.HDP_ImageQuality, 0.5);
    EXPECT_EQ(p.GetProperty("TGA_GAMMA"), "2.2");
    EXPECT_EQ(FloatToStrDot(1.5), "1.5");
  }
  EXPECT_EQ(FloatToStrDot(1e20), "1E20");
  EXPECT_EQ(FloatToStrDot(-0.000015), "-1.5E-5");
  EXPECT_EQ(FloatToStrDot(0.0001), "0.0001");
}

TEST(ParamsByName, ColoursFlagsAndDates) {
  TIOParamsVals p;
  p.SetProperty("GIF_TRANSPCOLOR", " 255 , 0 , 128 ");
  EXPECT_EQ(p.GIF_TranspColor, (TRGB{128, 0, 255}));
  EXPECT_EQ(p.GetProperty("GIF_TRANSPCOLOR"), "255,0,128");
  p.SetProperty("GIF_TRANSPCOLOR", "300,1");  // low 8 bits; a missing part is 0
  EXPECT_EQ(p.GetProperty("GIF_TRANSPCOLOR"), "44,1,0");

  for (const char* yes : {"true", "T", "1", "TRUE"}) {
    p.SetProperty("GIF_INTERLACED", "0");
    p.SetProperty("GIF_INTERLACED", yes);
    EXPECT_TRUE(p.GIF_Interlaced) << yes;
  }
  p.SetProperty("GIF_INTERLACED", "yes");
  EXPECT_FALSE(p.GIF_Interlaced);

  p.SetProperty("TGA_DATE", "24.12.2020");
  EXPECT_EQ(p.GetProperty("TGA_DATE"), "24.12.2020");
  p.SetProperty("TGA_DATE", "30.02.2021");  // no date: unchanged
  EXPECT_EQ(p.GetProperty("TGA_DATE"), "24.12.2020");
}

TEST(ParamsByName, SettersRunBehindTheirKeys) {
  TRasterIO io;
  TIOParamsVals& p = io.Params();
  p.SetProperty("EXIF_FNUMBER", "2.8");
  EXPECT_DOUBLE_EQ(p.EXIF_FNumber, 2.8);
  EXPECT_NE(std::find(p.EXIF_Tags.begin(), p.EXIF_Tags.end(), 33437), p.EXIF_Tags.end());
  p.SetProperty("EXIF_FNUMBER", "keine");
  EXPECT_DOUBLE_EQ(p.EXIF_FNumber, -1);
  EXPECT_EQ(std::find(p.EXIF_Tags.begin(), p.EXIF_Tags.end(), 33437), p.EXIF_Tags.end());

  p.SetProperty("EXIF_XRESOLUTION", "299.6");
  EXPECT_EQ(p.GetProperty("DPIX"), "300");
  p.SetProperty("DPIY", "Zahl");
  EXPECT_EQ(p.DpiY, 1);
  EXPECT_EQ(p.GetProperty("EXIF_YRESOLUTION"), "1");
  p.SetProperty("ENABLEADJUSTORIENTATION", "1");
  EXPECT_TRUE(p.TIFF_EnableAdjustOrientation && p.JPEG_EnableAdjustOrientation);
  p.SetProperty("EXIF_ORIENTATION", "?");
  EXPECT_EQ(p.TIFF_Orientation, 0);
  p.SetProperty("JPEG_ORIGINALWIDTH", "640");
  EXPECT_EQ(p.OriginalWidth, 640);
  p.SetProperty("FILENAME", "/tmp/x.png");
  EXPECT_EQ(p.FileName, "");
  p.SetProperty("ABORTING", "t");
  EXPECT_TRUE(io.Aborting());
  EXPECT_EQ(p.GetProperty("ABORTING"), "1");

  p.ColorMap = {TRGB{1, 2, 3}, TRGB{4, 5, 6}};
  EXPECT_EQ(p.GetProperty("COLORMAPCOUNT"), "2");
  EXPECT_EQ(p.GetProperty("COLORMAPITEM1"), "6,5,4");
  p.SetProperty("COLORMAPITEM0", "10,20,30");
  EXPECT_EQ(p.ColorMap[0], (TRGB{30, 20, 10}));
}

TEST(ParamsByName, AnsiTextsLoseWhatTheCodePageLacks) {
  TIOParamsVals p;
  p.SetProperty("PS_TITLE", "Größe €");
  EXPECT_EQ(p.PS_Title, "Größe €");
  p.SetProperty("PS_TITLE", "Ω");
  EXPECT_EQ(p.PS_Title, "?");
  p.SetProperty("EXIF_XPTITLE", "Ω");  // wide texts keep everything
  EXPECT_EQ(p.EXIF_XPTitle, "Ω");
}

TEST(ValueText, ColourAndFlagHelpers) {
  EXPECT_EQ(TextToTRGB(" 10 , 20 , 30 "), (TRGB{30, 20, 10}));
  EXPECT_EQ(TRGBToText(TRGB{30, 20, 10}), "10,20,30");
  EXPECT_EQ(TextToTRGB("rot,grün"), (TRGB{0, 0, 0}));
  EXPECT_TRUE(TextToBool("t"));
  EXPECT_FALSE(TextToBool("wahr"));
  EXPECT_EQ(BoolToText(true), "1");
  EXPECT_EQ(StripControlChars(std::string("a\x01"
                                          "b\x7f"
                                          "c\t")),
            "abc");
}

TEST(ValueText, FloatsWithEitherSeparator) {
  TSeparator use('.');
  EXPECT_DOUBLE_EQ(StrToFloatAnySep("2,5", -1), 2.5);
  EXPECT_DOUBLE_EQ(StrToFloatAnySep(" 2.5 ", -1), 2.5);
  EXPECT_DOUBLE_EQ(StrToFloatAnySep("1E3", -1), 1000);
  EXPECT_DOUBLE_EQ(StrToFloatAnySep("abc", -1), -1);
  EXPECT_DOUBLE_EQ(StrToFloatAnySep("", 7), 7);
  EXPECT_DOUBLE_EQ(StrToFloatAnySep("1.2.3", 7), 7);
}

}  // namespace
}  // namespace vindral

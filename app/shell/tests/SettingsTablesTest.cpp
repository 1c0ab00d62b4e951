// Each settings record of the main program survives a write and a read, reads
// the registry file the program wrote before its records became tables, and
// writes that file's text again byte for byte.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "app/shell/AlignDlg.h"
#include "app/shell/Magnifier.h"
#include "app/shell/RotateDlg.h"
#include "app/shell/ShellRules.h"
#include "app/shell/TextToolDlg.h"
#include "platform/registry/RegistryStore.h"

namespace vindral {

namespace {

using ::vindral::testing::ReadFileBytes;
using ::vindral::testing::TestSourceFolder;
using ::vindral::testing::WriteFileBytes;
using TFieldChecks = std::vector<std::pair<const char*, bool>>;

// Field by field, so a failing record names the field that came back wrong.
void ExpectSame(const TFieldChecks& Checks) {
  // EXPECT rather than ASSERT, so the loop goes on after a mismatch and one run names all the
  // fields that differ.
  for (const auto& [Name, Same] : Checks) EXPECT_TRUE(Same) << Name;
}

// Values off every default and inside every clamp.
TMainSettings MainValues() {
  // These values are also the ones in the earlier file, as for the other records below. Changing
  // one here makes the tests that read or rewrite that file fail. The negative Top checks that the
  // sign survives.
  return {.Left = 12,
          .Top = -34,
          .Width = 1001,
          .Height = 702,
          .BandColor = false,
          .BandPen = true,
          .BandLayer = false,
          .BandPosition = 2,
          .AutoUndo = false};
}
// The six widths all differ, as do the two tolerances and the two colors, so a value stored under
// a neighbour's name comes back unequal.
TToolSettings ToolValues() {
  TToolSettings S;
  S.LineWidth = 7, S.BrushWidth = 9, S.SelectWidth = 11, S.StampWidth = 13, S.RubberWidth = 17, S.SprayWidth = 19;
  S.FillTolerance = 23, S.MagicWandTolerance = 29, S.FirstColor = 0x123456, S.SecondColor = 0x654321;
  S.Peak = 1, S.Density = 128, S.Method = 14;
  S.ChangeR = false, S.ChangeG = true, S.ChangeB = false, S.ChangeA = false;
  return S;
}
// Holds numbers and a text, so both kinds of value have to survive in one record.
TCaptureSettings CaptureValues() {
  return {.Mode = 2, .Activate = 1, .Hotkey = "Strg+F9", .Timer = 7};
}
TDebuggerSettings DebuggerValues() {
  return {.Active = true, .Remote = true, .IPAddress = "192.168.7.9"};
}
// 29.7 has no exact binary form and NewImageFields compares with ==, so the stored form must carry
// enough digits to give back the same number.
TNewImageSettings NewImageValues() {
  return {.Width = 21.5, .Height = 29.7, .Type = 1, .DPI = 300, .Color = 0xFFFFFF};
}
TAdjustSettings AdjustValues() {
  return {.Antialias = true, .LineColor = 0x808000, .BackgroundColor = 0x00FF80};
}
// Three different color bytes: if the earlier file were read in reversed byte order, the result
// would be 0x302010 and the comparison would fail.
TRotateSettings RotateValues() {
  return {.Antialias = true, .BackgroundColor = 0x102030};
}
// Left has to come back as -5 and not as a large unsigned number.
TMagnifierSettings MagnifierValues() {
  return {.Left = -5, .Top = 40, .Width = 300, .Height = 250, .Zoom = 4, .CrossHair = false};
}
// The five flags alternate, so mixing up two neighbours is noticed. The umlaut and the sharp s lie
// outside ASCII and take two bytes each in UTF-8, which makes the text a check of the encoding in
// both directions.
TTextSettings TextValues() {
  TTextSettings S;
  S.Name = "Courier New", S.Size = 7, S.Align = 2, S.Angle = 12.5;
  S.Bold = true, S.Italic = false, S.Underline = true, S.StrikeOut = false, S.Border = true, S.BorderWidth = 3;
  S.Text = "Grüße aus Vindral";
  return S;
}

// The list is kept by hand, here and in the functions below: a field added to a record is only
// checked once it has a row here and a value off its default in the matching Values function.
TFieldChecks MainFields(const TMainSettings& A, const TMainSettings& B) {
  return {{"Left", A.Left == B.Left},
          {"Top", A.Top == B.Top},
          {"Width", A.Width == B.Width},
          {"Height", A.Height == B.Height},
          {"BandColor", A.BandColor == B.BandColor},
          {"BandPen", A.BandPen == B.BandPen},
          {"BandLayer", A.BandLayer == B.BandLayer},
          {"BandPosition", A.BandPosition == B.BandPosition},
          {"AutoUndo", A.AutoUndo == B.AutoUndo}};
}
TFieldChecks ToolFields(const TToolSettings& A, const TToolSettings& B) {
  return {{"LineWidth", A.LineWidth == B.LineWidth},
          {"BrushWidth", A.BrushWidth == B.BrushWidth},
          {"SelectWidth", A.SelectWidth == B.SelectWidth},
          {"StampWidth", A.StampWidth == B.StampWidth},
          {"RubberWidth", A.RubberWidth == B.RubberWidth},
          {"SprayWidth", A.SprayWidth == B.SprayWidth},
          {"FillTolerance", A.FillTolerance == B.FillTolerance},
          {"MagicWandTolerance", A.MagicWandTolerance == B.MagicWandTolerance},
          {"FirstColor", A.FirstColor == B.FirstColor},
          {"SecondColor", A.SecondColor == B.SecondColor},
          {"Peak", A.Peak == B.Peak},
          {"Density", A.Density == B.Density},
          {"Method", A.Method == B.Method},
          {"ChangeR", A.ChangeR == B.ChangeR},
          {"ChangeG", A.ChangeG == B.ChangeG},
          {"ChangeB", A.ChangeB == B.ChangeB},
          {"ChangeA", A.ChangeA == B.ChangeA}};
}
TFieldChecks CaptureFields(const TCaptureSettings& A, const TCaptureSettings& B) {
  return {{"Mode", A.Mode == B.Mode},
          {"Activate", A.Activate == B.Activate},
          {"Hotkey", A.Hotkey == B.Hotkey},
          {"Timer", A.Timer == B.Timer}};
}
TFieldChecks DebuggerFields(const TDebuggerSettings& A, const TDebuggerSettings& B) {
  return {
      {"Active", A.Active == B.Active}, {"Remote", A.Remote == B.Remote}, {"IPAddress", A.IPAddress == B.IPAddress}};
}
// Width and Height are compared exactly, with no tolerance for rounding on the way through the
// file.
TFieldChecks NewImageFields(const TNewImageSettings& A, const TNewImageSettings& B) {
  return {{"Width", A.Width == B.Width},
          {"Height", A.Height == B.Height},
          {"Type", A.Type == B.Type},
          {"DPI", A.DPI == B.DPI},
          {"Color", A.Color == B.Color}};
}
TFieldChecks AdjustFields(const TAdjustSettings& A, const TAdjustSettings& B) {
  return {{"Antialias", A.Antialias == B.Antialias},
          {"LineColor", A.LineColor == B.LineColor},
          {"BackgroundColor", A.BackgroundColor == B.BackgroundColor}};
}
TFieldChecks RotateFields(const TRotateSettings& A, const TRotateSettings& B) {
  return {{"Antialias", A.Antialias == B.Antialias}, {"BackgroundColor", A.BackgroundColor == B.BackgroundColor}};
}
TFieldChecks MagnifierFields(const TMagnifierSettings& A, const TMagnifierSettings& B) {
  return {{"Left", A.Left == B.Left},       {"Top", A.Top == B.Top},    {"Width", A.Width == B.Width},
          {"Height", A.Height == B.Height}, {"Zoom", A.Zoom == B.Zoom}, {"CrossHair", A.CrossHair == B.CrossHair}};
}
TFieldChecks TextFields(const TTextSettings& A, const TTextSettings& B) {
  return {{"Name", A.Name == B.Name},
          {"Size", A.Size == B.Size},
          {"Align", A.Align == B.Align},
          {"Angle", A.Angle == B.Angle},
          {"Bold", A.Bold == B.Bold},
          {"Italic", A.Italic == B.Italic},
          {"Underline", A.Underline == B.Underline},
          {"StrikeOut", A.StrikeOut == B.StrikeOut},
          {"Border", A.Border == B.Border},
          {"BorderWidth", A.BorderWidth == B.BorderWidth},
          {"Text", A.Text == B.Text}};
}

// Must cover the whole content of the earlier file, since WriteTheEarlierFileAgain compares the
// complete text. A record left out here would show up as missing lines.
void WriteAllValues() {
  WriteMainSettings(MainValues());
  WriteToolSettings(ToolValues());
  WriteCaptureSettings(CaptureValues());
  WriteDebuggerSettings(DebuggerValues());
  // This flag is stored by its own pair of functions and not as a field of a record, so it needs a
  // call of its own.
  WriteMagnifierShown(true);
  WriteNewImageSettings(NewImageValues());
  WriteAdjustSettings(AdjustValues());
  WriteRotateSettings(RotateValues());
  WriteMagnifierSettings(MagnifierValues());
  WriteTextSettings(TextValues());
}

// The registry file the program wrote with WriteAllValues() before its
// records were tables.
std::filesystem::path EarlierFile() {
  return TestSourceFolder() / "data" / "settings-records.reg";
}

// Replaces the file on disk without going through the store's write functions. A read that follows
// must therefore take its values from the new file, even if the store has been used before.
void UseEarlierFile() {
  WriteFileBytes(RegistryStore::Instance().FilePath(), ReadFileBytes(EarlierFile()));
}

// One row per record: its round trip and its reading of the earlier file.
#define VINDRAL_SETTINGS_RECORD_TESTS(Record, Type)   \
  TEST(SettingsTables, Record##RoundTrip) {           \
    Write##Record##Settings(Record##Values());        \
    Type R;                                           \
    Read##Record##Settings(R);                        \
    ExpectSame(Record##Fields(R, Record##Values()));  \
  }                                                   \
  TEST(SettingsTables, Record##ReadsTheEarlierFile) { \
    UseEarlierFile();                                 \
    Type R;                                           \
    Read##Record##Settings(R);                        \
    ExpectSame(Record##Fields(R, Record##Values()));  \
  }

// Record is pasted into the names: Main gives the tests MainRoundTrip and MainReadsTheEarlierFile,
// which call WriteMainSettings, ReadMainSettings, MainValues and MainFields. A new record needs
// all four before it gets a row. R starts with the defaults, and since the test values differ from
// them, a read that changes nothing fails.
VINDRAL_SETTINGS_RECORD_TESTS(Main, TMainSettings)
VINDRAL_SETTINGS_RECORD_TESTS(Tool, TToolSettings)
VINDRAL_SETTINGS_RECORD_TESTS(Capture, TCaptureSettings)
VINDRAL_SETTINGS_RECORD_TESTS(Debugger, TDebuggerSettings)
VINDRAL_SETTINGS_RECORD_TESTS(NewImage, TNewImageSettings)
VINDRAL_SETTINGS_RECORD_TESTS(Adjust, TAdjustSettings)
VINDRAL_SETTINGS_RECORD_TESTS(Rotate, TRotateSettings)
VINDRAL_SETTINGS_RECORD_TESTS(Magnifier, TMagnifierSettings)
VINDRAL_SETTINGS_RECORD_TESTS(Text, TTextSettings)

TEST(SettingsTables, MagnifierShownRoundTripAndEarlierFile) {
  // Expects a store without this value, where the answer is false. A value left by another test
  // would break this first check.
  EXPECT_FALSE(ReadMagnifierShown());
  WriteMagnifierShown(true);
  EXPECT_TRUE(ReadMagnifierShown());
  // Writing false over a stored true shows that the old value is replaced and that false is not
  // just the answer for a missing one.
  WriteMagnifierShown(false);
  EXPECT_FALSE(ReadMagnifierShown());
  // The last value written was false, so the true read next can only come from the replaced file.
  UseEarlierFile();
  EXPECT_TRUE(ReadMagnifierShown());
}

// Key names, value types, their order and the text of the file stay as they
// were: a setting renamed or retyped would be lost on the user's next start.
TEST(SettingsTables, WriteTheEarlierFileAgain) {
  WriteAllValues();
  // Read straight from disk, so the writes above must have reached the file by the time they
  // return.
  const std::string Written = ReadFileBytes(RegistryStore::Instance().FilePath());
  // With the variable set, the current text is saved to the path it names, which is the way to
  // make the reference file anew. GTEST_SKIP leaves the test, so nothing is compared in that run.
  if (const char* Out = std::getenv("VINDRAL_WRITE_EARLIER_SETTINGS")) {
    WriteFileBytes(Out, Written);
    GTEST_SKIP() << "wrote " << Out;
  }
  // Compared as raw bytes: a changed line end or number format fails just as a changed value does,
  // even when every record still reads back correctly.
  EXPECT_EQ(Written, ReadFileBytes(EarlierFile()));
}

}  // namespace
}  // namespace vindral

// The print dialog's stored settings: what is written comes back, values a
// hand-edited or damaged file holds outside the dialog's ranges are brought
// back within them, and a first run gets the defaults.
#include <gtest/gtest.h>

#include <string>

#include "app/print/PrintSettings.h"
#include "foundation/files/FolderMacros.h"
#include "foundation/settings/RegistryHelpers.h"
#include "foundation/settings/SettingsStore.h"

using namespace vindral;

namespace {

// Removes the whole key, so a test does not see values an earlier one stored. The tests call it
// first for that reason.
void ForgetPrintSettings() {
  RegKeyDelete(HKEY_CURRENT_USER, kSettingsRoot + std::string(kPrintSettingsKey));
}

}  // namespace

// The default swap folder is kept as a macro, so the expectation is expanded the same way instead
// of naming a folder that differs between machines.
TEST(PrintSettings, FirstRunGetsTheDefaults) {
  ForgetPrintSettings();
  const TPrintSettings S = ReadPrintSettings();
  EXPECT_EQ(S.Left, 532);
  EXPECT_EQ(S.Top, 210);
  EXPECT_EQ(S.Width, 649);
  EXPECT_EQ(S.Height, 558);
  EXPECT_TRUE(S.Swap);
  EXPECT_EQ(S.SwapLevel, 64);
  EXPECT_EQ(S.SwapPath, DecodePath("%TEMP%"));
}

// Each number and the Swap flag differ from the first-run defaults, so a field that is not written
// or not read back would show its default and fail. The negative Left and the umlaut in the path
// must survive storage too.
TEST(PrintSettings, WrittenValuesComeBack) {
  ForgetPrintSettings();
  const TPrintSettings Out{.Left = -20,
                           .Top = 7,
                           .Width = 900,
                           .Height = 700,
                           .Swap = false,
                           .SwapLevel = 0,
                           .SwapPath = "/tmp/Auslagern mit Ümlaut"};
  WritePrintSettings(Out);
  const TPrintSettings In = ReadPrintSettings();
  EXPECT_EQ(In.Left, Out.Left);
  EXPECT_EQ(In.Top, Out.Top);
  EXPECT_EQ(In.Width, Out.Width);
  EXPECT_EQ(In.Height, Out.Height);
  EXPECT_EQ(In.Swap, Out.Swap);
  EXPECT_EQ(In.SwapLevel, Out.SwapLevel);
  EXPECT_EQ(In.SwapPath, Out.SwapPath);
  // The values keep the registry types and names other readers of the
  // file know.
  EXPECT_EQ(SettingsReadInteger(kPrintSettingsKey, "Width", 0), 900);
  // The fallback passed in is the opposite of the stored value, so a missing entry cannot pass for
  // a written one.
  EXPECT_FALSE(SettingsReadBool(kPrintSettingsKey, "Swap", true));
  EXPECT_EQ(SettingsReadString(kPrintSettingsKey, "SwapPath", ""), Out.SwapPath);
}

// Positions are limited to -100000 to 100000 and the swap level to 0 to 256. A window size below
// its minimum is raised to it: a width of 10 becomes 649.
TEST(PrintSettings, ValuesOutsideTheRangesAreBroughtWithin) {
  struct Case {
    const char* Key;
    int Stored;
    int Read;
  };
  const Case Cases[] = {
      {"Left", -200000, -100000}, {"Left", 200000, 100000}, {"Top", 123, 123},      {"Width", 10, 649},
      {"Width", 5000000, 100000}, {"Height", -1, 558},      {"Height", 2000, 2000}, {"SwapLevel", -5, 0},
      {"SwapLevel", 257, 256},    {"SwapLevel", 256, 256},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Key) + " = " + std::to_string(C.Stored));
    ForgetPrintSettings();
    SettingsCreateKey(kPrintSettingsKey);
    // One value is stored per case, straight into the settings and past the limits that
    // WritePrintSettings applies.
    SettingsWriteInteger(kPrintSettingsKey, C.Key, C.Stored);
    const TPrintSettings S = ReadPrintSettings();
    const std::string Key = C.Key;
    // SwapLevel is what remains when no other name matches, so a case with a new key needs its own
    // branch here.
    const int Read = Key == "Left"     ? S.Left
                     : Key == "Top"    ? S.Top
                     : Key == "Width"  ? S.Width
                     : Key == "Height" ? S.Height
                                       : S.SwapLevel;
    EXPECT_EQ(Read, C.Read);
  }
}

// The raw stored values are read, not ReadPrintSettings, because that applies the limits itself
// and would hide values written outside them.
TEST(PrintSettings, WritingKeepsTheValuesWithinTheRanges) {
  ForgetPrintSettings();
  WritePrintSettings({.Left = -300000, .Top = 0, .Width = 100, .Height = 200000, .SwapLevel = 999, .SwapPath = ""});
  EXPECT_EQ(SettingsReadInteger(kPrintSettingsKey, "Left", 0), -100000);
  EXPECT_EQ(SettingsReadInteger(kPrintSettingsKey, "Width", 0), 649);
  EXPECT_EQ(SettingsReadInteger(kPrintSettingsKey, "Height", 0), 100000);
  EXPECT_EQ(SettingsReadInteger(kPrintSettingsKey, "SwapLevel", 0), 256);
}

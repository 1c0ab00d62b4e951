// The rules of the main window that need no window.

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "app/shell/ShellRules.h"
#include "foundation/settings/RegistryHelpers.h"
#include "foundation/settings/SettingsStore.h"

namespace vindral {
namespace {

using ::vindral::testing::ReadFileBytes;
using ::vindral::testing::TestFolder;
using ::vindral::testing::WriteFileBytes;

// The third argument of ParseDialogFilter decides whether the first name and pattern pair is left
// out: with true "Alle Formate" yields nothing. A pattern with several extensions becomes one
// entry for each, so "*.tif;*.tiff" gives two entries, and the bracketed part of the name is
// replaced by the extension in capitals after three spaces.
TEST(DialogFilter, SplitsPatternsIntoDescriptionsAndExtensions) {
  std::vector<std::string> D, E;
  ParseDialogFilter(D, E, true, "Alle Formate|*.tif;*.tiff|TIFF Bitmap (TIF;TIFF)|*.tif;*.tiff");
  EXPECT_EQ(D, (std::vector<std::string>{"TIFF Bitmap   (TIF)", "TIFF Bitmap   (TIFF)"}));
  EXPECT_EQ(E, (std::vector<std::string>{".tif", ".tiff"}));
  // D and E still hold the two TIFF entries here. The exact 13 checks that the call clears them
  // instead of adding to them.
  ParseDialogFilter(D, E, false, SaveDialogFilter());
  ASSERT_EQ(D.size(), 13u);
  EXPECT_EQ(D[0], "JPEG Bitmap   (JPG)");
  EXPECT_EQ(E[0], ".jpg");
  // Empty names and patterns without "." are passed over.
  ParseDialogFilter(D, E, false, "||A|*|B (x)| *.b ");
  // The pairs are an empty one, "A" with "*", and "B (x)" with " *.b ". Just the last has an
  // extension, and the blanks around its pattern are dropped.
  EXPECT_EQ(D, (std::vector<std::string>{"B   (B)"}));
}

// Filter indexes count from 1. A name without an extension gets 1, letter case makes no
// difference, and an extension that no filter has, such as ".xyz", gives back the third argument,
// here 7.
TEST(DialogFilter, SaveFilterIndexFollowsTheExtension) {
  const struct {
    const char* Name;
    int Expected;
  } Cases[] = {{"bild", 1}, {"a.JPG", 1}, {"BILD.PNG", 4}, {"x.tif", 2}, {"y.pgm", 10}, {"z.xyz", 7}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(SaveFilterIndex(SaveDialogFilter(), C.Name, 7), C.Expected);
  }
}

TEST(Texts, CaptionStatusAndUnits) {
  EXPECT_EQ(MainCaption("1.00", true), "Der Vindral V1.00");
  EXPECT_EQ(MainCaption("1.00", false), "Der Vindral V1.00   (Automatisches Undo ist aus)");
  // 6000 pixels / 300 DPI * 2.54 is 50.8 cm, and 4000 pixels give 33.867 cm. The text has a
  // decimal comma, at most two decimals and no trailing zero.
  EXPECT_EQ(SizeStatusText(6000, 4000, 300), "Größe: 50,8 x 33,87 cm, 6000 x 4000 Pixel / DPI: 300");
  EXPECT_EQ(SizeStatusText(100, 100, 100), "Größe: 2,54 x 2,54 cm, 100 x 100 Pixel / DPI: 100");
  // The way back from centimetres gives whole pixels: 10 / 2.54 * 300 is 1181.1, and at 72 DPI it
  // is 283.5 less a little (283.46).
  EXPECT_EQ(CmToPixels(10, 300), 1181);
  EXPECT_EQ(CmToPixels(10, 72), 283);
  // Without an extension the new one is appended. Otherwise it takes the place of the old one and
  // the folder stays.
  EXPECT_EQ(ChangeFileExt("Neu 3", ".jpg"), "Neu 3.jpg");
  EXPECT_EQ(ChangeFileExt("/a/b.png", ".jpg"), "/a/b.jpg");
}

TEST(Texts, CanonicalNamesMeetForOneFile) {
  const auto F = TestFolder() / "one.png";
  WriteFileBytes(F, "x");
  // The folder has to exist because the first name below goes through "sub" and back out with
  // "..".
  std::filesystem::create_directory(TestFolder() / "sub");
  std::filesystem::create_symlink(F, TestFolder() / "link.png");
  const std::string Expected = std::filesystem::canonical(F).string();
  EXPECT_EQ(CanonicalFileName((TestFolder() / "sub" / ".." / "one.png").string()), Expected);
  EXPECT_EQ(CanonicalFileName((TestFolder() / "link.png").string()), Expected);
  // A bare name is resolved against the working directory of the process, so that is moved to the
  // test's folder first.
  std::filesystem::current_path(TestFolder());
  EXPECT_EQ(CanonicalFileName("one.png"), Expected);
}

// Values outside their range come back as the nearest bound, not as the default: Peak 99 becomes
// 3, Density -5 becomes 0, and Method 15, just one too high, becomes 14.
TEST(Settings, ToolSettingsAreClampedWhenRead) {
  SettingsCreateKey(kDrawArea);
  SettingsWriteInteger(kDrawArea, "Peak", 99);
  SettingsWriteInteger(kDrawArea, "Density", -5);
  SettingsWriteInteger(kDrawArea, "LineWidth", 0);
  SettingsWriteInteger(kDrawArea, "Method", 15);
  SettingsWriteInteger(kDrawArea, "FillTolerance", 300);
  TToolSettings S;
  ReadToolSettings(S);
  EXPECT_EQ(S.Peak, 3);
  EXPECT_EQ(S.Density, 0);
  EXPECT_EQ(S.LineWidth, 1);
  EXPECT_EQ(S.Method, 14);
  EXPECT_EQ(S.FillTolerance, 255);
  // BrushWidth was not written above, so this is the default that stands in for a value the store
  // lacks.
  EXPECT_EQ(S.BrushWidth, 5);

  SettingsCreateKey(kNewArea);
  SettingsWriteInteger(kNewArea, "Type", 5);
  SettingsWriteInteger(kNewArea, "DPI", 0);
  TNewImageSettings N;
  ReadNewImageSettings(N);
  // Type 5 falls to its upper bound 1 and DPI 0 rises to its lower bound 1, while Width, which was
  // not written, keeps its default.
  EXPECT_EQ(N.Type, 1);
  EXPECT_EQ(N.DPI, 1);
  EXPECT_EQ(N.Width, 640);
}

TEST(FileKinds, TheRegistrationWritesTheRegistryOnce) {
  // VINDRAL_REGISTRY has to name the registry file before the test runs: getenv returns null for
  // an unset variable, and a std::string cannot be built from that.
  const std::string AFile = std::getenv("VINDRAL_REGISTRY");
  // The watch must stand before the registration starts, or the one replacement it is to count
  // could be missed.
  vindral::testing::ReplacementWatch AWatch(AFile);
  RegisterFileKinds("/opt/Der Vindral/vindral");
  EXPECT_EQ(AWatch.Count(), 1);
  // Looking for a key of the last file kind in the file itself shows that the single write carried
  // the registration.
  EXPECT_NE(ReadFileBytes(AFile).find("[HKEY_CLASSES_ROOT\\Vindral SlideShow Project\\shell\\open\\command]"),
            std::string::npos);
}

TEST(FileKinds, TwoRegistrationsLeaveTheRegistryAlone) {
  const std::string Program = "/opt/Der Vindral/vindral";
  RegisterFileKinds(Program);
  const std::string First = ReadFileBytes(std::getenv("VINDRAL_REGISTRY"));
  RegisterFileKinds(Program);
  // The whole file is compared byte for byte, so a second registration may neither add a value nor
  // change the order of the old ones.
  EXPECT_EQ(ReadFileBytes(std::getenv("VINDRAL_REGISTRY")), First);
  const struct {
    const char* Key;
    const char* Value;
  } Cases[] = {{".vis", "Vindral Image Script"},
               {".vsc", "Vindral Compiled Image Script"},
               {".vbf", "Vindral Browser File"},
               {".vss", "Vindral SlideShow Project"},
               {"Vindral Image Script\\DefaultIcon", "/opt/Der Vindral/vindral,1"},
               {"Vindral Compiled Image Script\\DefaultIcon", "/opt/Der Vindral/vindral,1"},
               {"Vindral Browser File\\DefaultIcon", "/opt/Der Vindral/vindral,2"},
               {"Vindral SlideShow Project\\DefaultIcon", "/opt/Der Vindral/vindral,3"},
               {"Vindral SlideShow Project\\shell\\open\\command", "/opt/Der Vindral/vindral \"%1\" %*"},
               {"Vindral Image Script\\shell\\open\\command", "/opt/Der Vindral/vindral /CONFIRM \"%1\" %*"},
               {"Vindral Compiled Image Script\\shell\\open\\command", "/opt/Der Vindral/vindral /CONFIRM \"%1\" %*"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Key);
    // The empty name reads the default value of the key. The "?" is what a missing value would
    // return, and no case expects it, so a missing key fails here.
    EXPECT_EQ(RegReadString(HKEY_CLASSES_ROOT, C.Key, "", "?"), C.Value);
  }
}

TEST(ScriptsIni, EntriesSeparatorsFolderAndFunctions) {
  // The literals with hex escapes are split before the letter "e" because C++ would otherwise read
  // it as one more hex digit of the escape.
  const auto Ini = TestFolder() / "Scripts.ini";
  // Windows-1252: "Größe" with its 8-bit umlaut and sharp s.
  WriteFileBytes(Ini,
                 "[Other]\r\nX=@\\no.vis\r\n[Install]\r\nDemo=@\\Scripts\\demo.vis|Start\r\n-=\r\n"
                 "---Trenner=egal\r\n; comment\r\nDemo=@/second.vis\r\nGr\xF6\xDF"
                 "e=@/g.vis\r\nOhne Zuweisung\r\n");
  const auto E = ReadScriptsIni(Ini.string(), "/prog");
  // Six lines of [Install] count: the entry in [Other] and the comment line are left out, while
  // the second "Demo" is kept as an entry of its own, in file order.
  ASSERT_EQ(E.size(), 6u);
  // Before "=" stands the caption: a line without it has none.
  EXPECT_EQ(E[5].Caption, "");
  EXPECT_EQ(E[0].Caption, "Demo");
  // The "@" becomes the program folder and the rest of the line stays as written, backslashes
  // included.
  EXPECT_EQ(E[0].Line, "Demo=/prog\\Scripts\\demo.vis|Start");
  EXPECT_EQ(E[1].Caption, "-");
  // A caption that begins with "-" is cut down to "-", so "---Trenner=egal" is a separator just
  // like "-=".
  EXPECT_EQ(E[2].Caption, "-");
  EXPECT_EQ(E[3].Caption, "Demo");
  EXPECT_EQ(E[4].Caption, "Größe");
  std::string Script, Function;
  // What follows "|" names the function. Without it, as in the second "Demo", the function is
  // "Main".
  ScriptEntryTarget(E[0].Line, Script, Function);
  EXPECT_EQ(Script, "/prog\\Scripts\\demo.vis");
  EXPECT_EQ(Function, "Start");
  ScriptEntryTarget(E[3].Line, Script, Function);
  EXPECT_EQ(Script, "/prog/second.vis");
  EXPECT_EQ(Function, "Main");
  EXPECT_TRUE(ReadScriptsIni((TestFolder() / "missing.ini").string(), "/prog").empty());
  // UTF-8, with or without a byte-order mark, is taken as it is.
  for (const char* Head : {"", "\xEF\xBB\xBF"}) {
    WriteFileBytes(Ini, std::string(Head) +
                            "[Install]\r\nGr\xC3\xB6\xC3\x9F"
                            "e=@/g.vis\r\n");
    const auto U = ReadScriptsIni(Ini.string(), "/prog");
    // With the mark in front, the entry is found only if the three bytes do not hide the [Install]
    // heading behind them.
    ASSERT_EQ(U.size(), 1u);
    EXPECT_EQ(U[0].Caption, "Größe");
  }
}

TEST(CommandLine, EachArgumentFindsItsAction) {
  const auto Dir = TestFolder() / "pics";
  std::filesystem::create_directory(Dir);
  // The files must exist because the classification looks at the disk: the same folder gives Image
  // for "a.jpg" and Missing for "none.jpg".
  WriteFileBytes(Dir / "a.jpg", "x");
  WriteFileBytes(Dir / "x.VIS", "x");
  WriteFileBytes(Dir / "y.vsc", "x");
  WriteFileBytes(Dir / "VinBrwse.vbf", "x");
  const std::string D = Dir.string();
  const struct {
    std::string Arg;
    bool ScriptNamed, Scan;
    TArgAction Action;
    std::string Target;
  } Cases[] = {
      {"/SCAN", false, false, TArgAction::Ignore, "/SCAN"},
      {"/scan", false, true, TArgAction::Scan, "/scan"},
      {"/KRXDEBUG", true, true, TArgAction::Ignore, "/KRXDEBUG"},
      {D + "/a.jpg", true, false, TArgAction::ScriptArg, D + "/a.jpg"},
      {D, false, false, TArgAction::Browser, D},
      {D + "/VinBrwse.vbf", false, false, TArgAction::Browser, D},
      {D + "/x.VIS", false, false, TArgAction::Script, D + "/x.VIS"},
      {D + "/y.vsc", false, false, TArgAction::Script, D + "/y.vsc"},
      {D + "/a.jpg", false, false, TArgAction::Image, D + "/a.jpg"},
      {"/", false, false, TArgAction::Browser, "/"},
      {D + "/none.jpg", false, false, TArgAction::Missing, D + "/none.jpg"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Arg);
    // The cases fix an order. Switches are settled first, so "/KRXDEBUG" is ignored even after a
    // script was named; then a named script claims "a.jpg" as its argument. "/" alone is a folder
    // and not a switch, and script extensions match in either case.
    const TArgStep S = ClassifyArgument(C.Arg, {.ScriptNamed = C.ScriptNamed, .ScanEnabled = C.Scan});
    EXPECT_EQ(S.Action, C.Action);
    EXPECT_EQ(S.Target, C.Target);
  }
  // The first argument alone decides, in either case and by its beginning, so "/LISTFUNCSX" counts
  // and a switch in second place does not.
  EXPECT_TRUE(IsListFuncsSwitch({"/listfuncs"}));
  EXPECT_TRUE(IsListFuncsSwitch({"/LISTFUNCSX", "a.jpg"}));
  EXPECT_FALSE(IsListFuncsSwitch({"a.jpg", "/LISTFUNCS"}));
  EXPECT_FALSE(IsListFuncsSwitch({}));
}

TEST(RecentFiles, TenNewestFirstKeptInTheRegistry) {
  TMRUList L;
  for (int I = 1; I <= 12; ++I) L.Add("/f" + std::to_string(I));
  // The list holds /f12 down to /f3 by now. Adding /f5 again moves it to the front without a
  // second entry, so the size stays 10 and /f3 stays last.
  L.Add("/f5");
  ASSERT_EQ(L.Items().size(), 10u);
  EXPECT_EQ(L.Items()[0], "/f5");
  EXPECT_EQ(L.Items()[1], "/f12");
  L.Save();
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, "Software\\Tarnwick\\Vindral\\MRU", "1", ""), "/f5");
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, "Software\\Tarnwick\\Vindral\\MRU", "10", ""), "/f3");
  // Nine entries are left, so the next Save has to delete the value "10" of the earlier one.
  // Otherwise Load would bring back a stale entry.
  L.Remove("/f12");
  L.Save();
  TMRUList Back;
  Back.Load();
  EXPECT_EQ(Back.Items(), L.Items());
  EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, "Software\\Tarnwick\\Vindral\\MRU", "10"));
}

}  // namespace
}  // namespace vindral

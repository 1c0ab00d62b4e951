/*
 * Tests the association tool mostly from outside, by running the built program and comparing its
 * output, exit code and the files it leaves. RunTolvane gives each run a registry file and a data
 * folder inside the test folder, so the user's own settings stay out of it. Expected texts hold
 * placeholders that Replaced fills in, because the test folder is known only at run time. The
 * console table and the Exec quoting are tested by direct calls, and the last test asks the
 * desktop's own tools whether they accept the result.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "assoc_tool/DesktopAssociation.h"
#include "assoc_tool/Tolvane.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
using vindral::testing::ReadFileBytes;
using vindral::testing::RunProcess;
using vindral::testing::TestFolder;
using vindral::testing::ToolPath;
using vindral::testing::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

const std::string kProgram = std::string(VINDRAL_BINARY_DIR) + "/bin/tolvane";

// The search goes on behind the inserted text, so a To that contains From does not loop. From must
// not be empty, since an empty string is found at every position.
std::string Replaced(std::string Text, const std::string& From, const std::string& To) {
  for (size_t I = 0; (I = Text.find(From, I)) != std::string::npos; I += To.size()) Text.replace(I, From.size(), To);
  return Text;
}

// The desktop's data folder of the test, whatever the environment says.
std::string DataHome() {
  // Returns a whole assignment for env, not a bare path.
  return "XDG_DATA_HOME=" + (TestFolder() / "data").string();
}

// Runs the program in the test folder with a registry of its own; Env may
// set other variables or override these.
vindral::testing::ProcessResult RunTolvane(const std::vector<std::string>& Args, const std::string& Locale,
                                           const fs::path& Registry, const std::vector<std::string>& Env = {}) {
  // env applies its assignments from left to right and the last one wins. Env therefore has to
  // follow the defaults here for a case to override them, and the program must come after all
  // assignments.
  std::vector<std::string> Argv = {"/usr/bin/env", "LC_ALL=" + Locale, "VINDRAL_REGISTRY=" + Registry.string(),
                                   DataHome()};
  Argv.insert(Argv.end(), Env.begin(), Env.end());
  Argv.push_back(kProgram);
  Argv.insert(Argv.end(), Args.begin(), Args.end());
  return RunProcess(Argv);
}

}  // namespace

// Every case: the arguments, the console's locale, what the program prints,
// its exit code and the registry file it leaves ("" for none), with the
// environment variables of the case. {dir} stands for the test folder,
// {banner} for the last line.
TEST(Tolvane, ArgumentsGiveOutputExitCodeAndRegistry) {
  const fs::path Dir = TestFolder();
  fs::create_directories(Dir / "Mein Programm");
  // Empty files are enough as programs, because the tool asks only for a regular file and does not
  // run it.
  WriteFileBytes(Dir / "viewer", "");
  WriteFileBytes(Dir / "Mein Programm" / "bild", "");
  // Some cases name the program by a relative path such as "viewer"; it resolves against this
  // folder, which is why the expected texts begin with {dir}.
  fs::current_path(Dir);
  const std::string Banner = "Tolvane 1.0.0.0 - Tarnwick";
  // \x81 is "ü" in code page 850, the output under the "C" locale. A hex escape runs on over
  // following hex digits, so the literal would have to be split where a letter from a to f comes
  // next.
  const std::string Usage =
      "Aufruf: TOLVANE ext name prog [icon] [start]\n"
      "        ext   : Dateiextension, z.B. .bmp\n"
      "        name  : anzuzeigender Name\n"
      "        prog  : Pfad zu verkn\x81pftem Programm\n"
      "        icon  : Programm-Iconnummer (Vorgabe = 1)\n"
      "        start : Aufrufparameter f\x81r Programm\n";
  // Args leave out the program name. Output is in the bytes of the case's locale: code page 850
  // for "C", UTF-8 for "C.UTF-8".
  struct Case {
    std::vector<std::string> Args;
    std::string Locale, Output;
    int ExitCode;
    std::string Registry;
    std::vector<std::string> Env = {};
  } Cases[] = {
      {{".bmp", "Bild"}, "C", Usage + "{banner}\n", 1, ""},
      {{}, "C.UTF-8", Replaced(Usage, "\x81", "ü") + "{banner}\n", 1, ""},
      {{"txt", "Text", "viewer"}, "C", "Ung\x81ltige Dateiextension: txt\n{banner}\n", 1, ""},
      {{" .", "Text", "viewer"}, "C.UTF-8", "Ungültige Dateiextension: .\n{banner}\n", 1, ""},
      {{".a\\b", "Text", "viewer"}, "C", "Ung\x81ltige Dateiextension: .a\\b\n{banner}\n", 1, ""},
      {{".txt", "   ", "viewer"}, "C.UTF-8", "Ungültiger Name: \n{banner}\n", 1, ""},
      {{".txt", "Text", "missing"}, "C", "Programm ist nicht vorhanden: {dir}/missing\n{banner}\n", 1, ""},
      {{".txt", "Text", "Mein Programm"}, "C", "Programm ist nicht vorhanden: {dir}/Mein Programm\n{banner}\n", 1, ""},
      {{".txt", "Text", "viewer", "abc"}, "C", "Ung\x81ltige Iconnummer: abc\n{banner}\n", 1, ""},
      {{".txt", "Text", "viewer", " 100 "}, "C", "Ung\x81ltige Iconnummer: 100\n{banner}\n", 1, ""},
      {{".txt", "Text", "viewer", "-1"}, "C", "Ung\x81ltige Iconnummer: -1\n{banner}\n", 1, ""},
      {{" .BMP ", " Bitmap-Bild ", "./viewer"},
       "C",
       "{banner}\n",
       0,
       "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\.bmp]\n@=\"Bitmap-Bild\"\n\n"
       "[HKEY_CLASSES_ROOT\\Bitmap-Bild]\n@=\"Bitmap-Bild\"\n\n"
       "[HKEY_CLASSES_ROOT\\Bitmap-Bild\\DefaultIcon]\n@=\"{dir}/viewer,1\"\n\n"
       "[HKEY_CLASSES_ROOT\\Bitmap-Bild\\shell]\n\n[HKEY_CLASSES_ROOT\\Bitmap-Bild\\shell\\open]\n\n"
       "[HKEY_CLASSES_ROOT\\Bitmap-Bild\\shell\\open\\command]\n@=\"{dir}/viewer \\\"%1\\\" %*\"\n\n"},
      {{".vdx", "Vindral-Dokument", "Mein Programm/../Mein Programm/bild", "0", " -v \"%1\" "},
       "C.UTF-8",
       "{banner}\n",
       0,
       "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\.vdx]\n@=\"Vindral-Dokument\"\n\n"
       "[HKEY_CLASSES_ROOT\\Vindral-Dokument]\n@=\"Vindral-Dokument\"\n\n"
       "[HKEY_CLASSES_ROOT\\Vindral-Dokument\\DefaultIcon]\n@=\"{dir}/Mein Programm/bild,0\"\n\n"
       "[HKEY_CLASSES_ROOT\\Vindral-Dokument\\shell]\n\n[HKEY_CLASSES_ROOT\\Vindral-Dokument\\shell\\open]\n\n"
       "[HKEY_CLASSES_ROOT\\Vindral-Dokument\\shell\\open\\command]\n"
       "@=\"\\\"{dir}/Mein Programm/bild\\\" -v \\\"%1\\\"\"\n\n"},
      // A store that cannot be written (its folder is a file) and a desktop
      // folder that cannot be made fail with 2.
      {{".txt", "Text", "viewer"},
       "C",
       "Registrierung fehlgeschlagen: HKEY_CLASSES_ROOT\\.txt\n{banner}\n",
       2,
       "",
       {"VINDRAL_REGISTRY={dir}/viewer/registry.reg"}},
      {{".txt", "Text", "viewer"},
       "C",
       "Schreiben fehlgeschlagen: {dir}/viewer/applications/tolvane-txt.desktop\n{banner}\n",
       2,
       "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\.txt]\n@=\"Text\"\n\n"
       "[HKEY_CLASSES_ROOT\\Text]\n@=\"Text\"\n\n"
       "[HKEY_CLASSES_ROOT\\Text\\DefaultIcon]\n@=\"{dir}/viewer,1\"\n\n"
       "[HKEY_CLASSES_ROOT\\Text\\shell]\n\n[HKEY_CLASSES_ROOT\\Text\\shell\\open]\n\n"
       "[HKEY_CLASSES_ROOT\\Text\\shell\\open\\command]\n@=\"{dir}/viewer \\\"%1\\\" %*\"\n\n",
       {"XDG_DATA_HOME={dir}/viewer"}},
  };
  int Index = 0;
  for (const auto& C : Cases) {
    // Traced before Index is raised, so the number in a failure message is also the number of the
    // registry file.
    SCOPED_TRACE(Index);
    // A file of its own for each case keeps keys of an earlier case out of the comparison and lets
    // the check for a missing file mean something.
    const fs::path Registry = Dir / ("registry" + std::to_string(Index++) + ".reg");
    std::vector<std::string> Env;
    for (const auto& Variable : C.Env) Env.push_back(Replaced(Variable, "{dir}", Dir.string()));
    const auto Result = RunTolvane(C.Args, C.Locale, Registry, Env);
    EXPECT_EQ(Result.Output, Replaced(Replaced(C.Output, "{banner}", Banner), "{dir}", Dir.string()));
    EXPECT_EQ(Result.ExitCode, C.ExitCode) << Result.Errors;
    // For bad arguments this shows that nothing was written before the checks ended. In the case
    // that redirects VINDRAL_REGISTRY, the default path stays unused as well.
    if (C.Registry.empty())
      EXPECT_FALSE(fs::exists(Registry));
    else
      EXPECT_EQ(ReadFileBytes(Registry), Replaced(C.Registry, "{dir}", Dir.string()));
  }
}

TEST(Tolvane, BannerNamesProgramVersionAndMaker) {
  // Without arguments the program prints its usage, so the banner has to be found behind other
  // lines.
  const auto Result = RunProcess({kProgram});
  ASSERT_EQ(Result.ExitCode, 1);
  // The search starts at size - 2 to step over the final newline and finds the one before the last
  // line. With a single line rfind gives npos, and adding 1 wraps to 0, which takes the whole
  // output.
  const std::string Last = Result.Output.substr(Result.Output.rfind('\n', Result.Output.size() - 2) + 1);
  EXPECT_EQ(Last, "Tolvane 1.0.0.0 - Tarnwick\n");
}

TEST(Tolvane, ConsoleTableGivesCodePage850AndItsBestFits) {
  // Each character of Text gives exactly one byte. The row of typographic characters covers the
  // best fits: "„" is 0x84 in Windows-1252 and comes out as ",", and "†" as 0xFD.
  struct {
    std::string Text, Bytes;
  } Cases[] = {
      {"äöüßÄÖÜ", "\x84\x94\x81\xE1\x8E\x99\x9A"},
      {"„‚…—†‡‰Š‹Œ‘’“”–š›œŸ\u00A0", ",,__\xFD\xFC%S<O`'\"\"-s>oY "},
      // Characters the table leaves as they are.
      {"€\u0081ˆ\u008D\u008F\u0090•˜\u009D", "\x80\x81\x88\x8D\x8F\x90\x95\x98\x9D"},
      {"\"plain\" é", "\"plain\" \x82"},
  };
  for (const auto& C : Cases) EXPECT_EQ(ConsoleOemText(C.Text), C.Bytes) << C.Text;
}

TEST(Tolvane, DesktopExecFollowsTheQuotingRules) {
  // The strings pass through C++ escaping as well. The parameter back\slash has one backslash,
  // ExecArgument makes it two and DesktopString four, which the literal writes as eight. In the
  // row with "%2", that placeholder disappears, "100%" is doubled without quotes, and "x y" is
  // quoted for its blank.
  struct {
    std::string Program, Start, Exec;
  } Cases[] = {
      {"/opt/viewer", "\"%1\" %*", "/opt/viewer %f"},
      {"/opt/viewer", "%*", "/opt/viewer %F"},
      {"/opt/Mein Programm/bild", "-v \"%1\"", "\"/opt/Mein Programm/bild\" -v %f"},
      {"/opt/a$b", "100% \"x y\" %2", "\"/opt/a\\\\$b\" 100%% \"x y\""},
      {"/opt/v", "back\\slash", "/opt/v \"back\\\\\\\\slash\""},
  };
  for (const auto& C : Cases) EXPECT_EQ(DesktopExecValue(C.Program, C.Start), C.Exec) << C.Start;
  // The inner dot becomes "_" here, while a MIME type would keep it.
  EXPECT_EQ(AssociationDesktopId(".tar.gz"), "tolvane-tar_gz.desktop");
}

// The desktop opens the extension with the program: the entry is valid and
// gio names it the type's default in the test's own XDG folders.
TEST(Tolvane, DesktopKnowsTheProgramAsDefault) {
  VINDRAL_REQUIRE_TOOL("desktop-file-validate");
  VINDRAL_REQUIRE_TOOL("gio");
  VINDRAL_REQUIRE_TOOL("update-mime-database");
  const fs::path Dir = TestFolder();
  WriteFileBytes(Dir / "viewer", "#!/bin/sh\n");
  // gio accepts an entry only if the program in Exec can be executed, so here, unlike in the first
  // test, the file needs its execute bits.
  fs::permissions(Dir / "viewer", fs::perms(0755));
  // One extension that the system does not know and one that it does, to cover both results of
  // AssociationMimeType: the made-up type and the one from globs2.
  struct {
    std::string Ext, Type;
  } Cases[] = {{".tolvanetest", "application/x-tolvane-tolvanetest"}, {".png", "image/png"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Ext);
    EXPECT_EQ(AssociationMimeType(C.Ext), C.Type);
    // Both runs write to the same data folder and the same mimeapps.list, so the second also has
    // to leave the first one's default alone.
    const auto Result = RunTolvane({C.Ext, "Testbild", (Dir / "viewer").string()}, "C.UTF-8", Dir / "r.reg");
    ASSERT_EQ(Result.ExitCode, 0) << Result.Output;
    const std::string Id = AssociationDesktopId(C.Ext);
    const fs::path Entry = Dir / "data/applications" / Id;
    const auto Valid = RunProcess({ToolPath("desktop-file-validate"), Entry.string()});
    EXPECT_EQ(Valid.ExitCode, 0) << Valid.Output << Valid.Errors;
    // The validator may print warnings and still exit with 0, so its output has to be empty too.
    EXPECT_EQ(Valid.Output, "");
    // gio gets the same data folder as the program had, otherwise it would look for the entry in
    // the user's own.
    const auto Mime = RunProcess({"/usr/bin/env", "LC_ALL=C.UTF-8", DataHome(), ToolPath("gio"), "mime", C.Type});
    ASSERT_EQ(Mime.ExitCode, 0) << Mime.Errors;
    EXPECT_NE(Mime.Output.find("Default application for “" + C.Type + "”: " + Id), std::string::npos) << Mime.Output;
    // The glob makes the type known for the extension (an empty file would be
    // taken for text whatever its name).
    WriteFileBytes(Dir / ("probe" + C.Ext), "probe\n");
    // Asks for the type of a real file, which goes through the refreshed MIME database and not
    // just through the default list.
    const auto Info = RunProcess({"/usr/bin/env", "LC_ALL=C.UTF-8", DataHome(), ToolPath("gio"), "info", "-a",
                                  "standard::content-type", (Dir / ("probe" + C.Ext)).string()});
    EXPECT_NE(Info.Output.find("standard::content-type: " + C.Type), std::string::npos) << Info.Output;
  }
  // A second run replaces the default, other entries of mimeapps.list stay.
  const fs::path Apps = Dir / "config/mimeapps.list";
  const std::string Before = ReadFileBytes(Apps);
  // The png line stands second because WithKey adds a new key at the end of the group.
  EXPECT_NE(Before.find("[Default Applications]\napplication/x-tolvane-tolvanetest=tolvane-tolvanetest.desktop;\n"
                        "image/png=tolvane-png.desktop;\n"),
            std::string::npos)
      << Before;
  // Repeats the png registration with the same values. WithKey finds the key and replaces its line
  // in place, so the file has to match byte for byte, with no duplicate and no change of order.
  ASSERT_EQ(RunTolvane({".png", "Testbild", (Dir / "viewer").string()}, "C.UTF-8", Dir / "r.reg").ExitCode, 0);
  EXPECT_EQ(ReadFileBytes(Apps), Before);
}

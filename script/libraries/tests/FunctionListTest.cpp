// The script function list: its arrangement on a small unit (pinned by a
// golden file) and the full list of the runner's units.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "foundation/program/VersionRecord.h"
#include "foundation/text/CodePages.h"
#include "platform/testing/TestSupport.h"
#include "script/engine/vsComp.h"
#include "script/engine/vsCompUnits.h"
#include "script/engine/vsCompUnitsTypes.h"
#include "script/engine/vsHostProgram.h"
#include "script/libraries/qhlib/ListScriptReference.h"
#include "script/libraries/qhlib/vsQHLib.h"

namespace {

namespace fs = std::filesystem;
using namespace vindral;

// Checks the text list of what scripts can use. The first test attaches a small unit to a script
// component, compiles an empty script, picks the unit out of the program's declarations and
// compares the lines of ListDeclarations with a golden file. The second lets vslibrun write its
// own list, checks the heading at fixed lines and counts units and constants. Joined ends its
// lines with CR LF, the line end the runner's list must have too.
std::string Joined(const std::vector<std::string>& AItems) {
  std::string Out;
  for (const std::string& S : AItems) Out += S + "\r\n";
  return Out;
}

// The names are declared out of alphabetical order and the variable comes last, so the golden file
// shows how the list rearranges them. Empty implementations are enough because the routines are
// only listed, never run.
void DeclareSmallUnit(TvsUnit& U) {
  U.AddConstant("ZETA", "Integer", Variant(int32_t(26)));
  U.AddConstant("ALPHA", "String", Variant("a"));
  U.AddFunction("Tausche", {TvsParam::Var("A", "Integer"), TvsParam::Var("B", "Integer")}, "", {});
  U.AddFunction("Summe", {{"A", "Integer"}, {"B", "Integer"}}, "Integer", {});
  U.AddFunction("Beep", {}, "", {});
  TvsClass& Z = U.AddClass("TZwei");
  Z.AddMethod("Wert", {}, "Integer", {});
  TvsClass& E = U.AddClass("TEins");
  E.AddConstructor("Create", {}, {});
  TvsRecord& R = U.AddRecord("TPunkt");
  R.AddMember("X", "Integer");
  R.AddMember("Y", "Integer");
  U.AddVariable("Zaehler", "Integer");
}

TEST(FunctionList, ArrangesAUnitAsTheGoldenFileShows) {
  TvsScriptComponent AScript;
  TvsUnit ASmall("Small");
  DeclareSmallUnit(ASmall);
  ASmall.SetScript(&AScript);
  const TvsProgram AProg = TvsProgram::Compile(AScript, "");
  ASSERT_EQ(AProg.Msgs().GetMsgCount(), 0);
  const std::vector<TvsDeclaration> ADecls = AProg.Declarations();
  const auto AUnit = std::find_if(ADecls.begin(), ADecls.end(), [](const TvsDeclaration& D) {
    return D.Kind == TvsDeclKind::Unit && D.Name == "Small";
  });
  ASSERT_NE(AUnit, ADecls.end());
  std::vector<std::string> AOut;
  ListDeclarations(AUnit->Members, "Small", AOut);
  // A variable's text has no kind word, so it leads; constants, the record,
  // each class and the routines follow, each group after an empty line.
  const fs::path AGolden = fs::path(VINDRAL_TEST_SOURCE_DIR) / "data" / "small_unit.lst";
  EXPECT_EQ(Joined(AOut), vindral::testing::ReadFileBytes(AGolden));
}

TEST(FunctionList, ListsEveryUnitOfTheRunnerAndEachConstantOnce) {
  const fs::path AFile = vindral::testing::TestFolder() / "Vindral_Funktionen.lst";
  const auto R = vindral::testing::RunProcess(
      {std::string(VINDRAL_BINARY_DIR) + "/bin/vslibrun", "--list-functions", AFile.string()});
  ASSERT_EQ(R.ExitCode, 0) << R.Errors;
  const std::string AText = vindral::testing::ReadFileBytes(AFile);
  std::vector<std::string> ALines;
  std::istringstream In(AText);
  for (std::string L; std::getline(In, L);) {
    // getline takes off only the line feed, so even an empty line must still hold its CR here.
    ASSERT_TRUE(!L.empty() && L.back() == '\r') << "a line without CR LF: " << L;
    L.pop_back();
    ALines.push_back(L);
  }
  // Has to stop the test, because the fixed indexes below reach up to 55.
  ASSERT_GT(ALines.size(), 400u);
  EXPECT_EQ(ALines[0], "Der Vindral");
  vindral::TVersionRecord ARecord;
  ASSERT_EQ(vindral::ReadVersionRecord(std::string(VINDRAL_BINARY_DIR) + "/bin/vslibrun", ARecord),
            vindral::TVersionReadResult::Found);
  EXPECT_EQ(ALines[1], "Version " + ARecord.Text("FileVersion"));
  // The record's text is UTF-8, while the list is written in Windows-1252.
  EXPECT_EQ(ALines[2], "Copyright " + vindral::Utf8ToWindows1252(ARecord.Text("LegalCopyright")));
  // The joined text is empty only if all four lines are.
  EXPECT_EQ(ALines[3] + ALines[4] + ALines[5] + ALines[6], "");
  EXPECT_EQ(ALines[7], "RESERVIERTE W\xD6RTER");  // Windows-1252
  EXPECT_EQ(ALines[10], "    and");
  EXPECT_EQ(ALines[51], "    xor");
  EXPECT_EQ(ALines[55], "KLASSEN UND FUNKTIONEN");
  std::map<std::string, int> AUnits;
  for (const std::string& L : ALines)
    if (L.rfind("Unit: ", 0) == 0) ++AUnits[L.substr(6)];
  for (const char* U : {"Internal",   "Strings",  "Classes",      "COM",     "QHBasic",  "QHDialog", "QHFile", "QHInfo",
                        "QHIniFiles", "QHLists",  "QHRegistry",   "QHShell", "QHString", "QHZip",    "QHWeb",  "QHDLL",
                        "QHSystem",   "QHWindow", "QHConnection", "QHMedia", "QHNT",     "QHAgent"})
    EXPECT_EQ(AUnits[U], 1) << U;
  TvsQHLib ALib;
  TvsScriptComponent AScript;
  ALib.SetScript(&AScript);
  int AConstants = 0;
  for (TvsUnit* U : {&ALib.vsUnitDialog, &ALib.vsUnitFile, &ALib.vsUnitInfo, &ALib.vsUnitRegistry, &ALib.vsUnitShell,
                     &ALib.vsUnitString, &ALib.vsUnitSystem, &ALib.vsUnitMedia, &ALib.vsUnitNT})
    for (const auto& C : U->Constants) {
      ++AConstants;
      int ACount = 0;
      // The colon belongs to the pattern, so a longer name that merely begins with this one is not
      // counted.
      for (const std::string& L : ALines) ACount += L.rfind("    const " + C->Name + ":", 0) == 0;
      EXPECT_EQ(ACount, 1) << C->Name;
    }
  // The nine summands give 288; a constant added to or taken from one of these units needs the sum
  // changed too.
  EXPECT_EQ(AConstants, 29 + 48 + 13 + 7 + 15 + 4 + 136 + 14 + 22);
  // AScript is declared after ALib and so destroyed first; ALib has to let go of it here.
  ALib.SetScript(nullptr);
}

}  // namespace

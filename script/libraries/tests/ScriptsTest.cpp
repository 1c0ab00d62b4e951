// Runs every script of tests/scripts through vslibrun and compares what it
// prints, the messages it lists and its exit code with the script's header
// (see ScriptExpectation.h). The trash of the run is the test's own
// ($XDG_DATA_HOME below its folder).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/testing/ScriptExpectation.h"
#include "platform/testing/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using vindral::testing::ScriptExpectation;

const fs::path Scripts = fs::path(VINDRAL_TEST_SOURCE_DIR) / "scripts";

class LibraryScript : public ::testing::TestWithParam<std::string> {};

TEST_P(LibraryScript, PrintsItsExpectedOutput) {
  const fs::path AScript = Scripts / (GetParam() + ".vis");
  const ScriptExpectation Expected = vindral::testing::ReadScriptExpectation(AScript);
  const fs::path AFolder = vindral::testing::TestFolder() / "run";
  fs::create_directories(AFolder);
  setenv("XDG_DATA_HOME", (vindral::testing::TestFolder() / "data").c_str(), 1);
  std::vector<std::string> Argv = {std::string(VINDRAL_BINARY_DIR) + "/bin/vslibrun", AScript.string()};
  for (const std::string& P : vindral::testing::ScriptParams(Expected, AFolder)) Argv.push_back(P);
  const auto AResult = vindral::testing::RunProcess(Argv);
  EXPECT_EQ(AResult.Output, Expected.Output);
  EXPECT_EQ(AResult.Errors, Expected.Errors);
  EXPECT_EQ(AResult.ExitCode, Expected.ExitCode);
}

INSTANTIATE_TEST_SUITE_P(Scripts, LibraryScript, ::testing::ValuesIn(vindral::testing::ListScripts(Scripts)),
                         [](const ::testing::TestParamInfo<std::string>& I) { return I.param; });

}  // namespace

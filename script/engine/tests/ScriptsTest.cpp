// Runs every script of tests/scripts through vsrun and compares what it
// prints, the messages it lists and its exit code with the script's header
// (see ScriptExpectation.h). Every script runs twice, plainly and with
// --optimize, and must give the same result both times.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/testing/ScriptExpectation.h"
#include "platform/testing/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using vindral::testing::ScriptExpectation;

const fs::path Scripts = fs::path(VINDRAL_TEST_SOURCE_DIR) / "scripts";

class ScriptFile : public ::testing::TestWithParam<std::string> {};

TEST_P(ScriptFile, PrintsItsExpectedOutput) {
  const fs::path AScript = Scripts / (GetParam() + ".vis");
  const ScriptExpectation Expected = vindral::testing::ReadScriptExpectation(AScript);
  for (const bool AOptimize : {false, true}) {
    SCOPED_TRACE(AOptimize ? "with --optimize" : "plain");
    const fs::path AFolder = vindral::testing::TestFolder() / (AOptimize ? "optimized" : "plain");
    fs::create_directories(AFolder);
    std::vector<std::string> Argv = {std::string(VINDRAL_BINARY_DIR) + "/bin/vsrun"};
    if (AOptimize) Argv.push_back("--optimize");
    Argv.insert(Argv.end(), Expected.Args.begin(), Expected.Args.end());
    Argv.push_back(AScript.string());
    for (const std::string& P : vindral::testing::ScriptParams(Expected, AFolder)) Argv.push_back(P);
    const auto AResult = vindral::testing::RunProcess(Argv);
    EXPECT_EQ(AResult.Output, Expected.Output);
    EXPECT_EQ(AResult.Errors, Expected.Errors);
    EXPECT_EQ(AResult.ExitCode, Expected.ExitCode);
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptFile, ::testing::ValuesIn(vindral::testing::ListScripts(Scripts)),
                         [](const ::testing::TestParamInfo<std::string>& ParamInfo) { return ParamInfo.param; });

}  // namespace

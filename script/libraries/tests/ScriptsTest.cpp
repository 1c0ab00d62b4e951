// Runs every script of tests/scripts through vslibrun and compares what it
// prints, the messages it lists and its exit code with the script's header:
//   //> text     a line the script prints ("//>" alone: an empty line)
//   //! text     a message line on standard error
//   //$ exit N   the exit code (0 by default)
//   //$ params ... run parameters after the script file (read with Param);
//                  "{tmp}" stands for the test's own fresh folder
// The trash of the run is the test's own ($XDG_DATA_HOME below its folder).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "platform/testing/TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> ListScripts() {
  std::vector<std::string> Names;
  for (const auto& Entry : fs::directory_iterator(fs::path(VINDRAL_TEST_SOURCE_DIR) / "scripts"))
    if (Entry.is_regular_file() && Entry.path().extension() == ".vis") Names.push_back(Entry.path().stem().string());
  std::sort(Names.begin(), Names.end());
  return Names;
}

struct Expectation {
  std::string Output, Errors;
  int ExitCode = 0;
  std::vector<std::string> Params;
};

Expectation ReadHeader(const fs::path& AScript) {
  Expectation E;
  std::istringstream In(vindral::testing::ReadFileBytes(AScript));
  std::string ALine;
  while (std::getline(In, ALine)) {
    if (!ALine.empty() && ALine.back() == '\r') ALine.pop_back();
    if (ALine.rfind("//>", 0) == 0) {
      E.Output += (ALine.size() > 3 ? ALine.substr(4) : "") + '\n';
    } else if (ALine.rfind("//!", 0) == 0) {
      E.Errors += ALine.substr(4) + '\n';
    } else if (ALine.rfind("//$ exit ", 0) == 0) {
      E.ExitCode = std::stoi(ALine.substr(9));
    } else if (ALine.rfind("//$ params ", 0) == 0) {
      std::istringstream AParams(ALine.substr(11));
      std::string A;
      while (AParams >> A) E.Params.push_back(A);
    }
  }
  return E;
}

class LibraryScript : public ::testing::TestWithParam<std::string> {};

TEST_P(LibraryScript, PrintsItsExpectedOutput) {
  const fs::path AScript = fs::path(VINDRAL_TEST_SOURCE_DIR) / "scripts" / (GetParam() + ".vis");
  const Expectation Expected = ReadHeader(AScript);
  const fs::path AFolder = vindral::testing::TestFolder() / "run";
  fs::create_directories(AFolder);
  setenv("XDG_DATA_HOME", (vindral::testing::TestFolder() / "data").c_str(), 1);
  std::vector<std::string> Argv = {std::string(VINDRAL_BINARY_DIR) + "/bin/vslibrun", AScript.string()};
  for (const std::string& P : Expected.Params) Argv.push_back(P == "{tmp}" ? AFolder.string() : P);
  const auto AResult = vindral::testing::RunProcess(Argv);
  EXPECT_EQ(AResult.Output, Expected.Output);
  EXPECT_EQ(AResult.Errors, Expected.Errors);
  EXPECT_EQ(AResult.ExitCode, Expected.ExitCode);
}

INSTANTIATE_TEST_SUITE_P(Scripts, LibraryScript, ::testing::ValuesIn(ListScripts()),
                         [](const ::testing::TestParamInfo<std::string>& I) { return I.param; });

}  // namespace

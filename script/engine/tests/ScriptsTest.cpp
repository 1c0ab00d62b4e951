// Runs every script of tests/scripts through vsrun and compares what it
// prints, the messages it lists and its exit code with the script's header:
//   //> text     a line the script prints ("//>" alone: an empty line)
//   //! text     a message line on standard error
//   //$ exit N   the exit code (0 by default)
//   //$ args ... arguments for vsrun before the script file
//   //$ params ... run parameters after the script file (read with Param)

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/testing/TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> ListScripts() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::path(VINDRAL_TEST_SOURCE_DIR) / "scripts"))
    if (entry.is_regular_file() && entry.path().extension() == ".vis") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Expectation {
  std::string Output;
  std::string Errors;
  int ExitCode = 0;
  std::vector<std::string> Args;
  std::vector<std::string> Params;
};

Expectation ReadHeader(const fs::path& script) {
  Expectation e;
  std::istringstream in(vindral::testing::ReadFileBytes(script));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("//>", 0) == 0) {
      e.Output += line.size() > 3 ? line.substr(4) : "";
      e.Output += '\n';
    } else if (line.rfind("//!", 0) == 0) {
      e.Errors += line.substr(4) + '\n';
    } else if (line.rfind("//$ exit ", 0) == 0) {
      e.ExitCode = std::stoi(line.substr(9));
    } else if (line.rfind("//$ args ", 0) == 0) {
      std::istringstream args(line.substr(9));
      std::string a;
      while (args >> a) e.Args.push_back(a);
    } else if (line.rfind("//$ params ", 0) == 0) {
      std::istringstream params(line.substr(11));
      std::string a;
      while (params >> a) e.Params.push_back(a);
    }
  }
  return e;
}

class ScriptFile : public ::testing::TestWithParam<std::string> {};

TEST_P(ScriptFile, PrintsItsExpectedOutput) {
  const fs::path script = fs::path(VINDRAL_TEST_SOURCE_DIR) / "scripts" / (GetParam() + ".vis");
  const Expectation expected = ReadHeader(script);
  std::vector<std::string> argv = {std::string(VINDRAL_BINARY_DIR) + "/bin/vsrun"};
  argv.insert(argv.end(), expected.Args.begin(), expected.Args.end());
  argv.push_back(script.string());
  argv.insert(argv.end(), expected.Params.begin(), expected.Params.end());
  const auto result = vindral::testing::RunProcess(argv);
  EXPECT_EQ(result.Output, expected.Output);
  EXPECT_EQ(result.Errors, expected.Errors);
  EXPECT_EQ(result.ExitCode, expected.ExitCode);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptFile, ::testing::ValuesIn(ListScripts()),
                         [](const ::testing::TestParamInfo<std::string>& ParamInfo) { return ParamInfo.param; });

}  // namespace

#pragma once
// Helpers for the test programs of every folder: the private folder of the
// running test, independent tools, and whole-file I/O.

#include <filesystem>
#include <string>
#include <vector>

namespace vindral::testing {

// The fresh folder of the running test. HOME, XDG_CONFIG_HOME, TMPDIR,
// XDG_RUNTIME_DIR and VINDRAL_REGISTRY point below it while the test runs.
std::filesystem::path TestFolder();

// The folder tests/ of the library under test (its fixtures live in tests/data).
std::filesystem::path TestSourceFolder();

// Full path of an independent tool, preferring the distribution's own copy in
// /usr/bin over stand-ins earlier on PATH; empty when it is not installed.
std::string ToolPath(const std::string& Name);

struct ProcessResult {
  int ExitCode = -1;   // -1 when the program could not be started or was killed
  std::string Output;  // standard output
  std::string Errors;  // standard error
};

// Runs a program with an argument vector (no shell) and collects its output.
ProcessResult RunProcess(const std::vector<std::string>& Argv, const std::string& Input = {});

// A picture that ImageMagick's convert makes from Arguments, written as Name
// into the test's own folder; a failed convert fails the test.
std::filesystem::path ImageMagickFile(const std::string& Name, const std::vector<std::string>& Arguments);

std::string ReadFileBytes(const std::filesystem::path& Path);
void WriteFileBytes(const std::filesystem::path& Path, const std::string& Bytes);

// Counts the times a file is replaced by a rename onto its name (how the
// registry writes a new version), as the kernel reports them.
class ReplacementWatch {
 public:
  explicit ReplacementWatch(const std::filesystem::path& AFile);
  ~ReplacementWatch();
  ReplacementWatch(const ReplacementWatch&) = delete;
  ReplacementWatch& operator=(const ReplacementWatch&) = delete;
  // The replacements since the watch began.
  int Count();

 private:
  std::string FName;
  int FFd;
  int FCount = 0;
};

}  // namespace vindral::testing

// Skips the current test when an independent tool is missing.
#define VINDRAL_REQUIRE_TOOL(name)                                                               \
  do {                                                                                           \
    if (::vindral::testing::ToolPath(name).empty()) GTEST_SKIP() << name << " is not installed"; \
  } while (0)

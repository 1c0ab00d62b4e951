#pragma once
// The script files of a test folder and what each one's header says it must
// do when run:
//   //> text     a line the script prints ("//>" alone: an empty line)
//   //! text     a message line on standard error
//   //$ exit N   the exit code (0 by default)
//   //$ args ... arguments for the runner before the script file
//   //$ params ... run parameters after the script file (read with Param);
//                  "{tmp}" stands for the test's own fresh folder

#include <filesystem>
#include <string>
#include <vector>

namespace vindral::testing {

struct ScriptExpectation {
  std::string Output;
  std::string Errors;
  int ExitCode = 0;
  std::vector<std::string> Args;
  std::vector<std::string> Params;
};

// The names (without ".vis") of the scripts in Folder, sorted.
std::vector<std::string> ListScripts(const std::filesystem::path& Folder);
ScriptExpectation ReadScriptExpectation(const std::filesystem::path& Script);
// The run parameters with "{tmp}" replaced by Folder.
std::vector<std::string> ScriptParams(const ScriptExpectation& Expected, const std::filesystem::path& Folder);

}  // namespace vindral::testing

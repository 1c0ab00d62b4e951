/*
 * Lists the .vis scripts of a folder and turns each script's marked comment lines into the
 * expected output, messages, exit code and arguments. Lines without a known marker are skipped, so
 * markers may stand anywhere in the script, and repeated args or params lines add up.
 */
#include "ScriptExpectation.h"

#include <algorithm>
#include <sstream>

#include "TestSupport.h"

namespace vindral::testing {

namespace fs = std::filesystem;

std::vector<std::string> ListScripts(const fs::path& Folder) {
  std::vector<std::string> Names;
  for (const auto& Entry : fs::directory_iterator(Folder))
    if (Entry.is_regular_file() && Entry.path().extension() == ".vis") Names.push_back(Entry.path().stem().string());
  // Directory iteration has no fixed order; sorting makes the list the same on each run.
  std::sort(Names.begin(), Names.end());
  return Names;
}

static void AddWords(const std::string& Text, std::vector<std::string>& Words) {
  std::istringstream In(Text);
  std::string W;
  while (In >> W) Words.push_back(W);
}

ScriptExpectation ReadScriptExpectation(const fs::path& Script) {
  ScriptExpectation E;
  std::istringstream In(ReadFileBytes(Script));
  std::string Line;
  while (std::getline(In, Line)) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (Line.rfind("//>", 0) == 0) {
      // The text starts after the marker and one separator: "//> abc" gives "abc" plus a newline,
      // while a bare "//>" gives just the newline.
      E.Output += (Line.size() > 3 ? Line.substr(4) : "") + '\n';
    } else if (Line.rfind("//!", 0) == 0) {
      E.Errors += Line.substr(4) + '\n';
    } else if (Line.rfind("//$ exit ", 0) == 0) {
      E.ExitCode = std::stoi(Line.substr(9));
    } else if (Line.rfind("//$ args ", 0) == 0) {
      AddWords(Line.substr(9), E.Args);
    } else if (Line.rfind("//$ params ", 0) == 0) {
      AddWords(Line.substr(11), E.Params);
    }
  }
  return E;
}

std::vector<std::string> ScriptParams(const ScriptExpectation& Expected, const fs::path& Folder) {
  std::vector<std::string> Params;
  for (const std::string& P : Expected.Params) Params.push_back(P == "{tmp}" ? Folder.string() : P);
  return Params;
}

}  // namespace vindral::testing

#include "app/script_ui/ScriptRunRules.h"

#include <unistd.h>

#include <QProcess>
#include <filesystem>

#include "foundation/text/TextCase.h"

namespace vindral {

namespace {

std::string LowerAscii(std::string S) {
  for (char& C : S)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return S;
}

}  // namespace

std::string ScriptSourceName(const std::string& FileName) {
  std::filesystem::path P(FileName);
  // A source named "X.VIS" stays as it is: "X.vis" would be another file.
  if (LowerAscii(P.extension().string()) == ".vis") return FileName;
  P.replace_extension(".vis");
  return P.string();
}

bool SameScriptName(const std::string& A, const std::string& B) {
  // File names are case-sensitive here: Demo.vis and demo.vis are two
  // scripts, and the editor's text of one must not run for the other.
  return A == B;
}

std::string MissingScriptText(const std::string& FileName) {
  return "Skriptdatei " + FileName + " ist nicht vorhanden!";
}

std::string RunScriptQuestionText(const std::string& FileName) {
  return "Script " + FileName + " ausführen?";
}

bool IsConfirmSwitch(const std::string& Arg) {
  return CompareTextNoCase(Arg, kConfirmSwitch) == 0;
}

bool IsScriptFileName(const std::string& FileName) {
  const std::string Ext = LowerAscii(std::filesystem::path(FileName).extension().string());
  return Ext == ".vis" || Ext == ".vsc";
}

std::string LocalDebuggerProgram(const std::string& ProgramFolder) {
  std::error_code Error;
  const std::filesystem::path P = std::filesystem::path(ProgramFolder) / "brannix";
  if (!std::filesystem::is_regular_file(P, Error) || access(P.c_str(), X_OK) != 0) return {};
  return P.string();
}

bool StartDebuggerProgram(const std::string& Program) {
  if (Program.empty()) return false;
  // Detached: the debugger outlives the run and is nobody's child to wait for.
  return QProcess::startDetached(QString::fromStdString(Program), {});
}

}  // namespace vindral

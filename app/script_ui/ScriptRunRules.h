#pragma once
// The rules of a script run that need no window: which file runs, whether
// the editor already holds it, the texts of the boxes, and how the local
// debugger program is found and started.

#include <string>
#include <vector>

namespace vindral {

// FileName with its extension replaced by ".vis" (added when it has none):
// an enciphered "x.vsc" runs its source "x.vis". A name ending in ".vis" in
// any case is kept as it is.
std::string ScriptSourceName(const std::string& FileName);
// The editor holds FileName already (names compared as the file system
// does, case-sensitively).
bool SameScriptName(const std::string& A, const std::string& B);
// "Skriptdatei " + FileName + " ist nicht vorhanden!"
std::string MissingScriptText(const std::string& FileName);
// "Script " + FileName + " ausführen?": the question before a script that
// arrived by a drop or through the file association runs.
std::string RunScriptQuestionText(const std::string& FileName);
// "/CONFIRM": the switch the file association puts before a script it
// hands over, so that such a script runs only after the question.
inline constexpr const char* kConfirmSwitch = "/CONFIRM";
bool IsConfirmSwitch(const std::string& Arg);
// True for a file name ending in ".vis" or ".vsc" (any case).
bool IsScriptFileName(const std::string& FileName);

// The debugger program of ProgramFolder; empty when it is not there.
std::string LocalDebuggerProgram(const std::string& ProgramFolder);
// Starts Program without arguments, with the environment and the current
// folder of this process, as a process of its own. False when it could not.
bool StartDebuggerProgram(const std::string& Program);

}  // namespace vindral

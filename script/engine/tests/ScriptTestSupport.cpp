/*
 * Turns a script text into plain strings that a test can compare. RunScript compiles it, returns
 * early on compiler messages, and otherwise begins, runs and ends the program; CompileMessages
 * stops after compiling. A component made here lives for one call, so tests that need settings or
 * host units pass their own.
 */
#include "ScriptTestSupport.h"
#include "script/engine/vsCompileProgram.h"

namespace vindral::testing {

ScriptRun RunScript(const std::string& AText, TvsScriptComponent* AScript, int ATimeout) {
  std::unique_ptr<TvsScriptComponent> Own;
  if (!AScript) {
    Own = std::make_unique<TvsScriptComponent>();
    AScript = Own.get();
  }
  ScriptRun ARun;
  std::unique_ptr<TProgram> AProg = CompileProgram(*AScript, AText);
  ARun.Compiled = AProg->Msgs->GetMsgCount() == 0;
  if (!ARun.Compiled) {
    ARun.Messages = AProg->Msgs->AsInfo();
    return ARun;
  }
  AProg->BeginProgram();
  // Beginning can fail, for instance when the globals exceed the data limit. The run is then
  // skipped, and the message is still collected below.
  if (AProg->GetProgramState() == psInitialized) AProg->RunProgram(ATimeout);
  ARun.Output = AProg->GetResult() ? AProg->GetResult()->GetText() : "";
  AProg->EndProgram();
  ARun.Messages = AProg->Msgs->AsInfo();
  // The output of the whole run, after EndProgram ran destructors.
  if (AProg->GetResult()) ARun.Output = AProg->GetResult()->GetText();
  return ARun;
}

std::string CompileMessages(const std::string& AText, TvsScriptComponent* AScript) {
  std::unique_ptr<TvsScriptComponent> Own;
  if (!AScript) {
    Own = std::make_unique<TvsScriptComponent>();
    AScript = Own.get();
  }
  return CompileProgram(*AScript, AText)->Msgs->AsInfo();
}

MarkedText Unmark(const std::string& AText) {
  MarkedText M;
  int ALine = 1, ACol = 1;
  for (char C : AText) {
    if (C == '^' && M.Line < 0) {
      M.Line = ALine;
      M.Col = ACol;
      continue;
    }
    M.Text += C;
    if (C == '\n') {
      ++ALine;
      ACol = 1;
    } else {
      ++ACol;
    }
  }
  return M;
}

}  // namespace vindral::testing

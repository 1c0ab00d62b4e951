#include "ScriptTestSupport.h"

namespace vindral::testing {

ScriptRun RunScript(const std::string& text, TvsScriptComponent* script, int timeout) {
  std::unique_ptr<TvsScriptComponent> own;
  if (!script) {
    own = std::make_unique<TvsScriptComponent>();
    script = own.get();
  }
  ScriptRun run;
  std::unique_ptr<TProgram> prog = script->Compile(text);
  run.Compiled = prog->Msgs->GetMsgCount() == 0;
  if (!run.Compiled) {
    run.Messages = prog->Msgs->AsInfo();
    return run;
  }
  prog->BeginProgram();
  if (prog->GetProgramState() == psInitialized) prog->RunProgram(timeout);
  run.Output = prog->GetResult() ? prog->GetResult()->GetText() : "";
  prog->EndProgram();
  run.Messages = prog->Msgs->AsInfo();
  // The output of the whole run, after EndProgram ran destructors.
  if (prog->GetResult()) run.Output = prog->GetResult()->GetText();
  return run;
}

std::string CompileMessages(const std::string& text, TvsScriptComponent* script) {
  std::unique_ptr<TvsScriptComponent> own;
  if (!script) {
    own = std::make_unique<TvsScriptComponent>();
    script = own.get();
  }
  return script->Compile(text)->Msgs->AsInfo();
}

MarkedText Unmark(const std::string& text) {
  MarkedText m;
  int line = 1, col = 1;
  for (char c : text) {
    if (c == '^' && m.Line < 0) {
      m.Line = line;
      m.Col = col;
      continue;
    }
    m.Text += c;
    if (c == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return m;
}

}  // namespace vindral::testing

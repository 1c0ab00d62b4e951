#pragma once
// Helpers for the engine's tests: compile and run script texts and collect
// what they print and which messages they leave.

#include <memory>
#include <string>

#include "script/engine/vsComp.h"
#include "script/engine/vsCompiler.h"
#include "script/engine/vsFunctions.h"

namespace vindral::testing {

struct ScriptRun {
  bool Compiled = false;  // no compiler message
  std::string Output;     // what Print and PrintLn wrote
  std::string Messages;   // every message's display text, one per line
};

// Compiles Text with Script (a fresh script component when none is given)
// and, when it compiled, runs the main block.
ScriptRun RunScript(const std::string& AText, TvsScriptComponent* AScript = nullptr, int ATimeout = 0);

// The compiler's messages for Text, one display text per line.
std::string CompileMessages(const std::string& AText, TvsScriptComponent* AScript = nullptr);

// Text with the marker "^" removed, and the line and column where it was.
struct MarkedText {
  std::string Text;
  int Line = -1;
  int Col = -1;
};
MarkedText Unmark(const std::string& AText);

}  // namespace vindral::testing

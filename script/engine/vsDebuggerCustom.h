#pragma once
// The engine's debugger hook implemented once for all debuggers: one debug
// session per running main program, the decision at every statement whether
// to stop (breakpoints, stepping, run to cursor, run to return), the script's
// call stack, and the evaluation of watch expressions against the stopped
// program. What happens at a stop is the subclass's.

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "script/engine/vsErrors.h"
#include "script/engine/vsExprsProgram.h"

namespace vindral {

class TExprBase;

// Execution modes, numbered as on the wire.
enum TExecMode : int { emRun = 0, emStepInto = 1, emStepOver = 2, emRunCursor = 3, emRunReturn = 4 };

// The words that name the execution modes on the wire.
const char* ExecModeWord(int AMode);
// The mode a wire word names, or -1.
int ExecModeFromWord(const std::string& AWord);

// The class name of an expression node ("TFuncExpr", "TAssignExpr", ...).
std::string ExprClassName(const TExprBase* AExpr);
// The unqualified name of a class of ours.
std::string DemangledClassName(const std::type_info& AType);

struct TDataValue {
  enum : int { dkStaticArray = 0, dkRecord = 1, dkObject = 2, dkInteger = 3, dkFloat = 4, dkString = 5, dkBoolean = 6 };
  std::string Text;
  int Kind = -1;
};

struct TDebugBreakpoint {
  TSourceFile* SourceFile = nullptr;
  int Line = 0;
};

class TvsDebugSession {
 public:
  explicit TvsDebugSession(TProgram* AProgram) : Program(AProgram) {}

  // Removes an equal entry (the last one takes its place) or appends one.
  // False when the list is full and nothing changed.
  bool ToggleBreakpoint(TSourceFile* ASourceFile, int ALine);
  bool HasBreakpoint(const TSourceFile* ASourceFile, int ALine) const;
  // The class names of the active calls, outermost first, each followed by ";".
  std::string CallStackText() const;
  // The watch expression's value as text (Windows-1252), or the error text.
  std::string Evaluate(const std::string& AExprText);

  // A bound on the breakpoint list, far beyond what a user sets by hand.
  static constexpr size_t kMaxBreakpoints = 65536;

  std::vector<TExpr*> CallStack;  // not owned; innermost last
  std::vector<TDebugBreakpoint> Breakpoints;
  TProgram* Program;
  TExpr* CurrentExpr = nullptr;
  TSourceFile* RunToFile = nullptr;
  int RunToLine = 0;
  int ExecMode = emStepInto;
  int ReturnDepth = 0;
  TScriptPos StepOverPos;
  int StepOverDepth = 0;
};

class TvsDebuggerCustom : public IDebugger {
 public:
  ~TvsDebuggerCustom() override;

  // IDebugger
  void StartDebug(TProgram* MainProg) override;
  void DoDebug(TProgram* AProg, TExpr* AExpr) override;
  void StopDebug(TProgram* MainProg) override;
  void EnterFunc(TProgram* AProg, TExpr* AExpr) override;
  void LeaveFunc(TProgram* AProg, TExpr* AExpr) override;

  bool StepExpEval() const { return FStepExpEval; }
  void SetStepExpEval(bool Value) { FStepExpEval = Value; }
  int SessionCount() const { return int(FSessions.size()); }
  // The session of AProg's main program; a program without one is a fault
  // of the caller.
  TvsDebugSession* SessionOf(TProgram* AProg) const;

 protected:
  virtual void StartDebug(TvsDebugSession* Session) = 0;
  virtual void DoDebug(TvsDebugSession* Session) = 0;
  virtual void StopDebug(TvsDebugSession* Session) = 0;

 private:
  std::vector<std::unique_ptr<TvsDebugSession>> FSessions;
  bool FStepExpEval = false;
  TScriptPos FLastPos;
  TScriptPos FLineEntryPos;
};

}  // namespace vindral

#pragma once
// The body of one script routine: a program of its own that shares its root
// program's stack, messages and objects.

#include <memory>

#include "script/engine/vsExprs.h"
#include "script/engine/vsExprsProgram.h"

namespace vindral {

// The body of one script routine.
class TProcedure : public TProgram, public IExecutable {
 public:
  TProcedure(TProgram* AParent, int ALevel);
  ~TProcedure() override;

  int GetNewObjectId() override { return Root->GetNewObjectId(); }
  TvsResult* GetResult() override { return Root->GetResult(); }
  int GetUserTag() override { return Root->GetUserTag(); }
  void SetResult(std::unique_ptr<TvsResult> AResult) override { Root->SetResult(std::move(AResult)); }
  void SetUserTag(int Tag) override { Root->SetUserTag(Tag); }
  void Stop() override { Root->Stop(); }

  void AssignFuncSym(TFuncSymbol* AFuncSym);
  // Runs the body in the frame the caller has opened; the result tells how
  // the body was left (normally, by exit, break or continue).
  TFlow ExecuteBody() {
    const int Locals = FLocals;
    if (Locals) Stack->Push(Locals);
    TFlow Flow = TFlow::Normal;
    try {
      if (FHasInit) RunInit();
      Flow = RunBody();
    } catch (...) {
      Stack->Pop(Locals);
      throw;
    }
    if (Locals) Stack->Pop(Locals);
    return Flow;
  }

  // IExecutable
  void Initialize() override;
  TExpr* Optimize(TFuncExpr* FuncExpr) override { return IExecutable::Optimize(FuncExpr); }
  void Call(TProgram* ACaller, TFuncSymbol* AFuncSym) override;

  TFuncSymbol* Func = nullptr;

  // The body's only statement when the body needs no frame of its own (no
  // locals, nothing to initialize): callers run it directly.
  TExpr* DirectBody() const { return FDirectBody; }
  // Runs the direct body (DirectBody must be set).
  TFlow RunDirectBody() const { return FDirectExec ? FDirectExec(FDirectBody) : FDirectBody->Execute(); }

 private:
  void RunInit();
  TFlow RunBody() {
    if (FBodyStatement) return BodyStatementExecute();
    return RunBlock();
  }
  TFlow BodyStatementExecute();
  TFlow RunBlock();
  int FLocals = 0;
  std::unique_ptr<TSymbolTable> FProcTable;
  bool FHasInit = true;
  TExpr* FBodyStatement = nullptr;  // the body's only statement, run directly
  TExpr* FDirectBody = nullptr;
  TFlow (*FDirectExec)(TExpr*) = nullptr;  // its specialised form, if any
};

}  // namespace vindral

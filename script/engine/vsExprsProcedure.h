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
  TProcedure(TProgram* parent, int level);
  ~TProcedure() override;

  int GetNewObjectId() override { return Root->GetNewObjectId(); }
  TvsResult* GetResult() override { return Root->GetResult(); }
  int GetUserTag() override { return Root->GetUserTag(); }
  void SetResult(std::unique_ptr<TvsResult> result) override { Root->SetResult(std::move(result)); }
  void SetUserTag(int tag) override { Root->SetUserTag(tag); }
  void Stop() override { Root->Stop(); }

  void AssignFuncSym(TFuncSymbol* funcSym);
  // Runs the body in the frame the caller has opened; the result tells how
  // the body was left (normally, by exit, break or continue).
  TFlow ExecuteBody() {
    const int locals = locals_;
    if (locals) Stack->Push(locals);
    TFlow flow = TFlow::Normal;
    try {
      if (hasInit_) RunInit();
      flow = RunBody();
    } catch (...) {
      Stack->Pop(locals);
      throw;
    }
    if (locals) Stack->Pop(locals);
    return flow;
  }

  // IExecutable
  void Initialize() override;
  TExpr* Optimize(TFuncExpr* funcExpr) override { return IExecutable::Optimize(funcExpr); }
  void Call(TProgram* caller, TFuncSymbol* funcSym) override;

  TFuncSymbol* Func = nullptr;

  // The body's only statement when the body needs no frame of its own (no
  // locals, nothing to initialize): callers run it directly.
  TExpr* DirectBody() const { return directBody_; }

 private:
  void RunInit();
  TFlow RunBody() {
    if (bodyStatement_) return BodyStatementExecute();
    return RunBlock();
  }
  TFlow BodyStatementExecute();
  TFlow RunBlock();
  int locals_ = 0;
  std::unique_ptr<TSymbolTable> procTable_;
  bool hasInit_ = true;
  TExpr* bodyStatement_ = nullptr;  // the body's only statement, run directly
  TExpr* directBody_ = nullptr;
};

}  // namespace vindral

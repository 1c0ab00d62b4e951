#pragma once
// The control-flow statements: if, case, for, while, repeat, break, exit and
// continue. Each runs the statement hook so that stop requests and the
// debugger act statement by statement.

#include "script/engine/vsExprs.h"
#include "script/engine/vsExprsProgram.h"

namespace vindral {

class TIfExpr : public TExpr {
 public:
  TIfExpr(TProgram* prog, const TScriptPos& pos, TExpr* condExpr, TExpr* thenExpr, TExpr* elseExpr)
      : TExpr(prog, pos), CondExpr(condExpr), ElseExpr(elseExpr), ThenExpr(thenExpr) {}
  void TypeCheck() override;
  void Eval(Variant&) override { Execute(); }
  TFlow Execute() override;
  void Initialize() override;
  TExpr* Optimize() override;
  TExpr* CondExpr;
  TExpr* ElseExpr;
  TExpr* ThenExpr;
};

class TCaseCondition {
 public:
  TCaseCondition(TExpr* valueExpr, TExpr* trueExpr, bool ownsTrueExpr)
      : OwnsTrueExpr(ownsTrueExpr), TrueExpr(trueExpr), ValueExpr(valueExpr) {}
  virtual ~TCaseCondition() = default;
  virtual void Initialize();
  // Runs the label's statement when the value matches; Flow tells how.
  virtual bool IsTrue(const Variant& value, TFlow& flow) = 0;
  virtual void Optimize();
  virtual void TypeCheck(TSymbol* typ) = 0;
  bool OwnsTrueExpr;
  TExpr* TrueExpr;
  TExpr* ValueExpr;
};

class TCompareCaseCondition : public TCaseCondition {
 public:
  TCompareCaseCondition(TExpr* valueExpr, TExpr* compareExpr) : TCaseCondition(valueExpr, nullptr, false), CompareExpr(compareExpr) {}
  void Initialize() override;
  bool IsTrue(const Variant& value, TFlow& flow) override;
  void Optimize() override;
  void TypeCheck(TSymbol* typ) override;
  TExpr* CompareExpr;
};

class TRangeCaseCondition : public TCaseCondition {
 public:
  TRangeCaseCondition(TExpr* valueExpr, TExpr* fromExpr, TExpr* toExpr)
      : TCaseCondition(valueExpr, nullptr, false), FromExpr(fromExpr), ToExpr(toExpr) {}
  void Initialize() override;
  bool IsTrue(const Variant& value, TFlow& flow) override;
  void Optimize() override;
  void TypeCheck(TSymbol* typ) override;
  TExpr* FromExpr;
  TExpr* ToExpr;
};

class TCaseExpr : public TExpr {
 public:
  TCaseExpr(TProgram* prog, const TScriptPos& pos, TExpr* valueExpr) : TExpr(prog, pos), ValueExpr(valueExpr) {}
  void Eval(Variant&) override { Execute(); }
  TFlow Execute() override;
  void Initialize() override;
  TExpr* Optimize() override;
  void AddCondition(std::unique_ptr<TCaseCondition> condition) { CaseConditions.push_back(std::move(condition)); }
  std::vector<std::unique_ptr<TCaseCondition>> CaseConditions;
  TExpr* ElseExpr = nullptr;
  TExpr* ValueExpr;
};

class TForExpr : public TExpr {
 public:
  TForExpr(TProgram* prog, const TScriptPos& pos) : TExpr(prog, pos) {}
  void TypeCheck() override;
  void Eval(Variant&) override { Execute(); }
  TFlow Execute() override;
  void Initialize() override;
  TExpr* Optimize() override;
  TExpr* DoExpr = nullptr;
  TExpr* FromExpr = nullptr;
  TExpr* ToExpr = nullptr;
  TDataExpr* VarExpr = nullptr;
  bool IsUpward = true;

 private:
  bool intVar_ = false;
};

class TLoopExpr : public TExpr {
 public:
  TLoopExpr(TProgram* prog, const TScriptPos& pos) : TExpr(prog, pos) {}
  void TypeCheck() override;
  void Initialize() override;
  TExpr* Optimize() override;
  void Eval(Variant&) override { Execute(); }
  TExpr* CondExpr = nullptr;
  TExpr* LoopExpr = nullptr;
};

class TWhileExpr : public TLoopExpr {
 public:
  using TLoopExpr::TLoopExpr;
  TFlow Execute() override;
};

class TRepeatExpr : public TLoopExpr {
 public:
  using TLoopExpr::TLoopExpr;
  TFlow Execute() override;
};

class TBreakExpr : public TExpr {
 public:
  using TExpr::TExpr;
  void Eval(Variant&) override { Execute(); }
  TFlow Execute() override {
    Prog->DoStep(this);
    return TFlow::Break;
  }
};

class TExitExpr : public TExpr {
 public:
  using TExpr::TExpr;
  void Eval(Variant&) override { Execute(); }
  TFlow Execute() override {
    Prog->DoStep(this);
    return TFlow::Exit;
  }
};

class TContinueExpr : public TExpr {
 public:
  using TExpr::TExpr;
  void Eval(Variant&) override { Execute(); }
  TFlow Execute() override {
    Prog->DoStep(this);
    return TFlow::Continue;
  }
};

}  // namespace vindral

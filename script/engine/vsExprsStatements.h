/*
 * Declares the statement nodes, whose Execute returns a TFlow that the enclosing statements act
 * on. Eval merely runs Execute, drops the flow and leaves its Variant untouched. Child nodes are
 * plain pointers that no class here deletes, whereas a case owns its labels. The children have to
 * be in place before TypeCheck, Optimize, Initialize and Execute, which follow them without a null
 * test except for the optional statements.
 */
#pragma once
// The control-flow statements: if, case, for, while, repeat, break, exit and
// continue. Each runs the statement hook so that stop requests and the
// debugger act statement by statement.

#include <array>
#include <utility>

#include "script/engine/vsExprs.h"
#include "script/engine/vsExprsProgram.h"

namespace vindral {

class TIfExpr : public TExpr {
 public:
  TIfExpr(TProgram* AProg, const TScriptPos& APos, TExpr* ACondExpr, TExpr* AThenExpr, TExpr* AElseExpr)
      : TExpr(AProg, APos), CondExpr(ACondExpr), ElseExpr(AElseExpr), ThenExpr(AThenExpr) {}
  void TypeCheck() override;
  void Eval(Variant&) override { Execute(); }
  TFlow Execute() override;
  void Initialize() override;
  TExpr* Optimize() override;
  TExpr* CondExpr;
  // ElseExpr and ThenExpr may be null for an empty branch; CondExpr may not.
  TExpr* ElseExpr;
  TExpr* ThenExpr;

 private:
  // A condition with a specialised Boolean function.
  static TFlow ExecuteBoolFn(TExpr* E);
  // An Integer comparison as the condition, its operands read in place.
  template <uint8_t ARelOp, uint8_t L, uint8_t R>
  static TFlow ExecuteIntCompare(TExpr* E);
  // Takes each index apart again: 58 gives operator 58 / 25 = 2, left kind 58 % 25 / 5 = 1 and
  // right kind 58 % 5 = 3. TIfExpr::Initialize composes it the same way, so the two must change
  // together.
  template <size_t... I>
  static constexpr std::array<TFlow (*)(TExpr*), sizeof...(I)> IntCompares(std::index_sequence<I...>) {
    constexpr size_t N = 5 * 5;
    return {&ExecuteIntCompare<uint8_t(I / N), uint8_t(I % N / 5), uint8_t(I % 5)>...};
  }
};

// One label of a case. Several labels may point to the same statement; the one with OwnsTrueExpr
// set passes Initialize and Optimize on to it.
class TCaseCondition {
 public:
  TCaseCondition(TExpr* AValueExpr, TExpr* ATrueExpr, bool AOwnsTrueExpr)
      : OwnsTrueExpr(AOwnsTrueExpr), TrueExpr(ATrueExpr), ValueExpr(AValueExpr) {}
  virtual ~TCaseCondition() = default;
  virtual void Initialize();
  // Runs the label's statement when the value matches; Flow tells how.
  virtual bool IsTrue(const Variant& AValue, TFlow& Flow) = 0;
  virtual void Optimize();
  virtual void TypeCheck(TSymbol* ATyp) = 0;
  bool OwnsTrueExpr;
  TExpr* TrueExpr;
  TExpr* ValueExpr;
};

class TCompareCaseCondition : public TCaseCondition {
 public:
  // Starts without a statement; until TrueExpr is set, a match runs nothing.
  TCompareCaseCondition(TExpr* AValueExpr, TExpr* ACompareExpr)
      : TCaseCondition(AValueExpr, nullptr, false), CompareExpr(ACompareExpr) {}
  void Initialize() override;
  bool IsTrue(const Variant& AValue, TFlow& Flow) override;
  void Optimize() override;
  void TypeCheck(TSymbol* ATyp) override;
  TExpr* CompareExpr;
};

class TRangeCaseCondition : public TCaseCondition {
 public:
  TRangeCaseCondition(TExpr* AValueExpr, TExpr* AFromExpr, TExpr* AToExpr)
      : TCaseCondition(AValueExpr, nullptr, false), FromExpr(AFromExpr), ToExpr(AToExpr) {}
  void Initialize() override;
  bool IsTrue(const Variant& AValue, TFlow& Flow) override;
  void Optimize() override;
  void TypeCheck(TSymbol* ATyp) override;
  TExpr* FromExpr;
  TExpr* ToExpr;
};

class TCaseExpr : public TExpr {
 public:
  TCaseExpr(TProgram* AProg, const TScriptPos& APos, TExpr* AValueExpr) : TExpr(AProg, APos), ValueExpr(AValueExpr) {}
  void Eval(Variant&) override { Execute(); }
  TFlow Execute() override;
  void Initialize() override;
  TExpr* Optimize() override;
  void AddCondition(std::unique_ptr<TCaseCondition> Condition) { CaseConditions.push_back(std::move(Condition)); }
  // The order of the AddCondition calls is the order of the tests, so it decides which of two
  // overlapping labels wins.
  std::vector<std::unique_ptr<TCaseCondition>> CaseConditions;
  // Runs when no label matches; null does nothing.
  TExpr* ElseExpr = nullptr;
  TExpr* ValueExpr;
};

class TForExpr : public TExpr {
 public:
  TForExpr(TProgram* AProg, const TScriptPos& APos) : TExpr(AProg, APos) {}
  void TypeCheck() override;
  void Eval(Variant&) override { Execute(); }
  TFlow Execute() override;
  void Initialize() override;
  TExpr* Optimize() override;
  // May stay null for an empty body, unlike the other three expressions.
  TExpr* DoExpr = nullptr;
  TExpr* FromExpr = nullptr;
  TExpr* ToExpr = nullptr;
  TDataExpr* VarExpr = nullptr;
  bool IsUpward = true;

 private:
  // Set by Initialize; while false, Execute assigns through AssignValue.
  bool FIntVar = false;
};

// Holds what while and repeat share. A true CondExpr keeps a while going but ends a repeat.
class TLoopExpr : public TExpr {
 public:
  TLoopExpr(TProgram* AProg, const TScriptPos& APos) : TExpr(AProg, APos) {}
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

// If and case pass the Break up unchanged, so it ends the innermost loop around it.
class TBreakExpr : public TExpr {
 public:
  using TExpr::TExpr;
  void Eval(Variant&) override { Execute(); }
  TFlow Execute() override {
    Prog->DoStep(this);
    return TFlow::Break;
  }
};

// Loops return Exit to their caller, so it leaves nested loops all at once.
class TExitExpr : public TExpr {
 public:
  using TExpr::TExpr;
  void Eval(Variant&) override { Execute(); }
  TFlow Execute() override {
    Prog->DoStep(this);
    return TFlow::Exit;
  }
};

// Loops go on after Continue as after Normal: a for still steps its counter and a repeat still
// tests its condition.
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

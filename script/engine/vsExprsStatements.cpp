/*
 * Type-checks, prepares and runs the branching and looping statements of a script's expression
 * tree. Each statement reports how it ended as a TFlow: if and case pass on the flow of the
 * statement they ran, while loops absorb Break and Continue and hand Exit to their caller.
 * Optimize may replace child nodes, and Initialize picks fast paths from the children it finds, so
 * a condition swapped after Initialize would no longer fit the function chosen for it. A null
 * child statement counts as one that does nothing.
 */
#include "script/engine/vsExprsStatements.h"

#include <typeinfo>

#include "script/engine/vsExprsOperators.h"

namespace vindral {

namespace {
TFlow Run(TExpr* E) {
  return E ? RunStatement(E) : TFlow::Normal;
}
// Run for a branch of an if (Which: 0 then, 1 else): each branch keeps a
// jump of its own to its statement, so that the processor learns the one
// statement behind each jump instead of guessing it from a selected pointer.
template <int Which>
[[gnu::always_inline]] inline TFlow RunBranch(TExpr* E) {
  if (!E) return TFlow::Normal;
  const TFlow Flow = RunStatement(E);
  // Different for each branch, so the compiler does not merge their calls.
  asm volatile("" : : "i"(Which));
  return Flow;
}
void Init(TExpr* E) {
  if (E) E->Initialize();
}
// The result may be another node than E, so callers have to store it back.
TExpr* Opt(TExpr* E) {
  return E ? E->Optimize() : nullptr;
}
}  // namespace

// ---- if ----

void TIfExpr::TypeCheck() {
  if (!IsBooleanType(CondExpr->Typ)) Prog->Msgs->AddSyntaxErrorAndStop(CondExpr->Pos, "Boolean expected");
}

TFlow TIfExpr::Execute() {
  Prog->DoStep(this);
  if (EvalBool(CondExpr)) return Run(ThenExpr);
  return Run(ElseExpr);
}

void TIfExpr::Initialize() {
  CondExpr->Initialize();
  Init(ThenExpr);
  Init(ElseExpr);
  // Cleared first, so that no choice from an earlier call survives when neither case below
  // applies.
  FastExec = nullptr;
  // The fast functions bypass the virtual Execute, so a derived class with an Execute of its own
  // must not get one.
  if (typeid(*this) != typeid(TIfExpr)) return;
  auto* ARel = dynamic_cast<TRelOpExpr*>(CondExpr);
  // The exact type is required: a class derived from TRelOpExpr passes the cast but could compare
  // in another way.
  if (ARel && typeid(*ARel) == typeid(TRelOpExpr) && ARel->FastKind == fkBoolFn && ARel->IsIntegerCompare()) {
    // One function for each operator and pair of operand kinds, 6 * 5 * 5 = 150 in all, laid out
    // at compile time.
    static constexpr auto kFns = IntCompares(std::make_index_sequence<6 * kOperandKinds * kOperandKinds>());
    // With RelOp 2, left kind 1 and right kind 3 the index is 2 * 25 + 1 * 5 + 3 = 58. RelOp must
    // stay below 6 and each kind below 5.
    FastExec = kFns[ARel->RelOp * kOperandKinds * kOperandKinds + OperandKindOf(ARel->Left) * kOperandKinds +
                    OperandKindOf(ARel->Right)];
  } else if (CondExpr->FastKind == fkBoolFn) {
    FastExec = &ExecuteBoolFn;
  }
}

// IntCompares has the count as a literal 5, so a new operand kind must be added there too, or the
// index from Initialize would pick the wrong function.
static_assert(kOperandKinds == 5, "the table of TIfExpr::IntCompares counts five operand kinds");

// The operator and operand kinds were settled in Initialize and are constants here; the unchecked
// casts rely on the type tests made there.
template <uint8_t ARelOp, uint8_t L, uint8_t R>
TFlow TIfExpr::ExecuteIntCompare(TExpr* E) {
  auto* const AIf = static_cast<TIfExpr*>(E);
  AIf->StepRoot->StepOn(AIf->Prog, AIf);
  auto* const C = static_cast<TRelOpExpr*>(AIf->CondExpr);
  // Read in a statement of its own, so that the left operand is evaluated before the right one.
  const int32_t A = IntOperand<L>(C, C->Left, C->FastA);
  if (RelateInt<ARelOp>(A, IntOperand<R>(C, C->Right, C->FastB))) return RunBranch<0>(AIf->ThenExpr);
  return RunBranch<1>(AIf->ElseExpr);
}

TFlow TIfExpr::ExecuteBoolFn(TExpr* E) {
  auto* const AIf = static_cast<TIfExpr*>(E);
  AIf->StepRoot->StepOn(AIf->Prog, AIf);
  TExpr* const ACond = AIf->CondExpr;
  if (ACond->FastBoolFn(ACond)) return RunBranch<0>(AIf->ThenExpr);
  return RunBranch<1>(AIf->ElseExpr);
}

// The children may be replaced, but the if itself stays, even when its condition has become a
// constant.
TExpr* TIfExpr::Optimize() {
  CondExpr = CondExpr->Optimize();
  ThenExpr = Opt(ThenExpr);
  ElseExpr = Opt(ElseExpr);
  return this;
}

// ---- case ----

void TCaseCondition::Initialize() {
  // Labels that merely share the statement skip it, so that it is not initialized again for each
  // of them.
  if (OwnsTrueExpr) Init(TrueExpr);
}

// A label that does not own its statement keeps the old pointer here; TCaseExpr::Optimize gives it
// the new one.
void TCaseCondition::Optimize() {
  if (OwnsTrueExpr) TrueExpr = Opt(TrueExpr);
}

void TCompareCaseCondition::Initialize() {
  TCaseCondition::Initialize();
  CompareExpr->Initialize();
}

void TCompareCaseCondition::Optimize() {
  TCaseCondition::Optimize();
  CompareExpr = CompareExpr->Optimize();
}

// The label is evaluated anew at each test, so it need not be a constant. Flow is written only on
// a match.
bool TCompareCaseCondition::IsTrue(const Variant& AValue, TFlow& Flow) {
  Variant Label;
  EvalValue(CompareExpr, Label);
  if (!VarEquals(AValue, Label)) return false;
  Flow = Run(TrueExpr);
  return true;
}

void TCompareCaseCondition::TypeCheck(TSymbol* ATyp) {
  TProgram* AProg = CompareExpr->Prog;
  // The wrap replaces CompareExpr, so the compatibility test below already sees the type of the
  // new node.
  if (ATyp == AProg->TypFloat && CompareExpr->Typ == AProg->TypInteger)
    CompareExpr = WrapIntegerAsFloat(AProg, CompareExpr);
  if (!ATyp || !CompareExpr->Typ || !ATyp->IsCompatible(CompareExpr->Typ))
    AProg->Msgs->AddSyntaxError(CompareExpr->Pos,
                                Format("Incompatible types: \"%s\" and \"%s\"", TypeCaption(ATyp).c_str(),
                                       TypeCaption(CompareExpr->Typ).c_str()));
}

void TRangeCaseCondition::Initialize() {
  TCaseCondition::Initialize();
  FromExpr->Initialize();
  ToExpr->Initialize();
}

void TRangeCaseCondition::Optimize() {
  TCaseCondition::Optimize();
  FromExpr = FromExpr->Optimize();
  ToExpr = ToExpr->Optimize();
}

// Both ends belong to the range, and the upper one is evaluated only if the lower one passes: for
// 3..7 the value 2 returns before ToExpr runs, 7 matches and 8 fails the second test.
bool TRangeCaseCondition::IsTrue(const Variant& AValue, TFlow& Flow) {
  Variant From;
  EvalValue(FromExpr, From);
  if (VarCompare(AValue, From) < 0) return false;
  Variant To;
  EvalValue(ToExpr, To);
  if (VarCompare(AValue, To) > 0) return false;
  Flow = Run(TrueExpr);
  return true;
}

void TRangeCaseCondition::TypeCheck(TSymbol* ATyp) {
  TProgram* AProg = FromExpr->Prog;
  if (ATyp == AProg->TypFloat) {
    FromExpr = WrapIntegerAsFloat(AProg, FromExpr);
    ToExpr = WrapIntegerAsFloat(AProg, ToExpr);
  }
  // The value's type is looked at only when both ends agree, so a bad range gives one message
  // instead of two.
  if (!FromExpr->Typ || !ToExpr->Typ || !FromExpr->Typ->IsCompatible(ToExpr->Typ))
    AProg->Msgs->AddSyntaxError(FromExpr->Pos,
                                Format("Range start and range stop are of incompatible types: %s and %s",
                                       TypeCaption(FromExpr->Typ).c_str(), TypeCaption(ToExpr->Typ).c_str()));
  else if (!ATyp || !ATyp->IsCompatible(FromExpr->Typ))
    AProg->Msgs->AddSyntaxError(FromExpr->Pos, Format("Incompatible types: \"%s\" and \"%s\"",
                                                      TypeCaption(ATyp).c_str(), TypeCaption(FromExpr->Typ).c_str()));
}

// The value is evaluated once and the first matching label ends the search: with 1..5 listed
// before 3, the value 3 runs the branch of 1..5.
TFlow TCaseExpr::Execute() {
  Prog->DoStep(this);
  Variant AValue;
  EvalValue(ValueExpr, AValue);
  for (auto& Condition : CaseConditions) {
    TFlow Flow = TFlow::Normal;
    if (Condition->IsTrue(AValue, Flow)) return Flow;
  }
  return Run(ElseExpr);
}

void TCaseExpr::Initialize() {
  ValueExpr->Initialize();
  for (auto& Condition : CaseConditions) Condition->Initialize();
  Init(ElseExpr);
}

TExpr* TCaseExpr::Optimize() {
  ValueExpr = ValueExpr->Optimize();
  // The labels of one branch share its statement: the first label optimizes
  // it, the others take over what it became.
  TExpr* AShared = nullptr;
  // AShared is the statement before optimizing, Optimized the one after. Sharing labels are
  // recognized by the old pointer, so the owner has to come before them in the list.
  TExpr* Optimized = nullptr;
  for (auto& Condition : CaseConditions) {
    const bool AOwner = Condition->OwnsTrueExpr;
    if (AOwner) AShared = Condition->TrueExpr;
    Condition->Optimize();
    if (AOwner)
      Optimized = Condition->TrueExpr;
    else if (AShared && Condition->TrueExpr == AShared)
      Condition->TrueExpr = Optimized;
  }
  ElseExpr = Opt(ElseExpr);
  return this;
}

// ---- for ----

void TForExpr::TypeCheck() {
  if (!IsIntegerType(FromExpr->Typ)) Prog->Msgs->AddSyntaxErrorAndStop(FromExpr->Pos, "Integer expression expected");
  if (!IsIntegerType(ToExpr->Typ)) Prog->Msgs->AddSyntaxErrorAndStop(ToExpr->Pos, "Integer expression expected");
}

void TForExpr::Initialize() {
  VarExpr->Initialize();
  FromExpr->Initialize();
  ToExpr->Initialize();
  Init(DoExpr);
  // Decides whether Execute may write an Integer straight into the cell or has to go through
  // AssignValue.
  FIntVar = VarExpr->BaseId() == btInteger;
}

TExpr* TForExpr::Optimize() {
  FromExpr = FromExpr->Optimize();
  ToExpr = ToExpr->Optimize();
  DoExpr = Opt(DoExpr);
  return this;
}

// Both bounds are evaluated once, before the first pass. The count is kept apart from the script
// variable, so an assignment in the body does not change the number of passes.
TFlow TForExpr::Execute() {
  const int32_t From = EvalInt(FromExpr);
  const int32_t To = EvalInt(ToExpr);
  const auto AAssign = [this](int64_t ACounter) {
    // The counter runs in 64 bits, so a loop up to the largest Integer ends;
    // the variable then holds the wrapped value To + 1.
    const auto V = int32_t(uint32_t(uint64_t(ACounter)));
    if (!FIntVar)
      VarExpr->AssignValue(Variant(V));
    else if (Variant* ACell = VarExpr->FastTarget())
      ACell->SetInteger(V);
    else
      VarExpr->LocateCell().SetInteger(V);
  };
  const int64_t Step = IsUpward ? 1 : -1;
  // An empty range such as 5 to 4 leaves before the first assignment, so the variable keeps its
  // old value.
  if (IsUpward ? To < From : To > From) return TFlow::Normal;
  if (Variant* ACell = FIntVar ? VarExpr->FastTarget() : nullptr) {
    // A plain Integer variable of this frame or the globals: its cell stays
    // where it is for the whole loop (calls in the body restore the frame).
    TProgram* const AProg = Prog;
    TProgram* const ARoot = StepRoot;
    int64_t ACounter = From;
    const int64_t ALast = To;
    ACell->SetInteger(From);
    if (IsUpward) {
      for (;;) {
        ARoot->StepOn(AProg, this);
        const TFlow Flow = DoExpr ? RunStatement(DoExpr) : TFlow::Normal;
        // Continue needs no test and goes on to the next count. After Break the variable keeps its
        // present value, while a full run leaves it one past ALast.
        if (__builtin_expect(Flow != TFlow::Normal, 0)) {
          if (Flow == TFlow::Break) break;
          if (Flow == TFlow::Exit) return Flow;
        }
        // With ALast = 2147483647 the counter reaches 2147483648 and the cell wraps to
        // -2147483648; the 64-bit test still ends the loop.
        ACell->SetInteger(int32_t(uint32_t(uint64_t(++ACounter))));
        if (ACounter > ALast) break;
      }
    } else {
      for (;;) {
        ARoot->StepOn(AProg, this);
        const TFlow Flow = DoExpr ? RunStatement(DoExpr) : TFlow::Normal;
        if (__builtin_expect(Flow != TFlow::Normal, 0)) {
          if (Flow == TFlow::Break) break;
          if (Flow == TFlow::Exit) return Flow;
        }
        ACell->SetInteger(int32_t(uint32_t(uint64_t(--ACounter))));
        if (ACounter < ALast) break;
      }
    }
    return TFlow::Normal;
  }
  // The same counting for other variables, with the target looked up again at each assignment.
  int64_t ACounter = From;
  AAssign(ACounter);
  while (IsUpward ? ACounter <= To : ACounter >= To) {
    Prog->DoStep(this);
    const TFlow Flow = Run(DoExpr);
    if (Flow == TFlow::Break) break;
    if (Flow == TFlow::Exit) return Flow;
    ACounter += Step;
    AAssign(ACounter);
  }
  return TFlow::Normal;
}

// ---- while, repeat ----

void TLoopExpr::TypeCheck() {
  if (!IsBooleanType(CondExpr->Typ)) Prog->Msgs->AddSyntaxErrorAndStop(CondExpr->Pos, "Boolean expected");
}

void TLoopExpr::Initialize() {
  CondExpr->Initialize();
  Init(LoopExpr);
}

TExpr* TLoopExpr::Optimize() {
  CondExpr = CondExpr->Optimize();
  LoopExpr = Opt(LoopExpr);
  return this;
}

// The condition comes before the hook, so a loop that is false from the start reports no step.
TFlow TWhileExpr::Execute() {
  while (EvalBool(CondExpr)) {
    Prog->DoStep(this);
    const TFlow Flow = Run(LoopExpr);
    if (Flow == TFlow::Break) break;
    if (Flow == TFlow::Exit) return Flow;
  }
  return TFlow::Normal;
}

// The body runs at least once, and Continue goes on to the condition, which ends the loop when
// true.
TFlow TRepeatExpr::Execute() {
  do {
    Prog->DoStep(this);
    const TFlow Flow = Run(LoopExpr);
    if (Flow == TFlow::Break) break;
    if (Flow == TFlow::Exit) return Flow;
  } while (!EvalBool(CondExpr));
  return TFlow::Normal;
}

}  // namespace vindral

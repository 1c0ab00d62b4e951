#include "script/engine/vsExprsStatements.h"

#include "script/engine/vsExprsOperators.h"

namespace vindral {

namespace {
TFlow Run(TExpr* e) { return e ? e->Execute() : TFlow::Normal; }
void Init(TExpr* e) {
  if (e) e->Initialize();
}
TExpr* Opt(TExpr* e) { return e ? e->Optimize() : nullptr; }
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
}

TExpr* TIfExpr::Optimize() {
  CondExpr = CondExpr->Optimize();
  ThenExpr = Opt(ThenExpr);
  ElseExpr = Opt(ElseExpr);
  return this;
}

// ---- case ----

void TCaseCondition::Initialize() {
  if (OwnsTrueExpr) Init(TrueExpr);
}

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

bool TCompareCaseCondition::IsTrue(const Variant& value, TFlow& flow) {
  Variant label;
  EvalValue(CompareExpr, label);
  if (!VarEquals(value, label)) return false;
  flow = Run(TrueExpr);
  return true;
}

void TCompareCaseCondition::TypeCheck(TSymbol* typ) {
  TProgram* prog = CompareExpr->Prog;
  if (typ == prog->TypFloat && CompareExpr->Typ == prog->TypInteger)
    CompareExpr = WrapIntegerAsFloat(prog, CompareExpr);
  if (!typ || !CompareExpr->Typ || !typ->IsCompatible(CompareExpr->Typ))
    prog->Msgs->AddSyntaxError(CompareExpr->Pos, Format("Incompatible types: \"%s\" and \"%s\"", TypeCaption(typ).c_str(),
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

bool TRangeCaseCondition::IsTrue(const Variant& value, TFlow& flow) {
  Variant from;
  EvalValue(FromExpr, from);
  if (VarCompare(value, from) < 0) return false;
  Variant to;
  EvalValue(ToExpr, to);
  if (VarCompare(value, to) > 0) return false;
  flow = Run(TrueExpr);
  return true;
}

void TRangeCaseCondition::TypeCheck(TSymbol* typ) {
  TProgram* prog = FromExpr->Prog;
  if (typ == prog->TypFloat) {
    FromExpr = WrapIntegerAsFloat(prog, FromExpr);
    ToExpr = WrapIntegerAsFloat(prog, ToExpr);
  }
  if (!FromExpr->Typ || !ToExpr->Typ || !FromExpr->Typ->IsCompatible(ToExpr->Typ))
    prog->Msgs->AddSyntaxError(FromExpr->Pos,
                               Format("Range start and range stop are of incompatible types: %s and %s",
                                      TypeCaption(FromExpr->Typ).c_str(), TypeCaption(ToExpr->Typ).c_str()));
  else if (!typ || !typ->IsCompatible(FromExpr->Typ))
    prog->Msgs->AddSyntaxError(FromExpr->Pos, Format("Incompatible types: \"%s\" and \"%s\"", TypeCaption(typ).c_str(),
                                                     TypeCaption(FromExpr->Typ).c_str()));
}

TFlow TCaseExpr::Execute() {
  Prog->DoStep(this);
  Variant value;
  EvalValue(ValueExpr, value);
  for (auto& condition : CaseConditions) {
    TFlow flow = TFlow::Normal;
    if (condition->IsTrue(value, flow)) return flow;
  }
  return Run(ElseExpr);
}

void TCaseExpr::Initialize() {
  ValueExpr->Initialize();
  for (auto& condition : CaseConditions) condition->Initialize();
  Init(ElseExpr);
}

TExpr* TCaseExpr::Optimize() {
  ValueExpr = ValueExpr->Optimize();
  // The labels of one branch share its statement: the first label optimizes
  // it, the others take over what it became.
  TExpr* shared = nullptr;
  TExpr* optimized = nullptr;
  for (auto& condition : CaseConditions) {
    const bool owner = condition->OwnsTrueExpr;
    if (owner) shared = condition->TrueExpr;
    condition->Optimize();
    if (owner)
      optimized = condition->TrueExpr;
    else if (shared && condition->TrueExpr == shared)
      condition->TrueExpr = optimized;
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
  intVar_ = VarExpr->BaseId() == btInteger;
}

TExpr* TForExpr::Optimize() {
  FromExpr = FromExpr->Optimize();
  ToExpr = ToExpr->Optimize();
  DoExpr = Opt(DoExpr);
  return this;
}

TFlow TForExpr::Execute() {
  const int32_t from = EvalInt(FromExpr);
  const int32_t to = EvalInt(ToExpr);
  const auto assign = [this](int64_t counter) {
    // The counter runs in 64 bits, so a loop up to the largest Integer ends;
    // the variable then holds the wrapped value To + 1.
    const auto v = int32_t(uint32_t(uint64_t(counter)));
    if (!intVar_)
      VarExpr->AssignValue(Variant(v));
    else if (Variant* cell = VarExpr->FastTarget())
      cell->SetInteger(v);
    else
      VarExpr->Locate().Cell().SetInteger(v);
  };
  const int64_t step = IsUpward ? 1 : -1;
  if (IsUpward ? to < from : to > from) return TFlow::Normal;
  int64_t counter = from;
  assign(counter);
  while (IsUpward ? counter <= to : counter >= to) {
    Prog->DoStep(this);
    const TFlow flow = Run(DoExpr);
    if (flow == TFlow::Break) break;
    if (flow == TFlow::Exit) return flow;
    counter += step;
    assign(counter);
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

TFlow TWhileExpr::Execute() {
  while (EvalBool(CondExpr)) {
    Prog->DoStep(this);
    const TFlow flow = Run(LoopExpr);
    if (flow == TFlow::Break) break;
    if (flow == TFlow::Exit) return flow;
  }
  return TFlow::Normal;
}

TFlow TRepeatExpr::Execute() {
  do {
    Prog->DoStep(this);
    const TFlow flow = Run(LoopExpr);
    if (flow == TFlow::Break) break;
    if (flow == TFlow::Exit) return flow;
  } while (!EvalBool(CondExpr));
  return TFlow::Normal;
}

}  // namespace vindral

/*
 * Runs a built-in operation by one of three routes: a framed call that reads and writes parameter
 * cells, an expression twin that evaluates the argument expressions directly, or a constant
 * computed while optimising. Each route brings the result to the declared base type, so a script
 * sees the same kind of value whichever was taken. The two running routes turn an index error into
 * the engine's string index check, while folding drops the failure and leaves the call to a twin.
 * Registration wraps each operation in a factory, and the built-in units register once per
 * process.
 */
#include "script/engine/vsBuiltins.h"
#include "script/engine/vsProgramInfoAccess.h"

#include <mutex>

#include "script/engine/vsBuiltinUnits.h"
#include "script/engine/vsCells.h"
#include "script/engine/vsExprsCalls.h"
#include "script/engine/vsExprsOperators.h"

namespace vindral {

namespace {
// Whether a value already has the kind of a base type (no conversion needed).
inline bool HasBaseKind(const Variant& V, int ABaseId) {
  switch (ABaseId) {
    case btInteger:
      return V.Kind() == TVarKind::Integer;
    case btFloat:
      return V.Kind() == TVarKind::Float;
    case btString:
      return V.Kind() == TVarKind::String;
    case btBoolean:
      return V.Kind() == TVarKind::Boolean;
    case btDateTime:
      return V.Kind() == TVarKind::DateTime;
    default:
      // Other base types count as matching, so callers leave such values unconverted.
      return true;
  }
}

// The cells of a var parameter's argument hold a reference to the argument.
bool IsVarParam(const TParamSymbol* AParam) {
  return SymCast<const TVarParamSymbol>(AParam) != nullptr;
}
}  // namespace

void TBuiltinFunction::Execute() {
  // The parameters are one-cell values: read and written in place, without
  // looking their names up.
  if (!FBound) {
    // Symbols and base types stay the same between calls and are kept; the cells themselves are
    // located anew on every call.
    TFuncSymbol* AFunc = TProgramInfoAccess::FuncSym(*Info);
    for (int I = 0; I < AFunc->ParamCount(); ++I) {
      TParamSymbol* AParam = AFunc->Param(I);
      FParams.push_back({AParam, BaseTypeId(AParam->Typ), IsVarParam(AParam)});
    }
    if (AFunc->Result) FResult = {AFunc->Result, BaseTypeId(AFunc->Result->Typ), false};
    FBound = true;
  }
  const size_t ACount = FParams.size();
  Variant AArgs[8];
  // The operation works on copies, so when it throws, the by-reference arguments keep their old
  // values.
  for (size_t I = 0; I < ACount; ++I) AArgs[I] = TProgramInfoAccess::LocateData(*Info, FParams[I].Sym).Cell();
  Variant AResult;
  try {
    FOp(AArgs, AResult);
  } catch (const EBuiltinIndexError& E) {
    // The check is given the caller's current position, so the error points at the calling
    // statement; the rethrow covers the case that it returns.
    CheckStringIndex(TProgramInfoAccess::Caller(*Info), TProgramInfoAccess::Caller(*Info)->CurrentPos(), E.Index,
                     E.Length);
    throw;
  }
  for (size_t I = 0; I < ACount; ++I)
    if (FParams[I].IsVar) {
      Variant& ACell = TProgramInfoAccess::LocateData(*Info, FParams[I].Sym).Cell();
      ACell = std::move(AArgs[I]);
      // The operation may have left a value of another kind, and the variable's cell must keep its
      // declared one.
      ACell.CoerceToBaseType(FParams[I].BaseId);
    }
  if (FResult.Sym) {
    Variant& ACell = TProgramInfoAccess::LocateData(*Info, FResult.Sym).Cell();
    ACell = std::move(AResult);
    ACell.CoerceToBaseType(FResult.BaseId);
  }
}

TExpr* TBuiltinFunction::Optimize(TFuncExpr* FuncExpr) {
  if (FOptimize == TBuiltinOptimize::None) return FuncExpr;
  TFuncSymbol* AFunc = FuncExpr->FuncSym;
  TProgram* AProg = FuncExpr->Prog;
  if (FOptimize == TBuiltinOptimize::Fold && FuncExpr->Args.Count() == 1) {
    if (auto* AConst = dynamic_cast<TConstExpr*>(FuncExpr->Args.Expr(0))) {
      try {
        Variant AArg = AConst->Value();
        // The same conversion Eval makes, so folding gives what running would: an Integer constant
        // 2 for a Float parameter reaches the operation as 2.0.
        AArg.CoerceToBaseType(BaseTypeId(AFunc->Param(0)->Typ));
        Variant AResult;
        FOp(&AArg, AResult);
        AResult.CoerceToBaseType(BaseTypeId(FuncExpr->Typ));
        return AProg->NewExpr<TConstExpr>(AProg, FuncExpr->Pos, FuncExpr->Typ, AResult);
      } catch (const std::exception&) {
        // fails where it runs
      }
    }
  }
  // A procedure's twin gets no type, which leaves its result base type at 0.
  auto* ATwin = AProg->NewExpr<TBuiltinFuncExpr>(AProg, FuncExpr->Pos, AFunc->Typ ? FuncExpr->Typ : nullptr, FOp,
                                                 FuncExpr->IsInstruction);
  for (int I = 0; I < FuncExpr->Args.Count(); ++I) {
    ATwin->Args.push_back(FuncExpr->Args.Expr(I));
    ATwin->ArgBaseIds.push_back(BaseTypeId(AFunc->Param(I)->Typ));
  }
  // The argument nodes now hang under the twin alone. The twin still needs Initialize before it
  // runs, since its result base type is set there.
  FuncExpr->Args.Clear();
  return ATwin;
}

TBuiltinFuncExpr::TBuiltinFuncExpr(TProgram* AProg, const TScriptPos& APos, TSymbol* ATyp, TBuiltinOp AOp,
                                   bool AIsInstruction)
    : TExpr(AProg, APos, ATyp), FOp(AOp), FIsInstruction(AIsInstruction) {}

void TBuiltinFuncExpr::Initialize() {
  for (TExpr* A : Args) A->Initialize();
  InitializeOwn();
}

TExpr* TBuiltinFunction::CallTwin(TFuncExpr* FuncExpr) {
  // Only the folding functions: operations on values alone, without
  // by-reference parameters or effects a frame would show.
  if (FOptimize != TBuiltinOptimize::Fold) return nullptr;
  TFuncSymbol* AFunc = FuncExpr->FuncSym;
  // Eight is the size of the argument array in Eval.
  if (!AFunc->Typ || FuncExpr->Args.Count() != AFunc->ParamCount() || FuncExpr->Args.Count() > 8) return nullptr;
  // Each argument must fit one Variant, so by-reference parameters and types of more than one cell
  // keep the framed call.
  for (int I = 0; I < AFunc->ParamCount(); ++I)
    if (IsVarParam(AFunc->Param(I)) || !AFunc->Param(I)->Typ || AFunc->Param(I)->Typ->Size != 1 ||
        !FuncExpr->Args.Expr(I))
      return nullptr;
  TProgram* AProg = FuncExpr->Prog;
  auto* ATwin = AProg->NewExpr<TBuiltinFuncExpr>(AProg, FuncExpr->Pos, FuncExpr->Typ, FOp, FuncExpr->IsInstruction);
  for (int I = 0; I < FuncExpr->Args.Count(); ++I) {
    ATwin->Args.push_back(FuncExpr->Args.Expr(I));
    ATwin->ArgBaseIds.push_back(BaseTypeId(AFunc->Param(I)->Typ));
  }
  // The arguments are shared with the call, which initializes them itself; a full Initialize here
  // would do it twice.
  ATwin->InitializeOwn();
  return ATwin;
}

void TBuiltinFuncExpr::Eval(Variant& AResult) {
  Variant AArgs[8];
  const size_t ACount = Args.size();
  for (size_t I = 0; I < ACount; ++I) {
    EvalValue(Args[I], AArgs[I]);
    // The kind test spares the conversion call in the usual case where the argument already fits.
    if (!HasBaseKind(AArgs[I], ArgBaseIds[I])) AArgs[I].CoerceToBaseType(ArgBaseIds[I]);
  }
  // Cleared only after the arguments are evaluated, so an operation that sets no result does not
  // hand back the caller's old value.
  AResult.Clear();
  try {
    FOp(AArgs, AResult);
  } catch (const EBuiltinIndexError& E) {
    // No frame exists here, so the position comes from the expression itself.
    CheckStringIndex(Prog, Pos, E.Index, E.Length);
    throw;
  }
  if (!HasBaseKind(AResult, FResultBaseId)) AResult.CoerceToBaseType(FResultBaseId);
}

TFlow TBuiltinFuncExpr::Execute() {
  // Only a call standing as a statement counts as a step; its result is then thrown away.
  if (FIsInstruction) Prog->DoStep(this);
  Variant AIgnored;
  Eval(AIgnored);
  return TFlow::Normal;
}

void RegisterBuiltin(const std::string& AName, const std::vector<std::string>& AParams, const std::string& AResultType,
                     TBuiltinOp AOp, TBuiltinOptimize AOptimize) {
  // Every run of the factory makes a separate object, so the symbols cached by Execute belong to
  // one function instance.
  RegisterInternalFunction([AOp, AOptimize] { return std::make_shared<TBuiltinFunction>(AOp, AOptimize); }, AName,
                           AParams, AResultType);
}

void RegisterBuiltinUnits() {
  static std::once_flag AOnce;
  // Concurrent callers wait until the first has finished. If a step throws, the flag stays unset
  // and the next call starts again from the first step.
  std::call_once(AOnce, [] {
    RegisterTimeFunctions();
    RegisterStringFunctions();
    RegisterMathFunctions();
    RegisterGUIFunctions();
    RegisterFileFunctions();
    RegisterGlobalVarsFunctions();
  });
}

}  // namespace vindral

#pragma once
// The pattern of the engine's built-in function units: each function is an
// operation on its argument values, registered with the Internal unit. Its
// call runs the operation through the function's host access; when the
// compiler optimises, a call is replaced by the function's expression twin,
// which runs the same operation straight from the argument expressions, and
// a folding function over a constant argument by the constant it yields.
//
// A call that would fail over its constants is not folded: it stays a twin
// and fails where it runs, inside the script's try, with its statement.

#include <exception>
#include <string>
#include <vector>

#include "script/engine/vsCells.h"
#include "script/engine/vsExprs.h"
#include "script/engine/vsFunctions.h"

namespace vindral {

// Reads the arguments in declaration order (by-reference ones too, which it
// may change) and writes the result, if the function has one.
using TBuiltinOp = void (*)(Variant* Args, Variant& Result);

enum class TBuiltinOptimize : uint8_t {
  None,  // the call stays
  Twin,  // always the twin (side effects, no or several arguments)
  Fold,  // the twin, or over a constant argument the constant
};

class TBuiltinFunction : public TInternalFunction {
 public:
  TBuiltinFunction(TBuiltinOp AOp, TBuiltinOptimize AOptimize) : FOp(AOp), FOptimize(AOptimize) {}
  void Execute() override;
  TExpr* Optimize(TFuncExpr* FuncExpr) override;
  // For a call that is not optimised: the twin a folding function's call
  // runs instead of the call (the same operation, no frame), or null. The
  // call keeps its arguments.
  TExpr* CallTwin(TFuncExpr* FuncExpr);

 private:
  TBuiltinOp FOp;
  TBuiltinOptimize FOptimize;
  // The function's cells, found at the first call.
  struct TCell {
    TDataSymbol* Sym;
    int BaseId;
    bool IsVar;
  };
  std::vector<TCell> FParams;
  TCell FResult{nullptr, 0, false};
  bool FBound = false;
};

// The twin of a built-in function: the operation over the call's arguments.
class TBuiltinFuncExpr : public TExpr {
 public:
  TBuiltinFuncExpr(TProgram* AProg, const TScriptPos& APos, TSymbol* ATyp, TBuiltinOp AOp, bool AIsInstruction);
  void Eval(Variant& AResult) override;
  TFlow Execute() override;
  void Initialize() override;
  // Initialize without the arguments (a call's twin: the call initializes them).
  void InitializeOwn() { FResultBaseId = Typ ? BaseTypeId(Typ) : 0; }
  std::vector<TExpr*> Args;
  std::vector<int> ArgBaseIds;  // the parameters' base types

 private:
  TBuiltinOp FOp;
  int FResultBaseId = 0;
  bool FIsInstruction;
};

// Registers one built-in function: Params as name/type pairs ("@" marks a
// by-reference parameter), an empty ResultType for a procedure.
void RegisterBuiltin(const std::string& AName, const std::vector<std::string>& AParams, const std::string& AResultType,
                     TBuiltinOp AOp, TBuiltinOptimize AOptimize = TBuiltinOptimize::None);

// The bytes of a string argument, in place (other kinds become text first).
inline std::string_view AnsiView(Variant& AValue) {
  if (AValue.Kind() != TVarKind::String) AValue = Variant(AValue.ToScriptString());
  return AValue.StringView();
}

// The text of a value as the script's bytes, and a string result.
inline std::string AnsiOf(const Variant& AValue) {
  return AValue.ToAnsi();
}
inline Variant AnsiValue(std::string_view AAnsi) {
  return AnsiCell(AAnsi);
}

// Raised by an operation for a character index outside its string; the
// call reports it as the engine reports a bad string index.
struct EBuiltinIndexError : std::exception {
  EBuiltinIndexError(int32_t AIndex, size_t ALength) : Index(AIndex), Length(ALength) {}
  const char* what() const noexcept override { return "string index"; }
  int32_t Index;
  size_t Length;
};

// Whole files as byte strings, with the errors of the file functions (names
// in UTF-8); the Classes library's string lists load and save through them.
void SaveStringToFile(const std::string& AName, std::string_view AData);
std::string LoadStringFromFile(const std::string& AName);

// The registration steps of the built-in units, in the order they run.
void RegisterTimeFunctions();
void RegisterStringFunctions();
void RegisterMathFunctions();
void RegisterGUIFunctions();
void RegisterFileFunctions();
void RegisterGlobalVarsFunctions();

}  // namespace vindral

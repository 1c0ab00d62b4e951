// Global variables: named values kept for the whole process, across runs
// and scripts, in one list under its own lock. Names compare byte by byte.

#include <mutex>
#include <vector>

#include "script/engine/vsBuiltins.h"
#include "script/engine/vsCells.h"

namespace vindral {

namespace {

struct TGlobalVar {
  std::string Name;
  Variant Value;
};

struct TGlobalVars {
  std::mutex Lock;
  std::vector<TGlobalVar> Vars;
  // The entry of Name, or null (under the lock).
  TGlobalVar* Find(std::string_view AName) {
    for (TGlobalVar& V : Vars)
      if (V.Name == AName) return &V;
    return nullptr;
  }
};

TGlobalVars& Store() {
  static TGlobalVars AStore;
  return AStore;
}

// A stored value holds no reference into a run's data: strings are
// immutable and shared safely, everything else is a plain value.
Variant Detached(const Variant& AValue) {
  if (AValue.Kind() == TVarKind::Array || AValue.Kind() == TVarKind::Ref) return Variant();
  return AValue;
}

void ReadGlobalVarOp(Variant* A, Variant& R) {
  const ScriptString AName = A[0].AsScriptString();
  TGlobalVars& S = Store();
  std::lock_guard<std::mutex> Guard(S.Lock);
  TGlobalVar* V = S.Find(AName.View());
  R = V ? V->Value : Variant();
}
void ReadGlobalVarDefOp(Variant* A, Variant& R) {
  const ScriptString AName = A[0].AsScriptString();
  TGlobalVars& S = Store();
  std::lock_guard<std::mutex> Guard(S.Lock);
  TGlobalVar* V = S.Find(AName.View());
  R = V ? V->Value : A[1];
}
void WriteGlobalVarOp(Variant* A, Variant&) {
  const ScriptString AName = A[0].AsScriptString();
  Variant AValue = Detached(A[1]);
  TGlobalVars& S = Store();
  std::lock_guard<std::mutex> Guard(S.Lock);
  if (TGlobalVar* V = S.Find(AName.View()))
    V->Value = std::move(AValue);
  else
    S.Vars.push_back({std::string(AName.View()), std::move(AValue)});
}
void CleanupGlobalVarsOp(Variant*, Variant&) {
  TGlobalVars& S = Store();
  std::lock_guard<std::mutex> Guard(S.Lock);
  S.Vars.clear();
}

}  // namespace

void RegisterGlobalVarsFunctions() {
  using enum TBuiltinOptimize;
  RegisterBuiltin("ReadGlobalVar", {"n", "String"}, "Variant", ReadGlobalVarOp, Twin);
  RegisterBuiltin("ReadGlobalVarDef", {"n", "String", "d", "Variant"}, "Variant", ReadGlobalVarDefOp, Twin);
  RegisterBuiltin("WriteGlobalVar", {"n", "String", "v", "Variant"}, "", WriteGlobalVarOp, Twin);
  RegisterBuiltin("CleanupGlobalVars", {}, "", CleanupGlobalVarsOp);
}

}  // namespace vindral

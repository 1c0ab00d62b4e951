/*
 * Ties host objects to script objects, which callers handle by integer id with 0 for none. The
 * functions reach the program through the caller stored in the TProgramInfo, so they work only
 * during a call. TvsRunRef is for later use: it records the root program and its run number, and
 * makes a fresh handle as long as that run lasts.
 */
#include "script/engine/vsHostObjects.h"

#include "script/engine/vsErrors.h"
#include "script/engine/vsExprsProgram.h"
#include "script/engine/vsProgramInfoAccess.h"
#include "script/engine/vsSymbols.h"

namespace vindral {

namespace {

TProgram& RunningProgram(TProgramInfo& I) {
  TProgram* ACaller = TProgramInfoAccess::Caller(I);
  if (!ACaller) throw EHostError("No program is running");
  return *ACaller;
}

// Searches from the root program's table; null also when the name belongs to something other than
// a class.
TClassSymbol* ScriptClass(TProgram& P, const std::string& AClassName) {
  return SymCast<TClassSymbol>(P.Root->RootTable->FindSymbol(AClassName));
}

}  // namespace

int ScriptObjectOf(TProgramInfo& I, const void* AHost) {
  if (!AHost) return 0;
  TScriptObj* AObj = RunningProgram(I).GetScriptObjByExternal(AHost);
  return AObj ? AObj->Id : 0;
}

bool HasScriptClass(TProgramInfo& I, const std::string& AClassName) {
  return ScriptClass(RunningProgram(I), AClassName) != nullptr;
}

int NewScriptObject(TProgramInfo& I, const std::string& AClassName, TExternalObject AExternal) {
  TProgram& P = RunningProgram(I);
  TClassSymbol* Cls = ScriptClass(P, AClassName);
  if (!Cls) throw EHostError(Format("Class \"%s\" not found", AClassName.c_str()));
  // The class is checked first, so a failure leaves no object behind. The local reference keeps
  // the new object alive until it is registered.
  TRef<TScriptObj> AObj(new TScriptObj(Cls));
  AObj->ExternalObject = std::move(AExternal);
  return P.RegisterScriptObj(AObj.Get());
}

std::string ScriptClassOf(TProgramInfo& I, int AId) {
  TScriptObj* AObj = AId ? RunningProgram(I).GetScriptObj(AId) : nullptr;
  return AObj && AObj->ClassSym ? AObj->ClassSym->Name : std::string();
}

TExternalObject* ExternalOfScriptObject(TProgramInfo& I, int AId) {
  if (AId == 0) return nullptr;
  TScriptObj* AObj = RunningProgram(I).GetScriptObj(AId);
  return AObj ? &AObj->ExternalObject : nullptr;
}

void DestroyScriptObject(TProgramInfo& I, int AId) {
  RunningProgram(I).DestroyScriptObj(AId);
}

// Runs the script constructor Create with the message, then unwinds the host code with a C++
// exception carrying the new object's id and the current position. If Create yields nothing, the
// id is 0.
void RaiseScriptException(TProgramInfo& I, const std::string& AClassName, const std::string& AMessage) {
  TProgram& P = RunningProgram(I);
  TProgramInfo AGlobal = TProgramInfoAccess::Make(P.Root->RootTable, &P);
  const IInfoPtr AMade = AGlobal.GetVars(AClassName)->Method("Create")->Call({Variant(AMessage)});
  const int AId = AMade ? AMade->Value().AsInteger() : 0;
  throw EScriptException(AMessage, AId, P.CurrentPos());
}

TvsRunRef TvsRunRef::Of(TProgramInfo& I) {
  TProgram* ARoot = RunningProgram(I).Root;
  TvsRunRef R;
  R.FLife = ARoot->Life;
  R.FRun = ARoot->RunNumber;
  R.FProgram = ARoot;
  return R;
}

bool TvsRunRef::Alive() const {
  // FProgram is a plain pointer, so the life token must be tested before it is followed. The run
  // number then rejects a later run of the same program: a reference taken in run 3 is dead in run
  // 4.
  if (FLife.expired()) return false;
  auto* P = static_cast<TProgram*>(FProgram);
  const TProgramState AState = P->GetProgramState();
  return P->RunNumber == FRun && (AState == psInitialized || AState == psRunning);
}

bool TvsRunRef::With(const std::function<void(TProgramInfo& I)>& AFunc) const {
  if (!Alive()) return false;
  auto* P = static_cast<TProgram*>(FProgram);
  TProgramInfo AInfo = TProgramInfoAccess::Make(P->RootTable, P);
  AFunc(AInfo);
  return true;
}

}  // namespace vindral

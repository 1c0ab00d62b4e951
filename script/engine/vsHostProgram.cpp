/*
 * Wraps a compiled program and its optional remote debugger behind one movable handle. Compile
 * creates the state; BeginProgram must then succeed before RunProgram or Call can do their work,
 * and EndProgram closes the run. A default-constructed or moved-from handle has no state: most
 * members then do nothing or return something empty, while HasErrors answers true and Call throws.
 */
#include "script/engine/vsHostProgram.h"

#include "script/engine/vsCompileProgram.h"
#include "script/engine/vsExprsProgram.h"
#include "script/engine/vsExprsProgramInfo.h"
#include "script/engine/vsProgramInfoAccess.h"
#include "script/engine/vsRemoteDebugServer.h"
#include "script/engine/vsSymbols.h"

namespace vindral {

struct TvsProgramState {
  // Declared first: the program lets go of its debugger before it goes.
  std::unique_ptr<TvsRemoteDebugServer> RemoteDebugger;
  std::unique_ptr<TProgram> Program;
};

namespace {

const TMsgs& NoMsgs() {
  // Static, so that Msgs can return a reference that stays valid when there is no program.
  static const TMsgs AEmpty;
  return AEmpty;
}

// The first cast that succeeds decides the kind.
TvsDeclKind KindOf(TSymbol* Sym) {
  // The order matters: a static array is an alias of sorts to the compiler.
  if (SymCast<TStaticArraySymbol>(Sym)) return TvsDeclKind::Array;
  if (SymCast<TAliasSymbol>(Sym)) return TvsDeclKind::Alias;
  if (SymCast<TClassSymbol>(Sym)) return TvsDeclKind::Class;
  if (SymCast<TConstSymbol>(Sym)) return TvsDeclKind::Constant;
  if (SymCast<TFuncSymbol>(Sym)) return TvsDeclKind::Routine;
  if (SymCast<TRecordSymbol>(Sym)) return TvsDeclKind::Record;
  if (SymCast<TDataSymbol>(Sym) || SymCast<TExternalVarSymbol>(Sym)) return TvsDeclKind::Variable;
  if (SymCast<TUnitSymbol>(Sym)) return TvsDeclKind::Unit;
  return TvsDeclKind::Unknown;
}

// A unit's own table names the units it uses; only the top level lists
// their members.
std::vector<TvsDeclaration> DeclarationsOf(TSymbolTable& ATable, bool WithUnits) {
  std::vector<TvsDeclaration> AOut;
  for (int K = 0; K < ATable.Count(); ++K) {
    TSymbol* Sym = ATable.Symbols(K);
    TvsDeclaration D;
    D.Kind = KindOf(Sym);
    D.Name = Sym->Name;
    if (D.Kind == TvsDeclKind::Unit) {
      // KindOf has already proved the type, so the static cast holds. Passing false below ends the
      // descent after one level, so units that use each other cannot recurse endlessly.
      if (auto* AUnit = static_cast<TUnitSymbol*>(Sym); WithUnits && AUnit->Table)
        D.Members = DeclarationsOf(*AUnit->Table, false);
    } else {
      // One symbol that cannot be described must not cost the caller the whole list. The fallback
      // text keeps DescriptionError from being empty after a failure.
      try {
        D.Description = Sym->GetDescription();
      } catch (const std::exception& E) {
        D.DescriptionError = E.what();
        if (D.DescriptionError.empty()) D.DescriptionError = "no description";
      }
    }
    AOut.push_back(std::move(D));
  }
  return AOut;
}

}  // namespace

// These are defined here because the unique_ptr member needs the complete TvsProgramState to
// delete it, and the header only declares that type.
TvsProgram::TvsProgram() = default;
TvsProgram::~TvsProgram() = default;
TvsProgram::TvsProgram(TvsProgram&&) noexcept = default;
TvsProgram& TvsProgram::operator=(TvsProgram&&) noexcept = default;

TvsProgram TvsProgram::Compile(TvsScriptComponent& AScript, const std::string& AText) {
  TvsProgram P;
  P.F = std::make_unique<TvsProgramState>();
  P.F->Program = CompileProgram(AScript, AText);
  return P;
}

const TMsgs& TvsProgram::Msgs() const {
  return F && F->Program ? *F->Program->Msgs : NoMsgs();
}

bool TvsProgram::HasErrors() const {
  if (!F || !F->Program) return true;
  // Only a compile without messages prepares the program to run.
  return Msgs().HasErrors() || F->Program->GetProgramState() == psUndefined;
}

void TvsProgram::SetParameters(const std::vector<Variant>& AParameters) {
  if (F && F->Program) F->Program->Parameters = AParameters;
}

void TvsProgram::Execute(int ATimeout) {
  if (F && F->Program) F->Program->Execute(ATimeout);
}

void TvsProgram::BeginProgram() {
  if (F && F->Program) F->Program->BeginProgram();
}

bool TvsProgram::IsInitialized() const {
  return F && F->Program && F->Program->GetProgramState() == psInitialized;
}

bool TvsProgram::IsRunning() const {
  return F && F->Program && F->Program->GetProgramState() == psRunning;
}

void TvsProgram::RunProgram(int ATimeout) {
  // Does nothing unless the program is initialized, so also when it is already running.
  if (IsInitialized()) F->Program->RunProgram(ATimeout);
}

void TvsProgram::EndProgram() {
  if (F && F->Program) F->Program->EndProgram();
}

void TvsProgram::Stop() {
  if (F && F->Program) F->Program->Stop();
}

Variant TvsProgram::Call(const std::string& AName, const std::vector<Variant>& AArgs) {
  // A program that is in the middle of RunProgram is in the running state and is refused here too.
  if (!IsInitialized()) throw EHostError("Script is not running");
  TProgram& P = *F->Program;
  TProgramInfo AInfo = TProgramInfoAccess::Make(P.RootTable, &P);
  try {
    return AInfo.CallFunction(AName, AArgs);
  } catch (const EScriptError&) {
    // This error was listed when it was raised; adding it again would show it twice. The specific
    // handlers must precede std::exception, their common base.
    throw;
  } catch (const EScriptException& E) {
    P.Msgs->AddRuntimeError(E.ScriptPos, E.Message);
    throw;
  } catch (const std::exception& E) {
    // A host exception carries no script position, so the program's current one is listed.
    P.Msgs->AddRuntimeError(P.CurrentPos(), E.what());
    throw;
  }
}

void TvsProgram::AttachRemoteDebugger(const std::string& AAddress, int APort) {
  // The retry time keeps its default of 5000 milliseconds.
  TvsRemoteDebugOptions AOptions;
  AOptions.Address = AAddress;
  AOptions.Port = APort;
  AttachRemoteDebugger(AOptions);
}

void TvsProgram::AttachRemoteDebugger(const TvsRemoteDebugOptions& AOptions) {
  if (!F || !F->Program) return;
  // Detach first: the next assignment frees an earlier server, and the program would otherwise
  // still point to it. The new server is attached only once its settings are in place.
  F->Program->SetDebugger(nullptr);
  F->RemoteDebugger = std::make_unique<TvsRemoteDebugServer>();
  F->RemoteDebugger->SetAddress(AOptions.Address);
  F->RemoteDebugger->SetPort(AOptions.Port);
  F->RemoteDebugger->SetConnectRetry(AOptions.ConnectRetry);
  F->Program->SetDebugger(F->RemoteDebugger.get());
}

std::string TvsProgram::ResultText() const {
  if (!F || !F->Program) return {};
  TvsResult* AResult = F->Program->GetResult();
  return AResult ? AResult->GetText() : std::string();
}

std::vector<TvsDeclaration> TvsProgram::Declarations() const {
  if (!F || !F->Program || !F->Program->RootTable) return {};
  return DeclarationsOf(*F->Program->RootTable, true);
}

}  // namespace vindral

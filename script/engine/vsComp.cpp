/*
 * Implements the script component, which is a unit itself and keeps the list of units a script is
 * compiled with. Units enter that list through AddUnit, either directly or when an attachment is
 * given a script, and Compile hands the whole configuration to the compiler. For a unit declared
 * in code, GetUnitTable links the tables of its dependencies and then lets AddUnitSymbols fill in
 * its own symbols.
 */
#include "script/engine/vsComp.h"
#include "script/engine/vsProgramInfoAccess.h"

#include "script/engine/vsBuiltinUnits.h"
#include "script/engine/vsCompiler.h"
#include "script/engine/vsFunctions.h"

namespace vindral {

namespace {

class TPrintFunction : public TInternalFunction {
 public:
  void Execute() override;
};

class TPrintLnFunction : public TInternalFunction {
 public:
  void Execute() override;
};

}  // namespace

TSymbolTable* TvsEmptyUnit::GetUnitTable(TSymbolTable* ASystemTable, TSymbolTable* UnitSymbols) {
  auto ATable = std::make_unique<TSymbolTable>(ASystemTable);
  for (const std::string& Dep : Dependencies) {
    // Dependencies must already be in UnitSymbols; a missing one, or a null table, raises the
    // error below.
    auto* AUnit = SymCast<TUnitSymbol>(UnitSymbols ? UnitSymbols->FindLocal(Dep) : nullptr);
    if (!AUnit)
      throw EHostError(Format("Unit \"%s\" referenced in unit \"%s\" not found", Dep.c_str(), UnitName.c_str()));
    // As a parent the table makes the dependency's symbols visible; the unit symbol adds its name
    // as well.
    ATable->AddParent(AUnit->Table);
    ATable->AddSymbol(new TUnitSymbol(AUnit->Name, false, AUnit->Table));
  }
  // Comes after the loop so that declarations can refer to types of the dependencies.
  AddUnitSymbols(ATable.get());
  return ATable.release();
}

// Leaves the old script before joining the new one; null only detaches.
void TvsScriptAttachment::SetScript(TvsScriptComponent* AScript) {
  if (FScript) {
    FScript->RemoveUnit(FUnit);
    FScript->RemoveFreeNotification(FSelf);
  }
  FScript = AScript;
  if (FScript) {
    FScript->AddUnit(FUnit);
    // If the script is freed first, this clears the pointer, so a later SetScript does not call
    // into a destroyed component.
    FScript->FreeNotification(FSelf, [this] { FScript = nullptr; });
  }
}

TvsScriptComponent::TvsScriptComponent()
    : FCompiler(std::make_unique<TvsCompiler>()), FConfig(std::make_unique<TConfiguration>(this)) {
  RegisterBuiltinUnits();
  // The name must be set before AddUnit, which reads it for the list entry.
  UnitName = "Default";
  AddUnit(this);
}

TvsScriptComponent::~TvsScriptComponent() {
  // Units clear their Script before the configuration goes.
  NotifyFree();
}

std::unique_ptr<TProgram> TvsScriptComponent::Compile(const std::string& AText) {
  return FCompiler->Compile(AText, FConfig.get());
}

std::unique_ptr<TProgram> CompileProgram(TvsScriptComponent& AScript, const std::string& AText) {
  return AScript.Compile(AText);
}

void TvsScriptComponent::AddUnit(IScriptUnit* AUnit) {
  // Removing first keeps a unit from being listed twice. Adding it again moves it to the end under
  // its current name; null adds nothing.
  RemoveUnit(AUnit);
  if (AUnit) FConfig->Units.push_back({AUnit->GetUnitName(), AUnit});
}

bool TvsScriptComponent::RemoveUnit(IScriptUnit* AUnit) {
  auto& AUnits = FConfig->Units;
  // Matches by address, not by name. The return right after erase matters, as It is no longer
  // valid.
  for (auto It = AUnits.begin(); It != AUnits.end(); ++It)
    if (It->Unit == AUnit) {
      AUnits.erase(It);
      return true;
    }
  return false;
}

void TvsScriptComponent::SetConfig(const TConfiguration& AConfig) {
  FConfig->Assign(AConfig);
}
const TIncludeEvent& TvsScriptComponent::OnInclude() const {
  return FConfig->OnInclude;
}
void TvsScriptComponent::SetOnInclude(TIncludeEvent Handler) {
  FConfig->OnInclude = std::move(Handler);
}

void TvsScriptComponent::AddUnitSymbols(TSymbolTable* ATable) {
  TInternalFunction::Create<TPrintFunction>(ATable, "Print", {"v", "Variant"}, "");
  TInternalFunction::Create<TPrintLnFunction>(ATable, "PrintLn", {"v", "Variant"}, "");
}

void TPrintFunction::Execute() {
  // Output goes to the result of the calling program; if there is none, the text is dropped
  // without an error.
  if (TvsResult* AResult = TProgramInfoAccess::Caller(*Info)->GetResult())
    AResult->AddString(Info->GetValue("v").ToString());
}

void TPrintLnFunction::Execute() {
  if (TvsResult* AResult = TProgramInfoAccess::Caller(*Info)->GetResult())
    AResult->AddString(Info->GetValue("v").ToString() + "\r\n");
}

}  // namespace vindral

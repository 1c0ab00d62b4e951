#include "script/engine/vsComp.h"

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

TSymbolTable* TvsEmptyUnit::GetUnitTable(TSymbolTable* systemTable, TSymbolTable* unitSymbols) {
  auto table = std::make_unique<TSymbolTable>(systemTable);
  for (const std::string& dep : Dependencies) {
    auto* unit = dynamic_cast<TUnitSymbol*>(unitSymbols ? unitSymbols->FindLocal(dep) : nullptr);
    if (!unit) throw EHostError(Format("Unit \"%s\" referenced in unit \"%s\" not found", dep.c_str(), UnitName.c_str()));
    table->AddParent(unit->Table);
    table->AddSymbol(new TUnitSymbol(unit->Name, false, unit->Table));
  }
  AddUnitSymbols(table.get());
  return table.release();
}

void TvsScriptAttachment::SetScript(TvsScriptComponent* script) {
  if (script_) {
    script_->RemoveUnit(unit_);
    script_->RemoveFreeNotification(self_);
  }
  script_ = script;
  if (script_) {
    script_->AddUnit(unit_);
    script_->FreeNotification(self_, [this] { script_ = nullptr; });
  }
}

TvsScriptComponent::TvsScriptComponent()
    : compiler_(std::make_unique<TvsCompiler>()), config_(std::make_unique<TConfiguration>(this)) {
  UnitName = "Default";
  AddUnit(this);
}

TvsScriptComponent::~TvsScriptComponent() {
  // Units clear their Script before the configuration goes.
  NotifyFree();
}

std::unique_ptr<TProgram> TvsScriptComponent::Compile(const std::string& text) {
  return compiler_->Compile(text, config_.get());
}

void TvsScriptComponent::AddUnit(IScriptUnit* unit) {
  RemoveUnit(unit);
  if (unit) config_->Units.push_back({unit->GetUnitName(), unit});
}

bool TvsScriptComponent::RemoveUnit(IScriptUnit* unit) {
  auto& units = config_->Units;
  for (auto it = units.begin(); it != units.end(); ++it)
    if (it->Unit == unit) {
      units.erase(it);
      return true;
    }
  return false;
}

void TvsScriptComponent::SetConfig(const TConfiguration& config) { config_->Assign(config); }
const TIncludeEvent& TvsScriptComponent::OnInclude() const { return config_->OnInclude; }
void TvsScriptComponent::SetOnInclude(TIncludeEvent handler) { config_->OnInclude = std::move(handler); }

void TvsScriptComponent::AddUnitSymbols(TSymbolTable* table) {
  TInternalFunction::Create<TPrintFunction>(table, "Print", {"v", "Variant"}, "");
  TInternalFunction::Create<TPrintLnFunction>(table, "PrintLn", {"v", "Variant"}, "");
}

void TPrintFunction::Execute() {
  if (TvsResult* result = Info->Caller->GetResult()) result->AddString(Info->GetValue("v").ToString());
}

void TPrintLnFunction::Execute() {
  if (TvsResult* result = Info->Caller->GetResult()) result->AddString(Info->GetValue("v").ToString() + "\r\n");
}

}  // namespace vindral

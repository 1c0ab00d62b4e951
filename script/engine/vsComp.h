#pragma once
// The host's way into the engine: the script component, which compiles
// scripts with its configuration and is itself the unit "Default" (Print and
// PrintLn), and the bases of the unit components that attach themselves to
// it through their Script property.
//
//   TvsScriptComponent script;
//   std::unique_ptr<TProgram> prog = script.Compile(text);
//   if (prog->Msgs->GetMsgCount() == 0) { prog->BeginProgram(); ...; prog->EndProgram(); }

#include <memory>
#include <string>
#include <vector>

#include "script/engine/vsCompiler.h"
#include "script/engine/vsFunctions.h"

namespace vindral {

class TvsScriptComponent;

// A unit whose symbols are declared in code by AddUnitSymbols.
class TvsEmptyUnit : public TvsComponent, public IScriptUnit {
 public:
  std::string GetUnitName() override { return UnitName; }
  TSymbolTable* GetUnitTable(TSymbolTable* systemTable, TSymbolTable* unitSymbols) override;
  std::vector<std::string> GetDependencies() override { return Dependencies; }
  virtual void AddUnitSymbols(TSymbolTable* table) = 0;
  std::string UnitName;
  std::vector<std::string> Dependencies;
};

// The attachment through the Script property, shared by the unit bases.
class TvsScriptAttachment {
 public:
  explicit TvsScriptAttachment(IScriptUnit* unit, TvsComponent* self) : unit_(unit), self_(self) {}
  ~TvsScriptAttachment() { Set(nullptr); }
  TvsScriptComponent* Get() const { return script_; }
  void Set(TvsScriptComponent* script);

 private:
  IScriptUnit* unit_;
  TvsComponent* self_;
  TvsScriptComponent* script_ = nullptr;
};

class TvsUnitComponent : public TvsEmptyUnit {
 public:
  TvsUnitComponent() : attachment_(this, this) {}
  ~TvsUnitComponent() override { attachment_.Set(nullptr); }
  TvsScriptComponent* Script() const { return attachment_.Get(); }
  void SetScript(TvsScriptComponent* script) { attachment_.Set(script); }

 private:
  TvsScriptAttachment attachment_;
};

class TvsScriptComponent : public TvsEmptyUnit {
 public:
  TvsScriptComponent();
  ~TvsScriptComponent() override;

  // The program is the caller's; compile errors are in its messages.
  std::unique_ptr<TProgram> Compile(const std::string& text);
  // Appends the unit to the units list (after removing it if listed).
  void AddUnit(IScriptUnit* unit);
  bool RemoveUnit(IScriptUnit* unit);

  TConfiguration& Config() { return *config_; }
  void SetConfig(const TConfiguration& config) { config_->Assign(config); }
  std::string Version() const { return "1.1"; }
  void SetVersion(const std::string&) {}
  const TIncludeEvent& OnInclude() const { return config_->OnInclude; }
  void SetOnInclude(TIncludeEvent handler) { config_->OnInclude = std::move(handler); }
  TvsCompiler& Compiler() { return *compiler_; }

  // Print(v: Variant) and PrintLn(v: Variant).
  void AddUnitSymbols(TSymbolTable* table) override;

 private:
  std::unique_ptr<TvsCompiler> compiler_;
  std::unique_ptr<TConfiguration> config_;
};

// The base of units that build their whole table themselves (the
// declarative units).
class TvsAbstractUnit : public TvsComponent, public IScriptUnit {
 public:
  TvsAbstractUnit() : attachment_(this, this) {}
  ~TvsAbstractUnit() override { attachment_.Set(nullptr); }
  TvsScriptComponent* Script() const { return attachment_.Get(); }
  void SetScript(TvsScriptComponent* script) { attachment_.Set(script); }
  std::string GetUnitName() override { return unitName_; }
  std::vector<std::string> GetDependencies() override { return Dependencies; }
  std::vector<std::string> Dependencies;

 protected:
  std::string unitName_;

 private:
  TvsScriptAttachment attachment_;
};

class TPrintFunction : public TInternalFunction {
 public:
  void Execute() override;
};

class TPrintLnFunction : public TInternalFunction {
 public:
  void Execute() override;
};

}  // namespace vindral

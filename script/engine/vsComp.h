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

#include "script/engine/vsComponent.h"
#include "script/engine/vsUnitIntf.h"

namespace vindral {

class TConfiguration;
class TProgram;
class TvsCompiler;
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

// The Script property of the unit bases: attaching a unit lists it in the
// component's units until it is detached or either side goes.
class TvsScriptAttachment {
 public:
  TvsScriptComponent* Script() const { return script_; }
  void SetScript(TvsScriptComponent* script);

 protected:
  TvsScriptAttachment(IScriptUnit* unit, TvsComponent* self) : unit_(unit), self_(self) {}
  ~TvsScriptAttachment() { SetScript(nullptr); }

 private:
  IScriptUnit* unit_;
  TvsComponent* self_;
  TvsScriptComponent* script_ = nullptr;
};

class TvsUnitComponent : public TvsEmptyUnit, public TvsScriptAttachment {
 public:
  TvsUnitComponent() : TvsScriptAttachment(this, this) {}
};

class TvsScriptComponent : public TvsEmptyUnit {
 public:
  TvsScriptComponent();
  ~TvsScriptComponent() override;

  // The program is the caller's; compile errors are in its messages. Running
  // it takes vsExprsProgram.h.
  std::unique_ptr<TProgram> Compile(const std::string& text);
  // Appends the unit to the units list (after removing it if listed).
  void AddUnit(IScriptUnit* unit);
  bool RemoveUnit(IScriptUnit* unit);

  TConfiguration& Config() { return *config_; }
  void SetConfig(const TConfiguration& config);
  std::string Version() const { return "1.1"; }
  void SetVersion(const std::string&) {}
  const TIncludeEvent& OnInclude() const;
  void SetOnInclude(TIncludeEvent handler);
  TvsCompiler& Compiler() { return *compiler_; }

  // Print(v: Variant) and PrintLn(v: Variant).
  void AddUnitSymbols(TSymbolTable* table) override;

 private:
  std::unique_ptr<TvsCompiler> compiler_;
  std::unique_ptr<TConfiguration> config_;
};

// The base of units that build their whole table themselves (the
// declarative units).
class TvsAbstractUnit : public TvsComponent, public IScriptUnit, public TvsScriptAttachment {
 public:
  TvsAbstractUnit() : TvsScriptAttachment(this, this) {}
  std::string GetUnitName() override { return unitName_; }
  std::vector<std::string> GetDependencies() override { return Dependencies; }
  std::vector<std::string> Dependencies;

 protected:
  std::string unitName_;
};

}  // namespace vindral

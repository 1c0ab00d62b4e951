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
  TSymbolTable* GetUnitTable(TSymbolTable* ASystemTable, TSymbolTable* UnitSymbols) override;
  std::vector<std::string> GetDependencies() override { return Dependencies; }
  virtual void AddUnitSymbols(TSymbolTable* ATable) = 0;
  std::string UnitName;
  std::vector<std::string> Dependencies;
};

// The Script property of the unit bases: attaching a unit lists it in the
// component's units until it is detached or either side goes.
class TvsScriptAttachment {
 public:
  TvsScriptComponent* Script() const { return FScript; }
  void SetScript(TvsScriptComponent* AScript);

 protected:
  TvsScriptAttachment(IScriptUnit* AUnit, TvsComponent* ASelf) : FUnit(AUnit), FSelf(ASelf) {}
  ~TvsScriptAttachment() { SetScript(nullptr); }

 private:
  IScriptUnit* FUnit;
  TvsComponent* FSelf;
  TvsScriptComponent* FScript = nullptr;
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
  std::unique_ptr<TProgram> Compile(const std::string& AText);
  // Appends the unit to the units list (after removing it if listed).
  void AddUnit(IScriptUnit* AUnit);
  bool RemoveUnit(IScriptUnit* AUnit);

  TConfiguration& Config() { return *FConfig; }
  void SetConfig(const TConfiguration& AConfig);
  std::string Version() const { return "1.1"; }
  void SetVersion(const std::string&) {}
  const TIncludeEvent& OnInclude() const;
  void SetOnInclude(TIncludeEvent Handler);
  TvsCompiler& Compiler() { return *FCompiler; }

  // Print(v: Variant) and PrintLn(v: Variant).
  void AddUnitSymbols(TSymbolTable* ATable) override;

 private:
  std::unique_ptr<TvsCompiler> FCompiler;
  std::unique_ptr<TConfiguration> FConfig;
};

// The base of units that build their whole table themselves (the
// declarative units).
class TvsAbstractUnit : public TvsComponent, public IScriptUnit, public TvsScriptAttachment {
 public:
  TvsAbstractUnit() : TvsScriptAttachment(this, this) {}
  std::string GetUnitName() override { return FUnitName; }
  std::vector<std::string> GetDependencies() override { return Dependencies; }
  std::vector<std::string> Dependencies;

 protected:
  std::string FUnitName;
};

}  // namespace vindral

#pragma once
// The script component, itself the unit "Default" (Print, PrintLn), and the
// base of the units that declare their symbols in code (README "Hosts").

#include <memory>
#include <string>
#include <vector>

#include "script/engine/vsUnitIntf.h"

namespace vindral {

class TConfiguration;
class TProgram;
class TvsCompiler;

// A unit whose symbols are declared in code by AddUnitSymbols.
class TvsEmptyUnit : public TvsComponent, public IScriptUnit {
 public:
  std::string GetUnitName() override { return UnitName; }
  std::vector<std::string> GetDependencies() override { return Dependencies; }
  std::string UnitName;
  std::vector<std::string> Dependencies;

 private:
  TSymbolTable* GetUnitTable(TSymbolTable* ASystemTable, TSymbolTable* UnitSymbols) override;
  virtual void AddUnitSymbols(TSymbolTable* ATable) = 0;
};

class TvsUnitComponent : public TvsEmptyUnit, public TvsScriptAttachment {
 public:
  TvsUnitComponent() : TvsScriptAttachment(this, this) {}
};

class TvsScriptComponent : public TvsEmptyUnit {
 public:
  TvsScriptComponent();
  ~TvsScriptComponent() override;

  void AddUnit(IScriptUnit* AUnit);
  bool RemoveUnit(IScriptUnit* AUnit);

  TConfiguration& Config() { return *FConfig; }
  void SetConfig(const TConfiguration& AConfig);
  std::string Version() const { return "1.1"; }
  void SetVersion(const std::string&) {}
  const TIncludeEvent& OnInclude() const;
  void SetOnInclude(TIncludeEvent Handler);

 private:
  // Hosts compile through TvsProgram.
  friend std::unique_ptr<TProgram> CompileProgram(TvsScriptComponent& AScript, const std::string& AText);
  std::unique_ptr<TProgram> Compile(const std::string& AText);
  void AddUnitSymbols(TSymbolTable* ATable) override;
  std::unique_ptr<TvsCompiler> FCompiler;
  std::unique_ptr<TConfiguration> FConfig;
};

}  // namespace vindral

#pragma once
// The units as the compiler sees them, and the bases of the declarative
// units with their Script property (README "Hosts").

#include <functional>
#include <string>
#include <vector>

#include "script/engine/vsComponent.h"

namespace vindral {

class TSymbolTable;
class TvsCompiler;
class TvsScriptComponent;

class IScriptUnit {
 public:
  virtual ~IScriptUnit() = default;
  virtual std::string GetUnitName() = 0;
  virtual std::vector<std::string> GetDependencies() = 0;

 private:
  friend class TvsCompiler;  // a table per compile, owned by the compiler
  virtual TSymbolTable* GetUnitTable(TSymbolTable* ASystemTable, TSymbolTable* UnitSymbols) = 0;
};

enum TMethodKind { mkProcedure, mkFunction, mkConstructor, mkDestructor, mkClassProcedure, mkClassFunction };
enum TMethodAttribute { maVirtual = 1, maOverride = 2, maReintroduce = 4, maAbstract = 8 };
using TMethodAttributes = unsigned;

using TIncludeEvent = std::function<void(const std::string& ScriptName, std::string& ScriptSource)>;

// Attaching a unit lists it in the component's units until it is detached
// or either side goes.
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

// The base of units that build their whole table themselves.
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

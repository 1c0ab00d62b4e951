#pragma once
// What the compiler asks of the units a host contributes (a unit builds a
// symbol table per compile; an include event supplies the text of a file),
// and the base of the declarative units with their Script property.

#include <functional>
#include <string>
#include <vector>

#include "script/engine/vsComponent.h"

namespace vindral {

class TSymbolTable;
class TvsCompiler;
class TvsScriptComponent;

// A script unit as the compiler sees it: a name, the units it needs and a
// symbol table it builds for each compile (the caller owns the table).
class IScriptUnit {
 public:
  virtual ~IScriptUnit() = default;
  virtual std::string GetUnitName() = 0;
  virtual std::vector<std::string> GetDependencies() = 0;

 private:
  friend class TvsCompiler;
  virtual TSymbolTable* GetUnitTable(TSymbolTable* ASystemTable, TSymbolTable* UnitSymbols) = 0;
};

enum TMethodKind { mkProcedure, mkFunction, mkConstructor, mkDestructor, mkClassProcedure, mkClassFunction };
enum TMethodAttribute { maVirtual = 1, maOverride = 2, maReintroduce = 4, maAbstract = 8 };
using TMethodAttributes = unsigned;

using TIncludeEvent = std::function<void(const std::string& ScriptName, std::string& ScriptSource)>;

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

#pragma once
// What the compiler asks of the units a host contributes: a unit builds a
// symbol table per compile; an include event supplies the text of a file.

#include <functional>
#include <string>
#include <vector>

namespace vindral {

class TSymbolTable;
class TvsCompiler;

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

}  // namespace vindral

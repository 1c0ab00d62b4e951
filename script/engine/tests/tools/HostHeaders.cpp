// A host of the engine: it sees the script component, the declarative units
// and the program information, and declares a unit with them. The test
// around it counts the engine header lines this file compiles against.
#include "script/engine/vsComp.h"
#include "script/engine/vsCompUnits.h"
#include "script/engine/vsExprsProgramInfo.h"

void DeclareHostUnit(vindral::TvsUnit& unit) {
  unit.AddFunction("Twice", {{"x", "Integer"}}, "Integer",
                   [](vindral::TProgramInfo& info) { info.SetResult(2 * info.GetValueAsInteger("x")); });
}

// A host that declares a unit: it starts from the one header a unit host is
// told to include. The test around it counts the engine header lines this
// file compiles against.
#include "script/engine/vsHost.h"

void DeclareHostUnit(vindral::TvsUnit& unit) {
  vindral::AddFunctions(unit,
                        {
                            {"Twice",
                             {{"x", "Integer"}},
                             "Integer",
                             [](vindral::TProgramInfo& info) { vindral::Result(info, 2 * vindral::Int(info, "x")); }},
                        });
}

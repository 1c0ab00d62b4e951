#pragma once
// The engine's built-in function units (date and time, strings, mathematics,
// dialogs, files, global variables) register with the Internal unit once per
// process. The script component calls this when it is created: registrars
// run by static constructors would be dropped by the linker from a static
// library.

#include "script/engine/vsComponent.h"

namespace vindral {

void RegisterBuiltinUnits();

// The components a form carries for the dialog, file and global-variable
// functions; creating one makes sure the units are registered.
class TvsGUIFunctions : public TvsComponent {
 public:
  TvsGUIFunctions() { RegisterBuiltinUnits(); }
};
class TvsFileFunctions : public TvsComponent {
 public:
  TvsFileFunctions() { RegisterBuiltinUnits(); }
};
class TvsGlobalVarsFunctions : public TvsComponent {
 public:
  TvsGlobalVarsFunctions() { RegisterBuiltinUnits(); }
};

}  // namespace vindral

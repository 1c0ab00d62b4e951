#pragma once
// The engine's built-in function units (date and time, strings, mathematics,
// dialogs, files, global variables) register with the Internal unit once per
// process. The script component calls this when it is created: registrars
// run by static constructors would be dropped by the linker from a static
// library.

namespace vindral {

void RegisterBuiltinUnits();

}  // namespace vindral

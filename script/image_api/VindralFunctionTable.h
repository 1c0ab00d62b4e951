#pragma once
// The unit "Vindral" declares the program's script functions (windows,
// browser, dialogs, status bar, JPEG transforms); their bodies act on the
// main window's state and so live above this library. The program hands the
// unit a table of handlers by function name when it builds the unit; a
// declared function without a handler raises a German script error when a
// script calls it.

#include <map>
#include <string>

#include "script/engine/vsHost.h"

namespace vindral {

using TVindralFunctionTable = std::map<std::string, TFuncEvalEvent>;

}  // namespace vindral

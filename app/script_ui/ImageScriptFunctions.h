#pragma once
// The handlers of the 54 functions of the script unit "Vindral", by
// function name, acting on the main window through Host (which must
// outlive the table). The table keeps the shared window iteration cursor
// and the main window's own I/O component for Vin_GetFileInfo and the save
// dialog; the unit binds its declarations from it.

#include "app/script_ui/ImageScriptHost.h"
#include "script/image_api/VindralFunctionTable.h"

namespace vindral {

TVindralFunctionTable MakeImageScriptFunctions(TImageScriptHost& Host);

}  // namespace vindral

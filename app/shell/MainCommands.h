#pragma once
// The command units of the main window's features: each keeps its own state
// and reaches the main window only through its host record.

#include "app/shell/CaptureCommands.h"
#include "app/shell/ScanCommands.h"
#include "app/shell/ScriptCommands.h"

namespace vindral {

struct TMainCommands {
  TCaptureCommands Capture;
  TScanCommands Scan;
  TScriptCommands Scripts;
};

}  // namespace vindral

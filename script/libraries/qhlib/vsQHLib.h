#pragma once
// The general script library: one module that owns its fourteen units
// (QHBasic, QHConnection, QHDialog, QHFile, QHInfo, QHIniFiles, QHLists,
// QHMedia, QHNT, QHRegistry, QHShell, QHString, QHSystem, QHWindow) and
// attaches them all to a script component through Script. Attaching adds
// the units' constants once.

#include <cstdint>

#include "script/engine/vsCompUnits.h"

namespace vindral {

class TvsQHLib {
 public:
  TvsQHLib();
  ~TvsQHLib();
  TvsQHLib(const TvsQHLib&) = delete;
  TvsQHLib& operator=(const TvsQHLib&) = delete;

  TvsScriptComponent* Script() const { return FScript; }
  void SetScript(TvsScriptComponent* AScript);
  // A module on a form being designed gets no constants.
  bool DesignMode = false;

  TvsUnit vsUnitBasic{"QHBasic"};
  TvsUnit vsUnitConnection{"QHConnection"};
  TvsUnit vsUnitDialog{"QHDialog"};
  TvsUnit vsUnitFile{"QHFile"};
  TvsUnit vsUnitInfo{"QHInfo"};
  TvsUnit vsUnitIniFiles{"QHIniFiles"};
  TvsUnit vsUnitLists{"QHLists"};
  TvsUnit vsUnitMedia{"QHMedia"};
  TvsUnit vsUnitNT{"QHNT"};
  TvsUnit vsUnitRegistry{"QHRegistry"};
  TvsUnit vsUnitShell{"QHShell"};
  TvsUnit vsUnitString{"QHString"};
  TvsUnit vsUnitSystem{"QHSystem"};
  TvsUnit vsUnitWindow{"QHWindow"};

  // The program is a console program (the script runner), not the window.
  bool IsConsole = false;
  // Read and written only by scripts (unit QHSystem); lasts across runs.
  int32_t ExitCode = 0;

 private:
  void AddConstants();
  TvsScriptComponent* FScript = nullptr;
  bool FConstantsAdded = false;
};

void AddIntegerConstant(TvsUnit& AUnit, const char* AName, int64_t AValue);
void AddStringConstant(TvsUnit& AUnit, const char* AName, const char* AValue);

}  // namespace vindral

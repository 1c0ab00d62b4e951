#pragma once
// The ZIP library: the module that owns the unit QHZip (class TZip) and
// attaches it to a script component through Script. Attaching adds the
// unit's constants once.

#include "script/engine/vsCompUnits.h"

namespace vindral {

class TvsQHZipLib {
 public:
  TvsQHZipLib();
  ~TvsQHZipLib();
  TvsQHZipLib(const TvsQHZipLib&) = delete;
  TvsQHZipLib& operator=(const TvsQHZipLib&) = delete;

  TvsScriptComponent* Script() const { return FScript; }
  void SetScript(TvsScriptComponent* AScript);
  bool DesignMode = false;

  TvsUnit vsUnitZip{"QHZip"};

 private:
  TvsScriptComponent* FScript = nullptr;
  bool FConstantsAdded = false;
};

namespace ziplib {
void DeclareZip(TvsUnit& U);
}

}  // namespace vindral

#pragma once
// The mail library: the module that owns the unit QHWeb (SendMail,
// SendMailEx and the class TPOP3) and attaches it to a script component
// through Script. Attaching adds the unit's constants once.

#include "script/engine/vsCompUnits.h"

namespace vindral {

class TvsQHWebLib {
 public:
  TvsQHWebLib();
  ~TvsQHWebLib();
  TvsQHWebLib(const TvsQHWebLib&) = delete;
  TvsQHWebLib& operator=(const TvsQHWebLib&) = delete;

  TvsScriptComponent* Script() const { return FScript; }
  void SetScript(TvsScriptComponent* AScript);
  bool DesignMode = false;

  TvsUnit vsUnitWeb{"QHWeb"};

 private:
  TvsScriptComponent* FScript = nullptr;
  bool FConstantsAdded = false;
};

namespace maillib {
void DeclareWeb(TvsUnit& U);
}

}  // namespace vindral

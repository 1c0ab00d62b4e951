#pragma once
// The DLL-call library: the module that owns the unit QHDLL (LoadLibrary,
// FreeLibrary, DeclareDLLFunc0 to 12 and the class TDLLFunc) and attaches
// it to a script component through Script. Attaching adds the unit's
// constants once.
//
// Libraries are shared objects opened with dlopen; scripts see them as
// small ids in a table of the module, never as addresses. A declared
// function keeps its library loaded; once a script frees the library, the
// function's calls give False instead of calling freed code.

#include <memory>

#include "script/engine/vsCompUnits.h"

namespace vindral {

class TvsQHExtLib {
 public:
  TvsQHExtLib();
  ~TvsQHExtLib();
  TvsQHExtLib(const TvsQHExtLib&) = delete;
  TvsQHExtLib& operator=(const TvsQHExtLib&) = delete;

  TvsScriptComponent* Script() const { return FScript; }
  void SetScript(TvsScriptComponent* AScript);
  bool DesignMode = false;

  TvsUnit vsUnitDLL{"QHDLL"};

  struct TLibraries;

 private:
  TvsScriptComponent* FScript = nullptr;
  bool FConstantsAdded = false;
  std::shared_ptr<TLibraries> FLibraries;
};

namespace dlllib {
void DeclareDLL(TvsUnit& U, const std::shared_ptr<TvsQHExtLib::TLibraries>& ALibraries);
}

}  // namespace vindral

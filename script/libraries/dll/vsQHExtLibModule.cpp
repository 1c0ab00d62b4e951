/*
 * Builds the unit QHDLL around a fresh library table and attaches it to a script component or
 * detaches it, adding the DLL_ constants at the first attachment outside design mode.
 */
#include "script/libraries/dll/vsQHExtLibModule.h"

#include "script/libraries/dll/DLLCall.h"
#include "script/libraries/qhlib/vsQHLib.h"

namespace vindral {

TvsQHExtLib::TvsQHExtLib() : FLibraries(std::make_shared<TLibraries>()) {
  vsUnitDLL.Name = "vsUnitDLL";
  vsUnitDLL.SetDependencies({"Internal"});
  dlllib::DeclareDLL(vsUnitDLL, FLibraries);
}

TvsQHExtLib::~TvsQHExtLib() {
  // Detaches the unit while the members still exist.
  SetScript(nullptr);
}

void TvsQHExtLib::SetScript(TvsScriptComponent* AScript) {
  FScript = AScript;
  vsUnitDLL.SetScript(AScript);
  if (!AScript || DesignMode || FConstantsAdded) return;
  FConstantsAdded = true;
  const struct {
    const char* Name;
    int32_t Value;
  } AConstants[] = {
      {"DLL_StdCall", 0}, {"DLL_None", 0},      {"DLL_Bool", 1},        {"DLL_Double", 2},   {"DLL_Int", 3},
      {"DLL_PChar", 4},   {"DLL_VarBool", 101}, {"DLL_VarDouble", 102}, {"DLL_VarInt", 103}, {"DLL_VarPChar", 104},
  };
  // A by-reference type is its by-value type plus 100: DLL_Int 3 becomes DLL_VarInt 103.
  for (const auto& C : AConstants) AddIntegerConstant(vsUnitDLL, C.Name, C.Value);
}

}  // namespace vindral

/*
 * Declares the unit at construction, passes each script change on to it, and adds its constants at
 * the first attach outside design mode.
 */
#include "script/libraries/zip/vsQHZipLibModule.h"

#include "script/libraries/qhlib/vsQHLib.h"

namespace vindral {

TvsQHZipLib::TvsQHZipLib() {
  vsUnitZip.Name = "vsUnitZip";
  vsUnitZip.SetDependencies({"Internal", "Classes"});
  ziplib::DeclareZip(vsUnitZip);
}

TvsQHZipLib::~TvsQHZipLib() {
  // Detaches the unit while the member still exists.
  SetScript(nullptr);
}

void TvsQHZipLib::SetScript(TvsScriptComponent* AScript) {
  FScript = AScript;
  vsUnitZip.SetScript(AScript);
  // A null or design-mode call leaves the flag unset, so a later attach still adds the constants.
  if (!AScript || DesignMode || FConstantsAdded) return;
  FConstantsAdded = true;
  // Numbering restarts at 0 per group.
  const struct {
    const char* Name;
    int32_t Value;
  } AConstants[] = {
      {"Zip_Add", 0},
      {"Zip_Move", 1},
      {"Zip_Update", 2},
      {"Zip_Freshen", 3},
      {"Zip_Extract", 0},
      {"Zip_Test", 1},
      {"Zip_OverwriteConfirm", 0},
      {"Zip_OverwriteAlways", 1},
      {"Zip_OverwriteNever", 2},
      {"Zip_EraseFinal", 0},
      {"Zip_EraseAllowUndo", 1},
  };
  for (const auto& C : AConstants) AddIntegerConstant(vsUnitZip, C.Name, C.Value);
}

}  // namespace vindral

/*
 * Sets up a script unit with its dependencies and declarations, and passes each change of script
 * component on to it.
 */
#include "script/libraries/mail/vsQHWebLib.h"

#include "script/libraries/qhlib/vsQHLib.h"

namespace vindral {

TvsQHWebLib::TvsQHWebLib() {
  vsUnitWeb.Name = "vsUnitWeb";
  vsUnitWeb.SetDependencies({"Internal", "Classes", "QHLists"});
  maillib::DeclareWeb(vsUnitWeb);
}

TvsQHWebLib::~TvsQHWebLib() {
  SetScript(nullptr);
}

void TvsQHWebLib::SetScript(TvsScriptComponent* AScript) {
  FScript = AScript;
  vsUnitWeb.SetScript(AScript);
  // Detaching and design mode stop here without setting the flag, so the first real attachment
  // still adds the constants.
  if (!AScript || DesignMode || FConstantsAdded) return;
  FConstantsAdded = true;
  AddIntegerConstant(vsUnitWeb, "FTP_DefaultPort", 21);
  AddIntegerConstant(vsUnitWeb, "HTTP_DefaultPort", 80);
  AddIntegerConstant(vsUnitWeb, "POP3_DefaultPort", 110);
  AddIntegerConstant(vsUnitWeb, "SMTP_DefaultPort", 25);
}

}  // namespace vindral

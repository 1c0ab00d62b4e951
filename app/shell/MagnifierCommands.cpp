/*
 * Opens or closes the single magnifier window and ties a checkable action to it.
 */
#include "app/shell/MagnifierCommands.h"

#include <QAction>

#include "app/shell/Magnifier.h"

namespace vindral {

QWidget* OpenMagnifier() {
  return TVindral_Magnifier::Instance();
}

void ToggleMagnifier(QWidget& Main, QAction& Check) {
  if (TVindral_Magnifier* Open = TVindral_Magnifier::Instance()) {
    Open->close();
    return;
  }
  TVindral_Magnifier* M = TVindral_Magnifier::ShowMagnifier(&Main);
  if (!M) return;
  // Check is held by reference, so it has to outlive the magnifier.
  M->OnClosed = [&Check] { Check.setChecked(false); };
  Check.setChecked(true);
  Main.activateWindow();
}

}  // namespace vindral

#include "app/shell/ToolObjectHooks.h"

#include "app/shell/Child.h"

namespace vindral {

void ApplyToolObjectInteraction(TVindral_Child& Child, int Tool) {
  TNewRasterVect* View = Child.View();
  View->SetVectorInteract(0);
  View->Objects().UnSelAllObjects();
  if (Tool == 17) View->SetVectorInteract(mviEditObjects);
}

void TextToolClick(TVindral_Child& Child, Qt::MouseButton Button, int X, int Y) {
  TNewRasterVect* View = Child.View();
  const int Object = View->FindObjectAtClient(X, Y);
  if (Button == Qt::LeftButton && Object == kNoObject) Child.EditTextObject(-1, View->XScr2Bmp(X), View->YScr2Bmp(Y));
  // The right button on an object opens the window's text popup; that
  // menu comes with the text commands.
}

}  // namespace vindral

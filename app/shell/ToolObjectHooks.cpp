/*
 * Ties the text tool to the object layer of the view. A tool switch resets that layer's
 * interaction, and a click is first tested against the objects: left on free image area starts a
 * new text, right on an object opens a popup for it. New and existing texts both go through
 * EditTextObject, with index -1 meaning new.
 */
#include "app/shell/ToolObjectHooks.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

#include "app/shell/Child.h"

namespace vindral {

namespace {

constexpr int kTextTool = 17;

// The document window's popup for a text object: edit it in the text
// dialog, or remove it.
void ShowTextPopup(TVindral_Child& Child, int hobj) {
  auto* Menu = new QMenu(&Child);
  // popup() returns at once, so the menu lives on the heap and deletes itself on closing. The
  // handlers run later, hence hobj is captured by value.
  Menu->setAttribute(Qt::WA_DeleteOnClose);
  Menu->setToolTipsVisible(true);
  QAction* Edit = Menu->addAction(QStringLiteral("Bearbeiten"));
  Edit->setStatusTip(QStringLiteral("Aktuellen text bearbeiten"));
  Menu->addSeparator();
  QAction* Erase = Menu->addAction(QStringLiteral("Löschen"));
  Erase->setStatusTip(QStringLiteral("Aktuellen Text löschen"));
  Menu->setProperty("tag", hobj);
  QObject::connect(Edit, &QAction::triggered, &Child, [&Child, hobj] { Child.EditTextObject(hobj, 0, 0); });
  QObject::connect(Erase, &QAction::triggered, &Child, [&Child, hobj] {
    Child.View()->Objects().RemoveObject(hobj);
    Child.RasterVectImageChange();
  });
  Menu->popup(QCursor::pos());
}

}  // namespace

void ApplyToolObjectInteraction(TVindral_Child& Child, int Tool) {
  TRasterVect* V = Child.View();
  // Cleared for each tool first, so only the text tool ends up with object editing on.
  V->SetVectorInteract(0);
  V->Objects().UnSelAllObjects();
  if (Tool == kTextTool) V->SetVectorInteract(mviEditObjects);
}

void TextToolClick(TVindral_Child& Child, Qt::MouseButton Button, int X, int Y) {
  TRasterVect* V = Child.View();
  const int H = V->FindObjectAtClient(X, Y);
  if (Button == Qt::LeftButton && H < 0) {
    TPxBitmap* B = V->IEBitmap();
    // The bounds are tested in bitmap pixels: a bitmap 100 wide takes BX from 0 to 99, and a click
    // beside the image creates nothing.
    const int BX = V->XScr2Bmp(X), BY = V->YScr2Bmp(Y);
    if (B && BX >= 0 && BY >= 0 && BX < B->Width() && BY < B->Height()) Child.EditTextObject(-1, BX, BY);
  } else if (Button == Qt::RightButton && H >= 0) {
    ShowTextPopup(Child, H);
  }
}

}  // namespace vindral

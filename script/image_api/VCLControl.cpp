#include "script/image_api/VCLControl.h"

#include <QEvent>
#include <QVariant>
#include <vector>

#include "script/image_api/VCLWinControl.h"

namespace vindral::vcl {

namespace {

// The widget of a control knows its control, so that a parent finds the
// controls lying in it from its widget's children.
constexpr const char* kControlKey = "vindralControl";

TControl* ControlOf(QObject* AWidget) {
  return qobject_cast<TControl*>(AWidget->property(kControlKey).value<QObject*>());
}

}  // namespace

TControl::~TControl() {
  // Child widgets go with it; their controls see that through QPointer.
  delete FWidget.data();
}

void TControl::SetAlign(TAlign A) {
  FAlign = A;
  if (TWinControl* P = Parent()) P->AlignControls();
}

void TControl::SetEnabled(bool B) {
  FEnabled = B;
  if (FWidget) FWidget->setEnabled(B);
}

void TControl::SetHint(const QString& S) {
  FHint = S;
  if (FWidget) FWidget->setToolTip(S);
}

int TControl::Left() const {
  return FWidget ? FWidget->x() : FLeft;
}

int TControl::Top() const {
  return FWidget ? FWidget->y() : FTop;
}

int TControl::Width() const {
  return FWidget ? FWidget->width() : FWidth;
}

int TControl::Height() const {
  return FWidget ? FWidget->height() : FHeight;
}

void TControl::SetLeft(int V) {
  FLeft = V;
  if (FWidget) FWidget->move(V, FWidget->y());
}

void TControl::SetTop(int V) {
  FTop = V;
  if (FWidget) FWidget->move(FWidget->x(), V);
}

void TControl::SetWidth(int V) {
  FWidth = V;
  if (FWidget) FWidget->resize(V, FWidget->height());
  if (FAlign != alNone)
    if (TWinControl* P = Parent()) P->AlignControls();
}

void TControl::SetHeight(int V) {
  FHeight = V;
  if (FWidget) FWidget->resize(FWidget->width(), V);
  if (FAlign != alNone)
    if (TWinControl* P = Parent()) P->AlignControls();
}

bool TControl::Visible() const {
  if (FWidget && IsTopLevel()) return FWidget->isVisible();
  return FVisible;
}

void TControl::SetVisible(bool B) {
  FVisible = B;
  if (!FWidget) return;
  // A control shows only inside its parent: without one its widget would
  // be a window of its own.
  if (IsTopLevel() || !B || FWidget->parentWidget()) FWidget->setVisible(B);
  if (TWinControl* P = Parent()) P->AlignControls();
}

TWinControl* TControl::Parent() const {
  return qobject_cast<TWinControl*>(FParent.data());
}

void TControl::SetParent(TWinControl* AParent) {
  TWinControl* AOld = Parent();
  FParent = AParent;
  if (FWidget && !IsTopLevel()) {
    QWidget* AParentWidget = AParent ? AParent->Widget() : nullptr;
    if (FWidget->parentWidget() != AParentWidget) {
      const QRect AGeometry = FWidget->geometry();
      FWidget->setParent(AParentWidget);
      FWidget->setGeometry(AGeometry);
    }
    FWidget->setVisible(AParentWidget && FVisible);
  }
  if (AOld && AOld != AParent) AOld->AlignControls();
  if (AParent) AParent->AlignControls();
}

void TControl::SetWidget(QWidget* AWidget) {
  FWidget = AWidget;
  AWidget->setProperty(kControlKey, QVariant::fromValue<QObject*>(this));
  AWidget->setGeometry(FLeft, FTop, FWidth, FHeight);
  AWidget->setEnabled(FEnabled);
  AWidget->setToolTip(FHint);
  if (!IsTopLevel()) AWidget->hide();
  AWidget->installEventFilter(this);
}

void TControl::AlignControls() {
  if (!FWidget) return;
  std::vector<TControl*> AControls;
  for (QObject* C : FWidget->children())
    if (C->isWidgetType())
      if (TControl* AControl = ControlOf(C); AControl && AControl->FAlign != alNone && AControl->FVisible)
        AControls.push_back(AControl);
  if (AControls.empty()) return;
  QRect R = FWidget->contentsRect();
  // The order in which the windowing library hands out the free space.
  for (TAlign A : {alTop, alBottom, alLeft, alRight, alClient})
    for (TControl* C : AControls) {
      if (C->FAlign != A) continue;
      QWidget* W = C->FWidget;
      switch (A) {
        case alTop:
          W->setGeometry(R.left(), R.top(), R.width(), W->height());
          R.setTop(R.top() + W->height());
          break;
        case alBottom:
          W->setGeometry(R.left(), R.bottom() + 1 - W->height(), R.width(), W->height());
          R.setBottom(R.bottom() - W->height());
          break;
        case alLeft:
          W->setGeometry(R.left(), R.top(), W->width(), R.height());
          R.setLeft(R.left() + W->width());
          break;
        case alRight:
          W->setGeometry(R.right() + 1 - W->width(), R.top(), W->width(), R.height());
          R.setRight(R.right() - W->width());
          break;
        default:
          W->setGeometry(R);
          break;
      }
    }
}

bool TControl::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == FWidget.data() && AEvent->type() == QEvent::Resize) AlignControls();
  return TComponent::eventFilter(AWatched, AEvent);
}

}  // namespace vindral::vcl

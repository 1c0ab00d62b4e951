/*
 * Ties a control to the Qt widget that shows it. Until SetWidget is called, place, size and state
 * are only kept in fields; from then on setters write both, and place and size are read from the
 * widget. The widget carries a pointer back to its control, and ApplyFont and AlignControls use it
 * to find the controls lying inside. Changes of parent, alignment, size or visibility make the
 * parent lay out its controls again, and a resize of the widget does the same for its own.
 */
#include "script/image_api/VCLControl.h"

#include <QEvent>
#include <QVariant>
#include <vector>

#include "script/image_api/VCLGraphics.h"
#include "script/image_api/VCLWinControl.h"

namespace vindral::vcl {

namespace {

// The widget of a control knows its control, so that a parent finds the
// controls lying in it from its widget's children.
constexpr const char* kControlKey = "vindralControl";

TControl* ControlOf(QObject* AWidget) {
  // A widget without the property gives an empty variant and so null, which lets callers skip
  // widgets that are not controls.
  return qobject_cast<TControl*>(AWidget->property(kControlKey).value<QObject*>());
}

}  // namespace

TControl::TControl(QObject* AOwner) : TComponent(AOwner), FFont(new TFont(this)) {
  FFont->OnChange = [this] {
    // A font set on its own is no longer the parent's.
    FParentFont = false;
    ApplyFont();
  };
}

void TControl::SetParentFont(bool B) {
  // FFont is left untouched, so turning this off brings the control's own font back.
  FParentFont = B;
  ApplyFont();
}

void TControl::SetShowHint(bool B) {
  FShowHint = B;
  if (FWidget) FWidget->setToolTip(B ? FHint : QString());
}

const TFont* TControl::EffectiveFont() const {
  // Climbs to the nearest control with a font of its own. A button on a panel on a form, with only
  // the form's ParentFont off, gets the form's font.
  if (!FParentFont) return FFont;
  const TControl* P = Parent();
  return P ? P->EffectiveFont() : nullptr;
}

void TControl::ApplyFont() {
  if (!FWidget) return;
  const TFont* F = EffectiveFont();
  FWidget->setFont(F ? F->ToQFont(QFont()) : QFont());
  if (const QColor C = F ? ColorOfTColor(F->Color()) : QColor(); C.isValid()) {
    // Different widgets take their text colour from different roles: labels, edit fields and
    // buttons each use another of these three.
    QPalette Pal = FWidget->palette();
    Pal.setColor(QPalette::WindowText, C);
    Pal.setColor(QPalette::Text, C);
    Pal.setColor(QPalette::ButtonText, C);
    FWidget->setPalette(Pal);
  }
  // Goes down only through controls that inherit. One with its own font ends the descent, as
  // everything below it takes its font from there or lower.
  for (QObject* C : FWidget->children())
    if (C->isWidgetType())
      if (TControl* AControl = ControlOf(C); AControl && AControl->FParentFont) AControl->ApplyFont();
}

TControl::~TControl() {
  // Child widgets go with it; their controls see that through QPointer.
  delete FWidget.data();
}

void TControl::SetAlign(TAlign A) {
  FAlign = A;
  // With alNone the control stays where the last layout put it, and its neighbours share out the
  // space it held.
  if (TWinControl* P = Parent()) P->AlignControls();
}

void TControl::SetEnabled(bool B) {
  FEnabled = B;
  if (FWidget) FWidget->setEnabled(B);
}

void TControl::SetHint(const QString& S) {
  FHint = S;
  if (FWidget) FWidget->setToolTip(FShowHint ? S : QString());
}

int TControl::Left() const {
  // The widget is asked first because AlignControls moves it without writing FLeft and the other
  // fields.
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

namespace {

// A window of fixed size (a dialog frame) keeps a fixed size: the new one.
void ResizeWidget(QWidget& W, int AWidth, int AHeight) {
  // Equal minimum and maximum sizes are how Qt stores a fixed size; a plain resize would be held
  // to the old one.
  if (W.isWindow() && W.minimumSize() == W.maximumSize())
    W.setFixedSize(AWidth, AHeight);
  else
    W.resize(AWidth, AHeight);
}

}  // namespace

void TControl::SetWidth(int V) {
  FWidth = V;
  if (FWidget) ResizeWidget(*FWidget, V, FWidget->height());
  // The size of an unaligned control does not affect its neighbours, so no layout is needed.
  if (FAlign != alNone)
    if (TWinControl* P = Parent()) P->AlignControls();
}

void TControl::SetHeight(int V) {
  FHeight = V;
  if (FWidget) ResizeWidget(*FWidget, FWidget->width(), V);
  if (FAlign != alNone)
    if (TWinControl* P = Parent()) P->AlignControls();
}

bool TControl::Visible() const {
  // A window can be closed by the user, so its widget is asked. For other controls isVisible would
  // be false whenever a parent is hidden, so the wish kept in FVisible is returned.
  if (FWidget && IsTopLevel()) return FWidget->isVisible();
  return FVisible;
}

void TControl::SetVisible(bool B) {
  FVisible = B;
  if (!FWidget) return;
  // A control shows only inside its parent: without one its widget would
  // be a window of its own.
  if (IsTopLevel() || !B || FWidget->parentWidget()) FWidget->setVisible(B);
  // A hidden control gives up its space, and a shown one takes it again.
  if (TWinControl* P = Parent()) P->AlignControls();
}

TWinControl* TControl::Parent() const {
  return qobject_cast<TWinControl*>(FParent.data());
}

void TControl::SetParent(TWinControl* AParent) {
  TWinControl* AOld = Parent();
  // Set before anything else, because ApplyFont below finds the inherited font through Parent.
  FParent = AParent;
  if (FWidget && !IsTopLevel()) {
    QWidget* AParentWidget = AParent ? AParent->Widget() : nullptr;
    if (FWidget->parentWidget() != AParentWidget) {
      // QWidget::setParent moves the widget to the corner of its new parent and hides it, so place
      // and visibility are restored afterwards.
      const QRect AGeometry = FWidget->geometry();
      FWidget->setParent(AParentWidget);
      FWidget->setGeometry(AGeometry);
    }
    FWidget->setVisible(AParentWidget && FVisible);
  }
  if (FParentFont) ApplyFont();
  // Only now, after the widget has left, does the old parent's layout close the gap.
  if (AOld && AOld != AParent) AOld->AlignControls();
  if (AParent) AParent->AlignControls();
}

void TControl::SetWidget(QWidget* AWidget) {
  FWidget = AWidget;
  AWidget->setProperty(kControlKey, QVariant::fromValue<QObject*>(this));
  AWidget->setGeometry(FLeft, FTop, FWidth, FHeight);
  AWidget->setEnabled(FEnabled);
  AWidget->setToolTip(FShowHint ? FHint : QString());
  // Without a parent widget it would open as a window of its own; SetParent shows it later.
  if (!IsTopLevel()) AWidget->hide();
  AWidget->installEventFilter(this);
}

void TControl::AlignControls() {
  if (!FWidget) return;
  std::vector<TControl*> AControls;
  // FVisible is used rather than the widget's visibility, so the layout also works while the
  // window is still hidden.
  for (QObject* C : FWidget->children())
    if (C->isWidgetType())
      if (TControl* AControl = ControlOf(C); AControl && AControl->FAlign != alNone && AControl->FVisible)
        AControls.push_back(AControl);
  if (AControls.empty()) return;
  QRect R = FWidget->contentsRect();
  // The order in which the windowing library hands out the free space.
  for (TAlign A : {alTop, alBottom, alLeft, alRight, alClient})
    for (TControl* C : AControls) {
      // Controls with the same alignment are taken in child order, the first one nearest the edge.
      // In an area of 200 by 100, a top control 20 high and a left one 50 wide leave the client
      // control 150 by 80 at 50, 20.
      if (C->FAlign != A) continue;
      QWidget* W = C->FWidget;
      switch (A) {
        case alTop:
          W->setGeometry(R.left(), R.top(), R.width(), W->height());
          R.setTop(R.top() + W->height());
          break;
        case alBottom:
          // QRect's bottom is the last row inside, hence the 1: in a height of 100 it is 99, and a
          // control 20 high starts at 80. The same holds for right.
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
          // R is not reduced, so several alClient controls all get the same rectangle.
          W->setGeometry(R);
          break;
      }
    }
}

bool TControl::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // Laying out resizes child widgets, whose own filters then lay out what lies in them, so one
  // resize runs down the whole tree.
  if (AWatched == FWidget.data() && AEvent->type() == QEvent::Resize) AlignControls();
  return TComponent::eventFilter(AWatched, AEvent);
}

}  // namespace vindral::vcl

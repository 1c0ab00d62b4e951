#pragma once
// The two kinds of control the windowing library draws itself: one without
// a window of its own (labels, images) and one with a canvas (panels,
// group boxes, grids). Here both are widgets.

#include "script/image_api/VCLGraphics.h"
#include "script/image_api/VCLWinControl.h"

namespace vindral::vcl {

// TabStop False: the Tab key passes the control by; a click still focuses it.
inline void ApplyTabStop(QWidget* AWidget, bool ATabStop) {
  if (!AWidget) return;
  if (ATabStop)
    AWidget->setFocusPolicy(Qt::FocusPolicy(AWidget->focusPolicy() | Qt::TabFocus));
  else
    AWidget->setFocusPolicy(Qt::FocusPolicy(AWidget->focusPolicy() & ~Qt::TabFocus));
}

class TGraphicControl : public TControl {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TGraphicControl(QObject* AOwner = nullptr) : TControl(AOwner) {}
};

class TCustomControl : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(int TabOrder READ TabOrder WRITE SetTabOrder)
  Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)

 public:
  Q_INVOKABLE explicit TCustomControl(QObject* AOwner = nullptr) : TWinControl(AOwner) {}
  int TabOrder() const { return FTabOrder; }
  void SetTabOrder(int V) { FTabOrder = V; }
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool B) {
    FTabStop = B;
    ApplyTabStop(Widget(), B);
  }

 private:
  int FTabOrder = -1;
  bool FTabStop = true;
};

// The modal results of the windowing library.
enum TModalResultValue { mrNone = 0, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrYes, mrNo };

}  // namespace vindral::vcl

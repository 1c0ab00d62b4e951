#pragma once
// The two kinds of control the windowing library draws itself: one without
// a window of its own (labels, images) and one with a canvas (panels,
// group boxes, grids). Here both are widgets.

#include "script/image_api/VCLGraphics.h"
#include "script/image_api/VCLWinControl.h"

namespace vindral::vcl {

class TGraphicControl : public TControl {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TGraphicControl(QObject* AOwner = nullptr) : TControl(AOwner) {}
};

class TCustomControl : public TWinControl {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TCustomControl(QObject* AOwner = nullptr) : TWinControl(AOwner) {}
};

// The modal results of the windowing library.
enum TModalResultValue { mrNone = 0, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrYes, mrNo };

}  // namespace vindral::vcl

#pragma once
// TWinControl: a control that holds other controls.

#include "script/image_api/VCLControl.h"

namespace vindral::vcl {

class TWinControl : public TControl {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TWinControl(QObject* AOwner = nullptr) : TControl(AOwner) {}
};

}  // namespace vindral::vcl

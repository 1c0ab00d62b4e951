#include "script/image_api/VCLControl.h"

#include "script/image_api/VCLWinControl.h"

namespace vindral::vcl {

TWinControl* TControl::Parent() const {
  return qobject_cast<TWinControl*>(FParent.data());
}

void TControl::SetParent(TWinControl* AParent) {
  FParent = AParent;
}

}  // namespace vindral::vcl

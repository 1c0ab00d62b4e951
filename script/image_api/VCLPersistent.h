#pragma once
// TPersistent: the classes whose published properties the bridge lists.

#include "script/image_api/VCLObject.h"

namespace vindral::vcl {

class TPersistent : public TObject {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TPersistent(QObject* AOwner = nullptr) : TObject(AOwner) {}
};

}  // namespace vindral::vcl

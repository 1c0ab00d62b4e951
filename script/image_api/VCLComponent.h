#pragma once
// TComponent: a named object that owns the components created with it as
// their owner and frees them with itself.

#include <QString>

#include "script/image_api/VCLPersistent.h"

namespace vindral::vcl {

class TComponent : public TPersistent {
  Q_OBJECT
  Q_PROPERTY(QString Name READ Name WRITE SetName)
  Q_PROPERTY(int Tag READ Tag WRITE SetTag)

 public:
  Q_INVOKABLE explicit TComponent(QObject* AOwner = nullptr) : TPersistent(AOwner) {}
  QString Name() const { return objectName(); }
  void SetName(const QString& AName) { setObjectName(AName); }
  int Tag() const { return FTag; }
  void SetTag(int ATag) { FTag = ATag; }

 private:
  int FTag = 0;
};

}  // namespace vindral::vcl

#pragma once
// The root of the native classes scripts reach through the class bridge:
// the windowing library's TObject, here a Qt object so that the bridge finds
// published properties and enumerations in Qt's meta-object information.
// Each class of the windowing library that scripts see is one façade class
// with that library's name and ancestry; its published properties are
// Q_PROPERTYs with the library's names and types.

#include <QObject>

namespace vindral::vcl {

class TObject : public QObject {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TObject(QObject* AOwner = nullptr) : QObject(AOwner) {}
};

}  // namespace vindral::vcl

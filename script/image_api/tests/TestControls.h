/*
 * Declares small QObject classes whose properties are published through Qt's meta-object system,
 * so that code working by class and property name has fixed subjects. The controls sit in an
 * inline namespace: they are still reached as vindral::vcl::TButton, but are distinct types from
 * library classes of that name. The component classes below cover property kinds, a class that
 * refers to its own descendant, and clashing enumeration names. Accessors either keep a plain
 * value or answer a constant, and no setter tells anyone of a change.
 */
#pragma once
// Control façades of the tests' own, shaped as the windowing library's
// button and edit classes, and one façade with a property of every kind.

#include <QPoint>
#include <QVariant>

#include "script/image_api/VCLWinControl.h"

namespace vindral::vcl {

// Kept apart from the real control classes of the same names, which the
// library holds too.
inline namespace testcontrols {

class TButtonControl : public TWinControl {
  Q_OBJECT

 public:
  // Q_INVOKABLE enters the constructor in the meta-object, so QMetaObject::newInstance can build
  // the class from its meta-object alone.
  Q_INVOKABLE explicit TButtonControl(QObject* AOwner = nullptr) : TWinControl(AOwner) {}
};

class TButton : public TButtonControl {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

 public:
  Q_INVOKABLE explicit TButton(QObject* AOwner = nullptr) : TButtonControl(AOwner) {}
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& S) { FCaption = S; }

 private:
  QString FCaption;
};

class TCustomEdit : public TWinControl {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TCustomEdit(QObject* AOwner = nullptr) : TWinControl(AOwner) {}
};

class TEdit : public TCustomEdit {
  Q_OBJECT
  Q_PROPERTY(vindral::vcl::TKeyPressEvent OnKeyPress READ OnKeyPress WRITE SetOnKeyPress)

 public:
  Q_INVOKABLE explicit TEdit(QObject* AOwner = nullptr) : TCustomEdit(AOwner) {}
  TKeyPressEvent OnKeyPress() const { return FOnKeyPress; }
  void SetOnKeyPress(TKeyPressEvent E) { FOnKeyPress = std::move(E); }
  TKeyPressEvent FOnKeyPress;
};

}  // namespace testcontrols

// Pointer types are written fully qualified in the properties because moc records a type as the
// text given here. APoint and ReadOnly have no WRITE, so QObject::setProperty fails on them;
// ReadOnly shows the same string as AString.
class TKinds : public TComponent {
  Q_OBJECT
  Q_PROPERTY(int AnInteger READ I WRITE SetI)
  Q_PROPERTY(bool ABoolean READ B WRITE SetB)
  Q_PROPERTY(TFruit AnEnum READ E WRITE SetE)
  Q_PROPERTY(double AFloat READ F WRITE SetF)
  Q_PROPERTY(QString AString READ S WRITE SetS)
  Q_PROPERTY(TFruits ASet READ Set WRITE SetSet)
  Q_PROPERTY(vindral::vcl::TControl* AClass READ C WRITE SetC)
  Q_PROPERTY(vindral::vcl::TKinds* ADescendant READ D WRITE SetD)
  Q_PROPERTY(QVariant AVariant READ V WRITE SetV)
  Q_PROPERTY(qint64 AnInt64 READ L WRITE SetL)
  Q_PROPERTY(QPoint APoint READ P)
  Q_PROPERTY(QString ReadOnly READ S)

 public:
  enum TFruit { frApple, frPear, frPlum };
  Q_ENUM(TFruit)
  enum TFruitFlag { fsApple = 1, fsPear = 2, fsPlum = 4 };
  // The flags are single bits, unlike the ordinals of TFruit: apple and plum together are 1 | 4 =
  // 5.
  Q_DECLARE_FLAGS(TFruits, TFruitFlag)
  Q_FLAG(TFruits)

  Q_INVOKABLE explicit TKinds(QObject* AOwner = nullptr) : TComponent(AOwner) {}
  int I() const { return FI; }
  void SetI(int V) { FI = V; }
  bool B() const { return FB; }
  void SetB(bool V) { FB = V; }
  TFruit E() const { return FE; }
  void SetE(TFruit V) { FE = V; }
  double F() const { return FF; }
  void SetF(double V) { FF = V; }
  QString S() const { return FS; }
  void SetS(const QString& V) { FS = V; }
  TFruits Set() const { return FSet; }
  void SetSet(TFruits V) { FSet = V; }
  // The object properties and AnInt64 drop what is written: reading gives null or 0 again, so no
  // pointer is kept and ownership never arises.
  TControl* C() const { return nullptr; }
  void SetC(TControl*) {}
  TKinds* D() const { return nullptr; }
  void SetD(TKinds*) {}
  QVariant V() const { return FV; }
  void SetV(const QVariant& A) { FV = A; }
  qint64 L() const { return 0; }
  void SetL(qint64) {}
  QPoint P() const { return {}; }

 private:
  int FI = 0;
  bool FB = false;
  TFruit FE = frApple;
  double FF = 0;
  QString FS;
  TFruits FSet;
  QVariant FV;
};

// A class whose published property names a descendant that is never
// registered.
class TNodeChild;
class TNode : public TComponent {
  Q_OBJECT
  Q_PROPERTY(vindral::vcl::TNodeChild* Child READ Child WRITE SetChild)

 public:
  Q_INVOKABLE explicit TNode(QObject* AOwner = nullptr) : TComponent(AOwner) {}
  // A pointer needs only the forward declaration, which lets the base class name its own
  // descendant.
  TNodeChild* Child() const { return nullptr; }
  void SetChild(TNodeChild*) {}
};

class TNodeChild : public TNode {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TNodeChild(QObject* AOwner = nullptr) : TNode(AOwner) {}
};

// Two enumerations that share a value name.
class TSharedNames : public TComponent {
  Q_OBJECT
  Q_PROPERTY(TBeta Beta READ Beta)
  Q_PROPERTY(TAlpha Alpha READ Alpha)

 public:
  // shTwo is 1 here but 0 in TBeta, so the bare name has no single value.
  enum class TAlpha { shOne, shTwo };
  Q_ENUM(TAlpha)
  enum class TBeta { shTwo, shThree };
  Q_ENUM(TBeta)
  Q_INVOKABLE explicit TSharedNames(QObject* AOwner = nullptr) : TComponent(AOwner) {}
  TAlpha Alpha() const { return TAlpha::shOne; }
  TBeta Beta() const { return TBeta::shThree; }
};

}  // namespace vindral::vcl

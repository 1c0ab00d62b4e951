#pragma once
// TControl: a visible element with its place, size and alignment inside its
// parent control.

#include <QPointer>
#include <QString>

#include "script/image_api/VCLComponent.h"
#include "script/image_api/VCLEvents.h"

namespace vindral::vcl {

class TWinControl;

class TControl : public TComponent {
  Q_OBJECT
  Q_PROPERTY(TAlign Align READ Align WRITE SetAlign)
  Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(int Left READ Left WRITE SetLeft)
  Q_PROPERTY(vindral::vcl::TNotifyEvent OnClick READ OnClick WRITE SetOnClick)
  Q_PROPERTY(int Top READ Top WRITE SetTop)
  Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)

 public:
  enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
  Q_ENUM(TAlign)

  Q_INVOKABLE explicit TControl(QObject* AOwner = nullptr) : TComponent(AOwner) {}
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign A) { FAlign = A; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool B) { FEnabled = B; }
  int Height() const { return FHeight; }
  void SetHeight(int V) { FHeight = V; }
  QString Hint() const { return FHint; }
  void SetHint(const QString& S) { FHint = S; }
  int Left() const { return FLeft; }
  void SetLeft(int V) { FLeft = V; }
  int Top() const { return FTop; }
  void SetTop(int V) { FTop = V; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool B) { FVisible = B; }
  int Width() const { return FWidth; }
  void SetWidth(int V) { FWidth = V; }
  TNotifyEvent OnClick() const { return FOnClick; }
  void SetOnClick(TNotifyEvent AHandler) { FOnClick = std::move(AHandler); }
  // What a click on the control does.
  void Click() {
    if (FOnClick) FOnClick(this);
  }
  // The control this one lies in; cleared when that control goes.
  TWinControl* Parent() const;
  void SetParent(TWinControl* AParent);

 private:
  TAlign FAlign = alNone;
  bool FEnabled = true;
  int FHeight = 0;
  QString FHint;
  int FLeft = 0;
  int FTop = 0;
  bool FVisible = true;
  int FWidth = 0;
  QPointer<QObject> FParent;
  TNotifyEvent FOnClick;
};

}  // namespace vindral::vcl

#pragma once
// TControl: a visible element with its place, size and alignment inside its
// parent control.

#include <QPointer>
#include <QString>
#include <QWidget>

#include "script/image_api/VCLComponent.h"
#include "script/image_api/VCLEvents.h"
#include "script/image_api/VCLFont.h"

namespace vindral::vcl {

class TWinControl;

class TControl : public TComponent {
  Q_OBJECT
  Q_PROPERTY(TAlign Align READ Align WRITE SetAlign)
  Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
  Q_PROPERTY(vindral::vcl::TFont* Font READ Font WRITE SetFont)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(int Left READ Left WRITE SetLeft)
  Q_PROPERTY(vindral::vcl::TNotifyEvent OnClick READ OnClick WRITE SetOnClick)
  Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
  Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)
  Q_PROPERTY(int Top READ Top WRITE SetTop)
  Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)

 public:
  enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
  Q_ENUM(TAlign)

  Q_INVOKABLE explicit TControl(QObject* AOwner = nullptr);
  ~TControl() override;
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign A);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool B);
  int Height() const;
  void SetHeight(int V);
  // The control's own font; with ParentFont it follows its parent's.
  TFont* Font() const { return FFont; }
  // A font assigned to the property is copied; nil leaves the font as it is.
  void SetFont(TFont* A) {
    if (A) FFont->Assign(*A);
  }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool B);
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool B);
  QString Hint() const { return FHint; }
  void SetHint(const QString& S);
  int Left() const;
  void SetLeft(int V);
  int Top() const;
  void SetTop(int V);
  bool Visible() const;
  void SetVisible(bool B);
  int Width() const;
  void SetWidth(int V);
  TNotifyEvent OnClick() const { return FOnClick; }
  void SetOnClick(TNotifyEvent AHandler) { FOnClick = std::move(AHandler); }
  // What a click on the control does.
  void Click() {
    if (FOnClick) FOnClick(this);
  }
  // The control this one lies in; cleared when that control goes.
  TWinControl* Parent() const;
  void SetParent(TWinControl* AParent);
  // The Qt widget that shows the control; null for a control without one
  // (its place and size are then only kept) and once Qt freed it with its
  // parent widget.
  QWidget* Widget() const { return FWidget.data(); }

 protected:
  // Hands the control its widget (owned: freed with the control); the place,
  // size, visibility and parent kept so far move to it.
  void SetWidget(QWidget* AWidget);
  // Lays out the controls whose Align is set, inside this control's widget.
  void AlignControls();
  // Gives the widget the font (its parent's with ParentFont), and the
  // controls lying in it theirs.
  void ApplyFont();
  // The font the control shows: its own, or its parent's; null for the
  // default font.
  const TFont* EffectiveFont() const;
  // A form: its widget is a window of its own, never placed in a parent.
  virtual bool IsTopLevel() const { return false; }
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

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
  QPointer<QWidget> FWidget;
  TFont* FFont;
  bool FParentFont = true;
  bool FShowHint = false;
  TNotifyEvent FOnClick;
};

}  // namespace vindral::vcl

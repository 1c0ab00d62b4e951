/*
 * Declares visual controls and a timer whose Qt properties let them be set by name through the
 * meta-object system. Each class keeps its property values in its own fields and passes changes on
 * to a widget or a QTimer. TCustomRadioGroup and TImage also hold a sub-object, the item list or
 * the picture, which reports its changes back to them. Assigning to such a property copies the
 * content and leaves the sub-object in place, so that link survives.
 */
#pragma once
// Panels, radio groups, images and timers of the windowing library.

#include <QImage>
#include <QTimer>
#include <vector>

#include "script/image_api/VCLStdCtrls.h"

class QRadioButton;

namespace vindral::vcl {

// From the outside in, a panel has its outer bevel, the border and the inner bevel, with the
// caption within; BevelWidth applies to both bevels.
class TCustomPanel : public TCustomControl {
  Q_OBJECT
  Q_PROPERTY(vindral::vcl::TStdTypes::TAlignment Alignment READ Alignment WRITE SetAlignment)
  Q_PROPERTY(TPanelBevel BevelInner READ BevelInner WRITE SetBevelInner)
  Q_PROPERTY(TPanelBevel BevelOuter READ BevelOuter WRITE SetBevelOuter)
  Q_PROPERTY(int BevelWidth READ BevelWidth WRITE SetBevelWidth)
  Q_PROPERTY(int BorderWidth READ BorderWidth WRITE SetBorderWidth)
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(int Color READ Color WRITE SetColor)

 public:
  // bvSpace takes up the bevel's width but draws no lines, while bvNone takes up no room.
  enum TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };
  Q_ENUM(TPanelBevel)
  Q_INVOKABLE explicit TCustomPanel(QObject* AOwner = nullptr);
  TStdTypes::TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TStdTypes::TAlignment A);
  TPanelBevel BevelInner() const { return FBevelInner; }
  void SetBevelInner(TPanelBevel A);
  TPanelBevel BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TPanelBevel A);
  int BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int V);
  int BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int V);
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& S);
  int Color() const { return FColor; }
  // Colour has no effect on the layout, so this setter updates the widget's palette without
  // calling Changed.
  void SetColor(int C);

 private:
  // Recomputes the client margins, repaints and realigns the child controls; needed after any
  // change to bevels or border.
  void Changed();
  TStdTypes::TAlignment FAlignment = TStdTypes::taCenter;
  TPanelBevel FBevelInner = bvNone;
  TPanelBevel FBevelOuter = bvRaised;
  int FBevelWidth = 1;
  int FBorderWidth = 0;
  QString FCaption;
  int FColor = clBtnFace;
};

// Adds only a class name and an invokable constructor, with which it can be created through its
// own meta-object.
class TPanel : public TCustomPanel {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TPanel(QObject* AOwner = nullptr) : TCustomPanel(AOwner) {}
};

// A group box of radio buttons, one per item, in Columns columns; OnClick
// runs when the chosen item changes.
class TCustomRadioGroup : public TCustomGroupBox {
  Q_OBJECT
  Q_PROPERTY(int Columns READ Columns WRITE SetColumns)
  Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
  Q_PROPERTY(vindral::vcl::TStrings* Items READ Items WRITE SetItems)

 public:
  Q_INVOKABLE explicit TCustomRadioGroup(QObject* AOwner = nullptr);
  int Columns() const { return FColumns; }
  void SetColumns(int V);
  int ItemIndex() const { return FItemIndex; }
  // Runs Click only if the index really changes after clamping to -1 up to the last item.
  void SetItemIndex(int V);
  TStrings* Items() const { return FItems; }
  // Copies the lines into the existing list, whose overrides rebuild the buttons.
  void SetItems(TStrings* A) { FItems->Assign(A); }
  // Makes the buttons anew after the items changed.
  void UpdateButtons();

 protected:
  // Rearranges the buttons when the group's widget is resized.
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 private:
  // Only places the existing buttons; UpdateButtons is what creates them.
  void ArrangeButtons();
  // Kept between 1 and 16 by SetColumns.
  int FColumns = 1;
  // -1 means that no item is chosen.
  int FItemIndex = -1;
  // An index asked for before its item existed, or -1. UpdateButtons applies it once the list is
  // long enough, and a later valid SetItemIndex drops it.
  int FPendingIndex = -1;
  TStrings* FItems;
  // Button K belongs to item K. They are children of the group box widget, and UpdateButtons
  // deletes and replaces them.
  std::vector<QRadioButton*> FButtons;
  // True while SetItemIndex changes the checks itself, so that the toggled slot does not take them
  // for the user's choice.
  bool FUpdating = false;
};

class TRadioGroup : public TCustomRadioGroup {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TRadioGroup(QObject* AOwner = nullptr) : TCustomRadioGroup(AOwner) {}
};

// The picture of an image control.
class TPicture : public TPersistent {
  Q_OBJECT
  Q_PROPERTY(int Height READ Height)
  Q_PROPERTY(int Width READ Width)

 public:
  Q_INVOKABLE explicit TPicture(QObject* AOwner = nullptr) : TPersistent(AOwner) {}
  const QImage& Graphic() const { return FImage; }
  void SetGraphic(const QImage& AImage);
  int Height() const { return FImage.height(); }
  int Width() const { return FImage.width(); }
  // Called after a new image is stored; it may be empty. TImage sets it on its own picture to
  // resize and repaint.
  std::function<void()> OnChange;

 private:
  // QImage shares its pixels until one copy is modified, so handing pictures around is cheap.
  QImage FImage;
};

// Shows one picture whose place and size follow from Center, Stretch and Proportional, worked out
// anew by PictureRect at each paint.
class TImage : public TGraphicControl {
  Q_OBJECT
  Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
  Q_PROPERTY(bool Center READ Center WRITE SetCenter)
  Q_PROPERTY(vindral::vcl::TNotifyEvent OnDblClick READ OnDblClick WRITE SetOnDblClick)
  Q_PROPERTY(vindral::vcl::TPicture* Picture READ Picture WRITE SetPicture)
  Q_PROPERTY(bool Proportional READ Proportional WRITE SetProportional)
  Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)
  Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)

 public:
  Q_INVOKABLE explicit TImage(QObject* AOwner = nullptr);
  bool AutoSize() const { return FAutoSize; }
  // Switching it on fits the control to a loaded picture at once; switching it off keeps the
  // present size.
  void SetAutoSize(bool B);
  bool Center() const { return FCenter; }
  void SetCenter(bool B);
  TPicture* Picture() const { return FPicture; }
  // A picture assigned to the property is copied; nil leaves it as it is.
  void SetPicture(TPicture* A) {
    if (A && A != FPicture) FPicture->SetGraphic(A->Graphic());
  }
  bool Proportional() const { return FProportional; }
  void SetProportional(bool B);
  bool Stretch() const { return FStretch; }
  void SetStretch(bool B);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool B);
  TNotifyEvent OnDblClick() const { return FOnDblClick; }
  void SetOnDblClick(TNotifyEvent E) { FOnDblClick = std::move(E); }
  // Where the picture lies in the control's client area.
  QRect PictureRect() const;

 protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 private:
  // Applies AutoSize and then repaints; called for a new picture as well as for a changed option.
  void Changed();
  bool FAutoSize = false;
  bool FCenter = false;
  // Created in the constructor and kept from then on; SetPicture changes its content, not this
  // pointer.
  TPicture* FPicture;
  bool FProportional = false;
  bool FStretch = false;
  bool FTransparent = false;
  TNotifyEvent FOnDblClick;
};

// Runs OnTimer every Interval milliseconds while Enabled, once an OnTimer
// is set.
class TTimer : public TComponent {
  Q_OBJECT
  Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
  Q_PROPERTY(int Interval READ Interval WRITE SetInterval)
  Q_PROPERTY(int Left READ Left WRITE SetLeft)
  Q_PROPERTY(vindral::vcl::TNotifyEvent OnTimer READ OnTimer WRITE SetOnTimer)
  Q_PROPERTY(int Top READ Top WRITE SetTop)

 public:
  Q_INVOKABLE explicit TTimer(QObject* AOwner = nullptr);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool B);
  int Interval() const { return FInterval; }
  void SetInterval(int V);
  TNotifyEvent OnTimer() const { return FOnTimer; }
  void SetOnTimer(TNotifyEvent E);
  // Where the designer showed the timer on its form: form descriptions
  // carry it for every component that is no control.
  int Left() const { return FLeft; }
  void SetLeft(int V) { FLeft = V; }
  int Top() const { return FTop; }
  void SetTop(int V) { FTop = V; }
  // Differs from Enabled, which may be true while the timer stands still for want of a handler or
  // a positive interval.
  bool Running() const { return FTimer.isActive(); }

 private:
  // Brings FTimer into line with the three conditions: enabled, a positive interval and a handler.
  void Update();
  bool FEnabled = true;
  int FInterval = 1000;
  int FLeft = 0;
  int FTop = 0;
  TNotifyEvent FOnTimer;
  // Runs only as Update decides, so other code should not start it directly.
  QTimer FTimer;
};

}  // namespace vindral::vcl

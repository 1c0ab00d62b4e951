#pragma once
// Forms: windows of their own that hold controls, shown modeless or modal.
// A modal form runs its own message loop until its ModalResult is set (by
// a button with a ModalResult, Close, or the program quitting).

#include <QEventLoop>
#include <QPointer>

#include "script/image_api/VCLControls.h"

namespace vindral::vcl {

class TScrollingWinControl : public TWinControl {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TScrollingWinControl(QObject* AOwner = nullptr) : TWinControl(AOwner) {}
};

class TCustomForm : public TScrollingWinControl {
  Q_OBJECT
  Q_PROPERTY(bool AutoScroll READ AutoScroll WRITE SetAutoScroll)
  Q_PROPERTY(TBorderIcons BorderIcons READ BorderIcons WRITE SetBorderIcons)
  Q_PROPERTY(TFormBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(int ClientHeight READ ClientHeight WRITE SetClientHeight)
  Q_PROPERTY(int ClientWidth READ ClientWidth WRITE SetClientWidth)
  Q_PROPERTY(int Color READ Color WRITE SetColor)
  Q_PROPERTY(bool KeyPreview READ KeyPreview WRITE SetKeyPreview)
  Q_PROPERTY(bool OldCreateOrder READ OldCreateOrder WRITE SetOldCreateOrder)
  Q_PROPERTY(vindral::vcl::TNotifyEvent OnActivate READ OnActivate WRITE SetOnActivate)
  Q_PROPERTY(vindral::vcl::TNotifyEvent OnDeactivate READ OnDeactivate WRITE SetOnDeactivate)
  Q_PROPERTY(vindral::vcl::TNotifyEvent OnHide READ OnHide WRITE SetOnHide)
  Q_PROPERTY(vindral::vcl::TNotifyEvent OnResize READ OnResize WRITE SetOnResize)
  Q_PROPERTY(vindral::vcl::TNotifyEvent OnShow READ OnShow WRITE SetOnShow)
  Q_PROPERTY(int PixelsPerInch READ PixelsPerInch WRITE SetPixelsPerInch)
  Q_PROPERTY(TPosition Position READ Position WRITE SetPosition)
  Q_PROPERTY(bool Scaled READ Scaled WRITE SetScaled)
  Q_PROPERTY(int TextHeight READ TextHeight WRITE SetTextHeight)
  Q_PROPERTY(TWindowState WindowState READ WindowState WRITE SetWindowState)

 public:
  enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
  Q_ENUM(TFormBorderStyle)
  enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter };
  Q_ENUM(TPosition)
  enum TWindowState { wsNormal, wsMinimized, wsMaximized };
  Q_ENUM(TWindowState)
  enum TBorderIcon { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
  Q_DECLARE_FLAGS(TBorderIcons, TBorderIcon)
  Q_FLAG(TBorderIcons)

  Q_INVOKABLE explicit TCustomForm(QObject* AOwner = nullptr);
  ~TCustomForm() override;

  // Kept as the form description gives them: the scaling of forms drawn
  // at another resolution and the order of the creation events have no
  // meaning here.
  bool AutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool B) { FAutoScroll = B; }
  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool B) { FKeyPreview = B; }
  bool OldCreateOrder() const { return FOldCreateOrder; }
  void SetOldCreateOrder(bool B) { FOldCreateOrder = B; }
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int V) { FPixelsPerInch = V; }
  bool Scaled() const { return FScaled; }
  void SetScaled(bool B) { FScaled = B; }
  int TextHeight() const { return FTextHeight; }
  void SetTextHeight(int V) { FTextHeight = V; }
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons A);
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle A);
  QString Caption() const;
  void SetCaption(const QString& S);
  int ClientHeight() const { return Height(); }
  void SetClientHeight(int V) { SetHeight(V); }
  int ClientWidth() const { return Width(); }
  void SetClientWidth(int V) { SetWidth(V); }
  int Color() const { return FColor; }
  void SetColor(int C);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition A) { FPosition = A; }
  TWindowState WindowState() const;
  void SetWindowState(TWindowState A);

  // Asks whether the form may close (no event of the kind that can refuse
  // reaches scripts, so it may).
  bool CloseQuery() { return true; }
  // A modal form ends its loop with mrCancel; another is hidden.
  void Close();
  void Show();
  void Hide() { SetVisible(false); }
  // Raises the windowing library's error for a hidden or disabled form.
  void SetFocus();
  // Raises for a form that is visible, disabled or already modal.
  int ShowModal();
  bool Active() const;
  int ModalResult() const { return FModalResult; }
  void SetModalResult(int V);
  bool IsModal() const { return FModalLoop != nullptr; }

  TNotifyEvent OnActivate() const { return FOnActivate; }
  void SetOnActivate(TNotifyEvent E) { FOnActivate = std::move(E); }
  TNotifyEvent OnDeactivate() const { return FOnDeactivate; }
  void SetOnDeactivate(TNotifyEvent E) { FOnDeactivate = std::move(E); }
  TNotifyEvent OnHide() const { return FOnHide; }
  void SetOnHide(TNotifyEvent E) { FOnHide = std::move(E); }
  TNotifyEvent OnResize() const { return FOnResize; }
  void SetOnResize(TNotifyEvent E) { FOnResize = std::move(E); }
  TNotifyEvent OnShow() const { return FOnShow; }
  void SetOnShow(TNotifyEvent E) { FOnShow = std::move(E); }

 protected:
  bool IsTopLevel() const override { return true; }
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 private:
  void PlaceOnShow();
  // The focus goes round the controls in their TabOrder.
  void OrderTabs();
  bool FShownOnce = false;
  void UpdateFlags();
  bool FAutoScroll = true;
  bool FKeyPreview = false;
  bool FOldCreateOrder = false;
  int FPixelsPerInch = 96;
  bool FScaled = true;
  int FTextHeight = 13;
  TBorderIcons FBorderIcons = TBorderIcons(biSystemMenu | biMinimize | biMaximize);
  TFormBorderStyle FBorderStyle = bsSizeable;
  int FColor = clBtnFace;
  TPosition FPosition = poDesigned;
  int FModalResult = 0;
  QPointer<QEventLoop> FModalLoop;
  TNotifyEvent FOnActivate, FOnDeactivate, FOnHide, FOnResize, FOnShow;
};

class TForm : public TCustomForm {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TForm(QObject* AOwner = nullptr) : TCustomForm(AOwner) {}
};

// The form a control lies in (the control itself when it is one), or null.
TCustomForm* GetParentForm(TControl* AControl);

}  // namespace vindral::vcl

Q_DECLARE_OPERATORS_FOR_FLAGS(vindral::vcl::TCustomForm::TBorderIcons)

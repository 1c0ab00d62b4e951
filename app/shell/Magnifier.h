#pragma once
// TVindral_Magnifier, "Lupe": a small borderless window showing the screen
// around the pointer enlarged 2 to 12 times, refreshed every 25 ms; with the
// pointer over it, its settings (zoom and cross-hair) instead, on a panel
// that drags the window. One instance at a time; settings in
// "Vindral\Magnifier".

#include <QImage>
#include <QWidget>
#include <functional>

#include "platform/graphics/Colors.h"
#include "platform/graphics/Types.h"

class QCheckBox;
class QLabel;
class QSlider;
class QStackedWidget;
class QTimer;

namespace vindral {

struct TMagnifierSettings {
  int Left = 0, Top = 0, Width = 154, Height = 154;
  int Zoom = 1;
  bool CrossHair = true;
};
// Reads take S's values as defaults; Zoom is kept to 1 .. 6 and the size to
// at least 40 x 40.
void ReadMagnifierSettings(TMagnifierSettings& S);
void WriteMagnifierSettings(const TMagnifierSettings& S);

// The screen rectangle (right and bottom exclusive) shown in a picture of
// Width x Height at zoom position Zoom (1 .. 6, i.e. 2 x Zoom times), kept
// on a desktop of DesktopWidth x DesktopHeight.
TRect MagnifierSourceRect(TPoint Pointer, int Width, int Height, int Zoom, int DesktopWidth, int DesktopHeight);
// Where the cross-hair's centre lies in a picture of Width x Height showing
// Source: the middle of the pointer's pixel as stretched. The half-sizes are
// rounded, so the stretch is not exactly 2 x Zoom (150 / 12 = 12.5 at
// position 6) and the pixel's place must come from the real factor.
TPoint MagnifierCrossHair(TPoint Pointer, const TRect& Source, int Width, int Height);

class TMagnifierPicture;
class TScreenGrab;

class TVindral_Magnifier : public QWidget {
  Q_OBJECT

 public:
  // Opens the single instance over Owner (the main window) or gives the
  // one that is open.
  static TVindral_Magnifier* ShowMagnifier(QWidget* Owner);
  // Nullptr when none is open.
  static TVindral_Magnifier* Instance();
  // Called when the window closes (the caller unchecks its menu item).
  std::function<void()> OnClosed;

  int Zoom() const;
  void SetZoom(int Position);
  bool CrossHair() const;
  void SetCrossHair(bool Value);
  // One refresh with the pointer at Pointer on the given screen picture
  // (tests and platforms without X11); the timer grabs the screen itself.
  void ShowScreen(const QImage& Screen, TPoint Pointer);
  // The picture as last drawn.
  QImage Picture() const;
  bool SettingsShown() const;

  QSlider* sldZoomFactor;
  QCheckBox* chkCrossHair;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  explicit TVindral_Magnifier(QWidget* Owner);
  ~TVindral_Magnifier() override;
  void TimerTimer();
  void Draw(const QImage& Part, const TRect& Source, TPoint Pointer);

  QStackedWidget* FPages;
  TMagnifierPicture* FImage;
  QWidget* FConfig;
  QTimer* FTimer;
  QPoint FDragOffset;
  bool FDragging = false;
  TScreenGrab* FGrabber;
};

}  // namespace vindral

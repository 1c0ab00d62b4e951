#pragma once
// The splash screen shown while the program starts. It closes once the
// start-up has finished (the main window takes the focus) and at least
// 3 seconds have passed. Its version texts stay for the rest of the run: the
// main window puts the short version into its caption.

#include <QPixmap>
#include <QWidget>

#include <string>

#include "foundation/program/InfVer.h"

class QLabel;
class QTimer;

namespace vindral {

class TVindral_SplashDlg : public QWidget {
  Q_OBJECT

 public:
  explicit TVindral_SplashDlg(QWidget* parent = nullptr);
  ~TVindral_SplashDlg() override;

  // The timer and the deactivation each lower the counter by one; at 0 the
  // form goes. A host that must remove the splash at once sets the counter
  // to 0 and calls Deactivate.
  void Deactivate();
  void TimerElapsed();

  int CloseCounter = 2;
  bool Designing = false;
  TInfoVersion Info;
  QTimer* Timer;
  QLabel *TheLabel, *NameLabel, *VersionLabel, *CopyrightLabel, *BuildLabel;

  static constexpr int kWidth = 412;
  static constexpr int kHeight = 485;
  static constexpr int kShowMilliseconds = 3000;

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void Lower();
  // Drawn once: the outline and every paint use it.
  QPixmap FPicture;
  bool FClosing = false;
  bool FDeactivated = false;
};

class TSplashScreen {
 public:
  // Creates and shows the splash.
  TSplashScreen();
  void ShowSplash();
  static bool IsShown();
};

// The splash form on the screen now; nullptr when none is.
TVindral_SplashDlg* CurrentSplash();

// Shows the splash at start-up (the component is freed again at once; the
// form stays until it closes itself).
void ShowStartupSplash();

// The main window is on the screen: the start-up has finished. Counts as the
// splash's deactivation (once, also when the main window takes the focus
// later), so it closes now if its show time is over, else when it is. The
// window manager need not hand the main window the focus for it to go.
void SplashStartupFinished();

// Set when the splash is shown, kept until the program ends.
const std::string& SplashVersionShort();
const std::string& SplashFileVersion();
const std::string& SplashCopyright();

// The splash picture and its outline.
QPixmap SplashPicture();

// Draws the splash picture on a thread of its own, beside the rest of the
// start-up; the splash takes it when it is made. Only once the application
// object exists.
void PrepareSplashPicture();

}  // namespace vindral

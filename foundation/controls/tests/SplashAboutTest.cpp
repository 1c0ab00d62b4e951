// The splash screen's timing and texts, and the about box.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QPointer>
#include <QTimer>

#include <memory>

#include "foundation/controls/Splash.h"
#include "foundation/controls/TW_About.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;

namespace {

void DeleteLater() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TVindral_SplashDlg* Show() {
  ShowStartupSplash();
  TVindral_SplashDlg* splash = CurrentSplash();
  EXPECT_NE(splash, nullptr);
  return splash;
}

}  // namespace

TEST(Splash, ShowsTheVersionTextsAndKeepsThem) {
  TVindral_SplashDlg* splash = Show();
  ASSERT_TRUE(TSplashScreen::IsShown());
  EXPECT_EQ(splash->size(), QSize(412, 485));
  EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(splash->VersionLabel->text(), "Version: 1.00");
  EXPECT_EQ(splash->BuildLabel->text(), "Build 1.0.0.0");
  EXPECT_EQ(splash->CopyrightLabel->text(), "Copyright © Tarnwick");
  EXPECT_EQ(splash->NameLabel->text(), "VINDRAL");
  EXPECT_EQ(splash->Timer->interval(), 3000);
  EXPECT_TRUE(splash->Timer->isSingleShot());
  EXPECT_TRUE(splash->Timer->isActive());
  splash->CloseCounter = 0;
  splash->Deactivate();
  DeleteLater();
  EXPECT_EQ(SplashVersionShort(), "1.00");  // kept after the splash is gone
  EXPECT_EQ(SplashFileVersion(), "1.0.0.0");
}

TEST(Splash, StaysAtLeastTheShowTimeWhenTheMainWindowTakesTheFocusEarly) {
  TVindral_SplashDlg* splash = Show();
  splash->Deactivate();
  splash->Deactivate();  // the same change of focus reported twice counts once
  EXPECT_TRUE(TSplashScreen::IsShown());
  splash->TimerElapsed();  // what the timer calls when it fires
  EXPECT_FALSE(TSplashScreen::IsShown());
  DeleteLater();
}

TEST(Splash, StaysUntilTheMainWindowTakesTheFocusAfterTheShowTime) {
  TVindral_SplashDlg* splash = Show();
  splash->TimerElapsed();  // what the timer calls when it fires
  EXPECT_TRUE(TSplashScreen::IsShown());
  EXPECT_TRUE(splash->isVisible());
  splash->Deactivate();
  EXPECT_FALSE(TSplashScreen::IsShown());
  DeleteLater();
}

TEST(Splash, AHostCanRemoveItAtOnce) {
  TVindral_SplashDlg* splash = Show();
  QPointer<TVindral_SplashDlg> guard(splash);
  splash->CloseCounter = 0;
  splash->Deactivate();
  EXPECT_FALSE(TSplashScreen::IsShown());
  DeleteLater();
  EXPECT_TRUE(guard.isNull());
}

TEST(About, FillsTitleVersionMemoryAndProcessor) {
  TAbout about;
  about.Fill();
  EXPECT_EQ(about.size(), QSize(401, 410));
  EXPECT_EQ(about.windowTitle(), "Info über controls_tests");
  EXPECT_EQ(about.TitleLabel->text(), "controls_tests");
  EXPECT_EQ(about.MakerLabel->text(), "Tarnwick");
  // The test program is marked as a pre-release.
  EXPECT_EQ(about.VersionLabel->text(), "Version 1.00   (Beta-Build 1.0.0.0)");
  EXPECT_TRUE(about.MemoryLabel->text().endsWith(" KB"));
  EXPECT_TRUE(about.PlatformLabel->text().endsWith(" oder kompatibel"));
  EXPECT_TRUE(about.PlatformLabel->text().contains(" x "));
  EXPECT_EQ(about.CopyrightLabel->text(), "Copyright © Tarnwick");
  EXPECT_EQ(about.OkButton->text(), "OK");
  EXPECT_TRUE(about.OkButton->isDefault());
  EXPECT_EQ(about.MailCaption->text(), "E-Mail:");
  EXPECT_EQ(about.MemoryCaption->text(), "Verfügbarer Arbeitsspeicher:");
}

TEST(About, ShowAboutTakesCaptionAndTitleWhenGiven) {
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* about = qobject_cast<TAbout*>(w)) {
        EXPECT_EQ(about->windowTitle(), "Über dieses Programm");
        EXPECT_EQ(about->TitleLabel->text(), "Mein Titel");
        about->OkButton->click();
      }
  });
  ShowAbout("Über dieses Programm", "Mein Titel");
}

// Writes pictures of the splash and the about box for a person to look at
// (VINDRAL_SCREENSHOTS names the folder).
TEST(About, RendersForAScreenshot) {
  const char* folder = std::getenv("VINDRAL_SCREENSHOTS");
  TVindral_SplashDlg* splash = Show();
  QImage splashImage = splash->grab().toImage();
  TAbout about;
  about.Fill();
  QImage aboutImage = about.grab().toImage();
  EXPECT_EQ(splashImage.size(), QSize(412, 485));
  EXPECT_EQ(aboutImage.size(), QSize(401, 410));
  // The picture is not blank: the lens and the text panel differ.
  EXPECT_NE(splashImage.pixel(206, 150), splashImage.pixel(206, 450));
  if (folder) {
    splashImage.save(QString(folder) + "/splash.png");
    aboutImage.save(QString(folder) + "/about.png");
    if (QGuiApplication::platformName() == "xcb") {
      // The real windows on the X display, as a person sees them.
      about.show();
      about.move(560, 40);
      for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      QGuiApplication::primaryScreen()->grabWindow(0).save(QString(folder) + "/screen.png");
    }
  }
  splash->CloseCounter = 0;
  splash->Deactivate();
  DeleteLater();
}

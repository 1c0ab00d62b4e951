// The splash screen's timing and texts, and the about box.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdlib>
#include <memory>

#include "foundation/controls/Splash.h"
#include "foundation/controls/TW_About.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;

namespace {

void DeleteLater() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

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

TEST(Splash, GoesOnceTheMainWindowShowsAndTheShowTimeIsOver) {
  // Either order of the two events closes it; the main window's later focus
  // does not count a second time.
  for (const bool ShownFirst : {true, false}) {
    SCOPED_TRACE(ShownFirst);
    TVindral_SplashDlg* splash = Show();
    if (ShownFirst) {
      SplashStartupFinished();
      splash->Deactivate();
      EXPECT_TRUE(TSplashScreen::IsShown());
      splash->TimerElapsed();
    } else {
      splash->TimerElapsed();
      EXPECT_TRUE(TSplashScreen::IsShown());
      SplashStartupFinished();
    }
    EXPECT_FALSE(TSplashScreen::IsShown());
    DeleteLater();
  }
  SplashStartupFinished();  // no splash: nothing to do
  EXPECT_FALSE(TSplashScreen::IsShown());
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

namespace {

// How many of a grid of points of the picture the screen shows in the same
// colour (within a small tolerance) where the window stands.
int MatchingPoints(const QImage& screen, const QImage& picture, QPoint origin, int& points) {
  int matching = 0;
  points = 0;
  for (int y = 10; y < picture.height() - 10; y += 25)
    for (int x = 10; x < picture.width() - 10; x += 25) {
      ++points;
      QColor a = screen.pixelColor(origin + QPoint(x, y)), b = picture.pixelColor(x, y);
      if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24)
        ++matching;
    }
  return matching;
}

}  // namespace

// Writes pictures of the splash and the about box for a person to look at
// (VINDRAL_SCREENSHOTS names the folder). On an X display the real windows
// must show on the screen as they draw themselves.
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
  }
  if (QGuiApplication::platformName() == "xcb") {
    about.show();
    about.move(0, 0);
    // The X server maps and paints in its own time (slow on a busy machine):
    // look at the screen until the about box is there, for up to ten seconds.
    QImage screen;
    int points = 0, matching = 0;
    for (int i = 0; i < 200 && matching <= points * 9 / 10; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
      matching = MatchingPoints(screen, aboutImage, about.geometry().topLeft(), points);
    }
    if (folder) screen.save(QString(folder) + "/screen.png");
    // The splash stands centred on the screen, the about box at its corner;
    // where they overlap the about box is on top, so only its points count there.
    QRect screenRect = QGuiApplication::primaryScreen()->geometry();
    QPoint splashAt(screenRect.width() / 2 - 412 / 2, screenRect.height() / 2 - 485 / 2);
    EXPECT_EQ(splash->pos(), splashAt);
    EXPECT_GT(matching, points * 9 / 10);
    QImage lower = splashImage.copy(0, 300, 412, 185);  // the text panel, below the about box
    if (splashAt.y() + 300 >= about.geometry().bottom()) {
      matching = MatchingPoints(screen, lower, splashAt + QPoint(0, 300), points);
      EXPECT_GT(matching, points * 9 / 10);
    }
  }
  splash->CloseCounter = 0;
  splash->Deactivate();
  DeleteLater();
}

// The picture is cut to its rounded outline: the corners clear, the field whole.
TEST(SplashPicture, IsCutToItsRoundedOutline) {
  const QImage spot = SplashPicture().toImage();
  ASSERT_EQ(spot.size(), QSize(TVindral_SplashDlg::kWidth, TVindral_SplashDlg::kHeight));
  const int w = spot.width(), h = spot.height();
  for (QPoint corner : {QPoint(1, 1), QPoint(w - 2, 1), QPoint(1, h - 2), QPoint(w - 2, h - 2)})
    EXPECT_EQ(qAlpha(spot.pixel(corner)), 0) << corner.x() << "," << corner.y();
  for (QPoint inside : {QPoint(w / 2, 5), QPoint(12, 12), QPoint(w / 2, 150), QPoint(w / 2, h - 5)})
    EXPECT_EQ(qAlpha(spot.pixel(inside)), 255) << inside.x() << "," << inside.y();
}

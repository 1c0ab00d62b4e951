// The player in a real window on an X display: every effect runs threaded
// and ends showing its picture on the screen, and five effects leave a
// screenshot halfway for a person to look at. Skipped without X (the
// offscreen platform has no screen to read back).

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QRadialGradient>
#include <QScreen>
#include <QTest>

#include "player/PSEffect.h"
#include "player/ShowPlayer.h"

namespace vindral::player {
namespace {

QImage OldPicture() {
  QImage Image(640, 480, QImage::Format_RGB32);
  QPainter Canvas(&Image);
  QLinearGradient Sky(0, 0, 0, 480);
  Sky.setColorAt(0, QColor(10, 30, 90));
  Sky.setColorAt(1, QColor(120, 180, 230));
  Canvas.fillRect(Image.rect(), Sky);
  Canvas.setPen(Qt::white);
  Canvas.setFont(QFont("DejaVu Sans", 48));
  Canvas.drawText(Image.rect(), Qt::AlignCenter, "Altes Bild");
  return Image;
}

QImage NewPicture() {
  QImage Image(640, 480, QImage::Format_RGB32);
  QPainter Canvas(&Image);
  QRadialGradient Sun(320, 240, 300);
  Sun.setColorAt(0, QColor(255, 230, 80));
  Sun.setColorAt(1, QColor(200, 40, 30));
  Canvas.fillRect(Image.rect(), Sun);
  Canvas.setPen(QPen(Qt::black, 6));
  for (int X = 0; X < 640; X += 80) Canvas.drawLine(X, 0, X, 480);
  Canvas.setFont(QFont("DejaVu Sans", 48));
  Canvas.drawText(Image.rect(), Qt::AlignCenter, "Neues Bild");
  return Image;
}

QImage Screen(QWidget& Window) {
  return QGuiApplication::primaryScreen()->grabWindow(Window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

class PlayerOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X display";
  }
};

TEST_F(PlayerOnXvfb, EveryEffectEndsOnTheScreen) {
  TShowPlayer Player;
  Player.SetDelay(1);
  Player.SetStep(20);
  const QImage Old = OldPicture(), New = NewPicture();
  Player.SetPicture(Old);
  Player.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Player));
  Player.SetStyle(53);
  Player.Execute();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Player.Busy(); }, 10000));
  for (int Style = 1; Style <= EffectCount; ++Style) {
    SCOPED_TRACE(Style);
    Player.SetStyle(Style);
    Player.SetPicture(Style % 2 ? New : Old);
    Player.Execute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Player.Busy(); }, 10000));
    QCoreApplication::processEvents();
    ASSERT_EQ(Screen(Player), Player.Picture());
  }
}

TEST_F(PlayerOnXvfb, HalfwayScreenshots) {
  const QString Folder = QString(VINDRAL_BINARY_DIR) + "/player/screens";
  QDir().mkpath(Folder);
  const QImage Old = OldPicture(), New = NewPicture();
  for (int Style : {14, 60, 84, 116, 118, 119, 150}) {
    SCOPED_TRACE(Style);
    TShowPlayer Player;
    Player.SetManual(true);
    Player.SetPicture(Old);
    Player.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Player));
    Player.Execute();
    Player.SetProgress(100);
    Player.Stop();
    Player.SetStyle(Style);
    Player.SetPicture(New);
    Player.Execute();
    Player.SetProgress(50);
    QCoreApplication::processEvents();
    const QImage Shot = Screen(Player);
    ASSERT_EQ(Shot, Player.FrameSnapshot()) << "the screen shows the frame";
    EXPECT_NE(Shot, Old);
    EXPECT_NE(Shot, New);
    Shot.save(Folder + QString("/effect-%1.png").arg(Style, 3, 10, QChar('0')));
    Player.Stop();
  }
}

}  // namespace
}  // namespace vindral::player

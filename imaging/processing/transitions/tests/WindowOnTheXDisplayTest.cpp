// A window on the X display plays transitions with the real timer and clock;
// screenshots of the whole screen (ImageMagick's import) show the frames.
// Runs only on an X display (the CTest test TransitionWindowOnTheXDisplay
// starts it there); the screenshots stay in the build tree for a look.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "imaging/processing/transitions/tests/TransitionTestUtil.h"

namespace vindral {
namespace {

class TTransitionWindow : public QRasterWindow, public TPxTransitionOwner {
 public:
  QImage Shown;
  void PaintFrame(const TBitmap& Frame) override {
    Shown = Frame.Image().copy();
    update();
  }
  TColor Background() override { return 0x00404040; }
  TSize ClientSize() override { return {width(), height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter P(this);
    if (!Shown.isNull()) P.drawImage(0, 0, Shown);
  }
};

const QRgb kSky = qRgb(30, 90, 200), kSun = qRgb(250, 240, 120), kTargetColour = qRgb(230, 100, 20);

// The source: a blue sky with a sun; the target: orange with dark stripes.
TBitmap SourcePicture(int W, int H) {
  return testing::Picture(W, H, [W, H](int X, int Y) {
    const int Dx = X - W / 3, Dy = Y - H / 3;
    return Dx * Dx + Dy * Dy < (H / 6) * (H / 6) ? kSun : kSky;
  });
}
TBitmap TargetPicture(int W, int H) {
  return testing::Picture(W, H, [](int X, int) { return X % 60 < 50 ? kTargetColour : qRgb(60, 30, 10); });
}

std::string ShotDir() {
  const std::string Dir = std::string(VINDRAL_BINARY_DIR) + "/transition-screenshots";
  std::filesystem::create_directories(Dir);
  return Dir;
}

QImage Screenshot(const std::string& File) {
  const std::string Command = "import -window root " + File;
  if (std::system(Command.c_str()) != 0) return QImage();
  return QImage(QString::fromStdString(File));
}

bool Near(QRgb A, QRgb B, int Tolerance) {
  return std::abs(qRed(A) - qRed(B)) <= Tolerance && std::abs(qGreen(A) - qGreen(B)) <= Tolerance &&
         std::abs(qBlue(A) - qBlue(B)) <= Tolerance;
}

struct TShots {
  QImage Middle, Last;
  int MiddleStep = -1;
};

TShots Play(TTransitionWindow& Window, TPxTransitionType Code, const std::string& Name) {
  TShots Shots;
  TPxTransitionEffects Engine(&Window);
  const int W = Window.width(), H = Window.height();
  Engine.SetOnTransitionPaint([&](TPxTransitionOwner*, TBitmap*, TPxTransitionEffects*, int Step) {
    if (Shots.MiddleStep < 0 && Step >= 480) {
      Shots.MiddleStep = Step;
      QCoreApplication::processEvents();
      Shots.Middle = Screenshot(ShotDir() + "/" + Name + "-middle.png");
    }
  });
  bool Stopped = false;
  Engine.FOnTransitionStop = [&](TPxTransitionOwner*) { Stopped = true; };
  Engine.Start(SourcePicture(W, H), TargetPicture(W, H), Code, 3000, ietmLinear, true);
  QElapsedTimer Clock;
  Clock.start();
  while (!Stopped && Clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  // The last paint is queued: give the window and the X server time to show
  // it (a screenshot in the middle can take longer than the whole duration,
  // so the stop may come right after it).
  // On a loaded machine that can take a while, so shoot again until the
  // screen shows what the window last painted (or a few seconds pass).
  const QPoint Origin = Window.mapToGlobal(QPoint(0, 0));
  Clock.restart();
  do {
    QElapsedTimer Settle;
    Settle.start();
    while (Settle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    Shots.Last = Screenshot(ShotDir() + "/" + Name + "-last.png");
    if (Shots.Last.isNull() || Window.Shown.isNull()) break;
    bool Same = true;
    for (int X = 5; X < W && Same; X += 50)
      Same = Near(Shots.Last.pixel(Origin.x() + X, Origin.y() + H / 2), Window.Shown.pixel(X, H / 2), 2);
    if (Same) break;
  } while (Clock.elapsed() < 5000);
  return Shots;
}

class TransitionWindowOnTheXDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X display";
    if (std::system("command -v import >/dev/null") != 0) GTEST_SKIP() << "ImageMagick's import is missing";
    Window.setGeometry(0, 0, 480, 320);
    Window.show();
    QElapsedTimer Clock;
    Clock.start();
    while (!Window.isExposed() && Clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    Origin = Window.mapToGlobal(QPoint(0, 0));
  }
  QRgb At(const QImage& Shot, int X, int Y) { return Shot.pixel(Origin.x() + X, Origin.y() + Y); }
  TTransitionWindow Window;
  QPoint Origin;
};

TEST_F(TransitionWindowOnTheXDisplay, CrossFadeBlendsThenShowsTheTarget) {
  const TShots Shots = Play(Window, iettCrossDissolve, "cross-fade");
  ASSERT_FALSE(Shots.Middle.isNull());
  ASSERT_FALSE(Shots.Last.isNull());
  // Halfway the sky and the orange blend about evenly.
  const QRgb Mid = At(Shots.Middle, 400, 250);
  const double T = Shots.MiddleStep / 1024.0;
  const QRgb Expected =
      qRgb(int(qRed(kSky) * (1 - T) + qRed(kTargetColour) * T), int(qGreen(kSky) * (1 - T) + qGreen(kTargetColour) * T),
           int(qBlue(kSky) * (1 - T) + qBlue(kTargetColour) * T));
  EXPECT_TRUE(Near(Mid, Expected, 12)) << std::hex << Mid << " " << Expected;
  EXPECT_TRUE(Near(At(Shots.Last, 400, 250), kTargetColour, 2));
  EXPECT_TRUE(Near(At(Shots.Last, 55, 250), qRgb(60, 30, 10), 2));
}

TEST_F(TransitionWindowOnTheXDisplay, RandomHeartsRevealTheTargetThenShowItWhole) {
  const TShots Shots = Play(Window, iettRandomHearts, "random-hearts");
  ASSERT_FALSE(Shots.Middle.isNull());
  ASSERT_FALSE(Shots.Last.isNull());
  int Source = 0, Target = 0, All = 0;
  for (int Y = 0; Y < 320; Y += 4)
    for (int X = 0; X < 480; X += 4) {
      const QRgb P = At(Shots.Middle, X, Y);
      ++All;
      Source += Near(P, kSky, 3) || Near(P, kSun, 3);
      Target += Near(P, kTargetColour, 3) || Near(P, qRgb(60, 30, 10), 3);
    }
  EXPECT_GT(Source, All / 8);
  EXPECT_GT(Target, All / 8);
  EXPECT_EQ(Source + Target, All);
  for (int X : {10, 200, 470})
    EXPECT_TRUE(Near(At(Shots.Last, X, 100), TargetPicture(480, 320).Image().pixel(X, 100), 2));
}

}  // namespace
}  // namespace vindral

// The threaded player on an X screen: 1920 x 1080, one percent a frame and
// a Delay of 16 ms (62.5 frames a second at most), counting the frames that
// reach the window. The peer is a plain widget that a 16 ms timer repaints
// with a full 1920 x 1080 picture, Qt's own painting path at the same pace.
// Run under xvfb-run -s '-screen 0 1920x1080x24'.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <atomic>

#include "player/ShowPlayer.h"

namespace {

using namespace vindral::player;

constexpr int Width = 1920, Height = 1080;

QImage Picture(QColor A, QColor B) {
  QImage Image(Width, Height, QImage::Format_RGB32);
  QPainter Canvas(&Image);
  QLinearGradient Gradient(0, 0, Width, Height);
  Gradient.setColorAt(0, A);
  Gradient.setColorAt(1, B);
  Canvas.fillRect(Image.rect(), Gradient);
  return Image;
}

class TCountingPlayer : public TShowPlayer {
 public:
  int Paints = 0;

 protected:
  void paintEvent(QPaintEvent* Event) override {
    ++Paints;
    TShowPlayer::paintEvent(Event);
  }
};

class TTimedWidget : public QWidget {
 public:
  QImage Image = Picture(Qt::red, Qt::blue);
  int Paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++Paints;
    QPainter(this).drawImage(0, 0, Image);
  }
};

void BM_PlayerOnScreen(benchmark::State& State) {
  const int Style = int(State.range(0));
  TCountingPlayer Player;
  Player.SetPicture(Picture(Qt::black, Qt::white));
  Player.show();
  if (!QTest::qWaitForWindowExposed(&Player)) {
    State.SkipWithError("no window");
    return;
  }
  Player.SetStyle(Style);
  Player.SetStep(1);
  Player.SetDelay(16);
  const QImage Pictures[2] = {Picture(Qt::darkGreen, Qt::yellow), Picture(Qt::black, Qt::white)};
  int Turn = 0;
  double Seconds = 0;
  int Frames = 0;
  for (auto _ : State) {
    Player.SetPicture(Pictures[Turn++ % 2]);
    Player.Paints = 0;
    QElapsedTimer Clock;
    Clock.start();
    Player.Execute();
    while (Player.Busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    Seconds += Clock.nsecsElapsed() / 1e9;
    Frames += Player.Paints;
  }
  State.counters["fps"] = Frames / Seconds;
  State.SetLabel(Player.StyleName());
}

void BM_TimerRepaintPeer(benchmark::State& State) {
  TTimedWidget Widget;
  Widget.resize(Width, Height);
  Widget.show();
  if (!QTest::qWaitForWindowExposed(&Widget)) {
    State.SkipWithError("no window");
    return;
  }
  double Seconds = 0;
  int Frames = 0;
  for (auto _ : State) {
    Widget.Paints = 0;
    QTimer Timer;
    Timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&Timer, &QTimer::timeout, &Widget, [&] { Widget.repaint(); });
    QElapsedTimer Clock;
    Clock.start();
    Timer.start(16);
    while (Widget.Paints < 100) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    Seconds += Clock.nsecsElapsed() / 1e9;
    Frames += Widget.Paints;
  }
  State.counters["fps"] = Frames / Seconds;
  State.SetLabel("plain widget, 16 ms timer");
}

}  // namespace

// One family each: block, push, bars, shred, curve, triangle grid, fade,
// pivot, speckle, squares, sweep, rotation.
BENCHMARK(BM_PlayerOnScreen)
    ->Arg(1)
    ->Arg(51)
    ->Arg(128)
    ->Arg(86)
    ->Arg(100)
    ->Arg(84)
    ->Arg(117)
    ->Arg(118)
    ->Arg(119)
    ->Arg(123)
    ->Arg(127)
    ->Arg(143)
    ->Arg(150)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_TimerRepaintPeer)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// One dab of a stroke with the largest brush (255 pixels, soft round tip,
// density 128) on a 6000 x 4000 image, and the repaint of the 1920 x 1080
// view that follows each dab (render into the back buffer, copy to the
// screen). In the same run QPainter draws a radial-gradient disc of the same
// size per dab onto the same image, with the same repaint after it. The
// goal is 60 dabs a second or more; the ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "../imaging/RatioReporter.h"
#include "app/paint/PaintEngine.h"
#include "app/view/PxViewRender.h"

using namespace vindral;

namespace {

constexpr int kWidth = 6000, kHeight = 4000, kClientWidth = 1920, kClientHeight = 1080, kBrush = 255;

void FillPhoto(uint8_t* Row, int Y) {
  for (int X = 0; X < kWidth; ++X) {
    Row[3 * X] = static_cast<uint8_t>(X * 255 / kWidth);
    Row[3 * X + 1] = static_cast<uint8_t>(Y * 255 / kHeight);
    Row[3 * X + 2] = static_cast<uint8_t>(((X / 40 + Y / 40) % 2) * 200);
  }
}

TPxViewModel& Model() {
  static std::unique_ptr<TPxViewModel> M;
  if (!M) {
    M = std::make_unique<TPxViewModel>();
    M->Bitmap()->SetLocation(pxMemory);
    M->Bitmap()->Allocate(kWidth, kHeight, px24RGB);
    for (int Y = 0; Y < kHeight; ++Y) FillPhoto(M->Bitmap()->GetScanline(Y), Y);
    M->SetClientSize(kClientWidth, kClientHeight);
    M->SetZoom(100);
    M->SetViewXY(M->MaxViewX() / 2, M->MaxViewY() / 2);
  }
  return *M;
}

// The dab's centre walks to and fro across the visible part, 4 pixels a dab.
TPoint DabPoint(int64_t I) {
  const TRect V = Model().VisibleBitmapRect();
  const int Span = V.Right - V.Left - 2 * kBrush;
  const int Step = static_cast<int>((I * 4) % (2 * Span));
  const int X = V.Left + kBrush + (Step < Span ? Step : 2 * Span - Step);
  return TPoint{X, (V.Top + V.Bottom) / 2 + static_cast<int>(I % 7) * 3};
}

struct TScreen {
  TBitmap Buffer;
  QImage Screen{kClientWidth, kClientHeight, QImage::Format_RGB32};
  TPxRenderOptions Options;
  TScreen() {
    Buffer.SetPixelFormat(pf24bit);
    Buffer.SetSize(kClientWidth, kClientHeight);
    Options.Style = iebsChessboard;
  }
  void Repaint() {
    RenderView(Model(), Buffer, Options);
    QPainter P(&Screen);
    P.drawImage(0, 0, Buffer.Image());
  }
};

// Range 0: a brush stroke (pixels a dab covered already at full strength
// are skipped); 1: the spray, whose every dab blends every tip pixel.
void BM_StrokeDab(benchmark::State& State) {
  const bool Spray = State.range(0) == 1;
  TPaintEngine Engine;
  Engine.BuildBrushTip(kBrush, 3, 128, ptBrush);
  TPxBitmap& Image = *Model().Bitmap();
  Engine.BeginStroke(Image.Width(), Image.Height());
  TPaintSettings S;
  S.Tool = Spray ? ptSpray : ptBrush;
  S.Density = 128;
  S.PaintColor = 0x3050F0;
  S.BackgroundLayer = true;
  TScreen Screen;
  int64_t I = 0;
  for (auto _ : State) {
    const TPoint P = DabPoint(I++);
    Engine.PaintDab(TPaintTarget{&Image}, S, P.X, P.Y);
    Screen.Repaint();
    benchmark::DoNotOptimize(Screen.Screen.constBits());
  }
  Engine.EndStroke();
  State.counters["dabs_per_s"] =
      benchmark::Counter(static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
}

void BM_QPainterRadialDab(benchmark::State& State) {
  TPxBitmap& Image = *Model().Bitmap();
  // The same photo as a QImage that QPainter draws on directly (the view
  // repaints from the bitmap, which both sides leave as it is meant to look).
  QImage Photo(kWidth, kHeight, QImage::Format_RGB32);
  for (int Y = 0; Y < kHeight; ++Y) {
    const uint8_t* Row = Image.GetScanline(Y);
    auto* Out = reinterpret_cast<QRgb*>(Photo.scanLine(Y));
    for (int X = 0; X < kWidth; ++X) Out[X] = qRgb(Row[3 * X + 2], Row[3 * X + 1], Row[3 * X]);
  }
  TScreen Screen;
  int64_t I = 0;
  for (auto _ : State) {
    const TPoint P = DabPoint(I++);
    {
      QPainter Painter(&Photo);
      Painter.setRenderHint(QPainter::Antialiasing, true);
      QRadialGradient G(P.X, P.Y, kBrush / 2.0);
      G.setColorAt(0, QColor(0xF0, 0x50, 0x30, 128));
      G.setColorAt(0.8, QColor(0xF0, 0x50, 0x30, 128));
      G.setColorAt(1, QColor(0xF0, 0x50, 0x30, 0));
      Painter.setPen(Qt::NoPen);
      Painter.setBrush(G);
      Painter.drawEllipse(QPointF(P.X, P.Y), kBrush / 2.0, kBrush / 2.0);
    }
    Screen.Repaint();
    benchmark::DoNotOptimize(Screen.Screen.constBits());
  }
  State.counters["dabs_per_s"] =
      benchmark::Counter(static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_StrokeDab)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QPainterRadialDab)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  for (auto* Times : {&Reporter.RealMilliseconds, &Reporter.CpuMilliseconds}) {
    const double Qt = TRatioReporter::Find(*Times, "BM_QPainterRadialDab");
    std::printf("\n%s\n", Times == &Reporter.RealMilliseconds ? "wall clock" : "processor time");
    for (const char* Kind : {"0", "1"}) {
      const double Ours = TRatioReporter::Find(*Times, std::string("BM_StrokeDab/") + Kind);
      std::printf(
          "%-6s dab + repaint %.2f ms (%.0f dabs/s), QPainter %.2f ms (%.0f dabs/s), ratio %.2f, 60 dabs/s %s\n",
          Kind[0] == '0' ? "stroke" : "spray", Ours, Ours > 0 ? 1000 / Ours : 0.0, Qt, Qt > 0 ? 1000 / Qt : 0.0,
          Qt > 0 ? Ours / Qt : 0.0, Ours > 0 && 1000 / Ours >= 60 ? "met" : "missed");
    }
  }
  benchmark::Shutdown();
  return 0;
}

// One repaint of a 1920 x 1080 view over a 24-megapixel RGB photo at 100 %,
// 33 % and 400 %: the view's render of background and layers into its 24-bit
// back buffer plus the copy of that buffer to the (here offscreen) screen,
// and in the same run QPainter::drawImage of the same part at that scale
// (no smoothing). The goal is under 16 ms a frame; the ratio against
// QPainter is printed at the end.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "../imaging/RatioReporter.h"
#include "app/view/PxViewRender.h"

using namespace vindral;

namespace {

constexpr int kWidth = 6000, kHeight = 4000, kClientWidth = 1920, kClientHeight = 1080;

void FillPhoto(TPxBitmap& Image) {
  uint32_t State = 1;
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* Row = Image.GetScanline(y);
    for (int x = 0; x < kWidth; ++x) {
      State = State * 1664525u + 1013904223u;
      const int Noise = static_cast<int>(State >> 28) - 8;
      Row[3 * x] = static_cast<uint8_t>(std::clamp(x * 255 / kWidth + Noise, 0, 255));
      Row[3 * x + 1] = static_cast<uint8_t>(std::clamp(y * 255 / kHeight + Noise, 0, 255));
      Row[3 * x + 2] = static_cast<uint8_t>(std::clamp(((x / 40 + y / 40) % 2) * 200 + Noise, 0, 255));
    }
  }
}

TPxViewModel& Model() {
  static std::unique_ptr<TPxViewModel> M;
  if (!M) {
    M = std::make_unique<TPxViewModel>();
    M->Bitmap()->SetLocation(pxMemory);
    M->Bitmap()->Allocate(kWidth, kHeight, px24RGB);
    FillPhoto(*M->Bitmap());
    M->SetClientSize(kClientWidth, kClientHeight);
  }
  return *M;
}

// The same photo as a QImage for the QPainter side.
QImage& PhotoImage() {
  static QImage I;
  if (I.isNull()) {
    I = QImage(kWidth, kHeight, QImage::Format_BGR888);
    TPxBitmap& B = *Model().Bitmap();
    for (int y = 0; y < kHeight; ++y) std::memcpy(I.scanLine(y), B.GetScanline(y), 3 * kWidth);
  }
  return I;
}

void Place(double Zoom) {
  TPxViewModel& M = Model();
  M.SetZoom(Zoom);
  M.SetViewXY(M.MaxViewX() / 2, M.MaxViewY() / 2);
}

void BM_ViewRepaint(benchmark::State& State) {
  const double Zoom = static_cast<double>(State.range(0));
  Place(Zoom);
  TBitmap Buffer;
  Buffer.SetPixelFormat(pf24bit);
  Buffer.SetSize(kClientWidth, kClientHeight);
  QImage Screen(kClientWidth, kClientHeight, QImage::Format_RGB32);
  TPxRenderOptions O;
  O.Style = iebsChessboard;
  for (auto _ : State) {
    RenderView(Model(), Buffer, O);
    QPainter P(&Screen);
    P.drawImage(0, 0, Buffer.Image());
    benchmark::DoNotOptimize(Screen.constBits());
  }
  State.counters["frame_ms_goal"] = 16;
}

// The render into the back buffer alone, without the copy to the screen.
void BM_ViewRender(benchmark::State& State) {
  Place(static_cast<double>(State.range(0)));
  TBitmap Buffer;
  Buffer.SetPixelFormat(pf24bit);
  Buffer.SetSize(kClientWidth, kClientHeight);
  TPxRenderOptions O;
  O.Style = iebsChessboard;
  for (auto _ : State) {
    RenderView(Model(), Buffer, O);
    benchmark::DoNotOptimize(Buffer.ScanLine(0));
  }
}

void BM_QPainterDrawImage(benchmark::State& State) {
  const double Zoom = static_cast<double>(State.range(0));
  Place(Zoom);
  TPxViewModel& M = Model();
  const TRect V = M.VisibleBitmapRect();
  const TRect C = M.VisibleClientRect();
  QImage& Photo = PhotoImage();
  QImage Screen(kClientWidth, kClientHeight, QImage::Format_RGB32);
  const QRectF Source(V.Left, V.Top, V.Right - V.Left + 1, V.Bottom - V.Top + 1);
  const QRectF Target(C.Left, C.Top, C.Width(), C.Height());
  for (auto _ : State) {
    QPainter P(&Screen);
    P.setRenderHint(QPainter::SmoothPixmapTransform, false);
    P.drawImage(Target, Photo, Source);
    benchmark::DoNotOptimize(Screen.constBits());
  }
}

BENCHMARK(BM_ViewRepaint)->Arg(100)->Arg(33)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewRender)->Arg(100)->Arg(33)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QPainterDrawImage)->Arg(100)->Arg(33)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  // Wall-clock time is the frame time; processor time shows what a busy
  // machine hides (QPainter converts on worker threads).
  for (auto* Times : {&Reporter.RealMilliseconds, &Reporter.CpuMilliseconds}) {
    std::printf("\n%s\nzoom   view ms   QPainter ms   ratio   under 16 ms\n",
                Times == &Reporter.RealMilliseconds ? "wall clock" : "processor time");
    for (const char* Zoom : {"100", "33", "400"}) {
      const double View = TRatioReporter::Find(*Times, std::string("BM_ViewRepaint/") + Zoom);
      const double Qt = TRatioReporter::Find(*Times, std::string("BM_QPainterDrawImage/") + Zoom);
      std::printf("%4s %9.2f %13.2f %7.2f   %s\n", Zoom, View, Qt, Qt > 0 ? View / Qt : 0.0, View < 16 ? "yes" : "no");
    }
  }
  benchmark::Shutdown();
  return 0;
}

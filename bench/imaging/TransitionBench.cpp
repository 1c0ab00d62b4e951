// One transition frame of every code at 1920 × 1080: composing the frame and
// copying it to a view-sized image, in one thread, as a tick does. The goal
// is 60 frames a second for each code (items_per_second).
//   bench_imaging_transitions --benchmark_filter=...   (names: Transition/<code>/<display name>)

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QThreadPool>
#include <cstring>
#include <string>

#include "imaging/model/PxBitmap.h"
#include "imaging/processing/transitions/PxTransitionEffects.h"

namespace vindral {
namespace {

constexpr int kW = 1920, kH = 1080;

class TViewImage : public TPxTransitionOwner {
 public:
  QImage View{kW, kH, QImage::Format_BGR888};
  void PaintFrame(const TBitmap& Frame) override {
    std::memcpy(View.bits(), Frame.Image().constBits(),
                size_t(std::min(View.sizeInBytes(), Frame.Image().sizeInBytes())));
  }
  TColor Background() override { return 0x00202020; }
  TSize ClientSize() override { return {kW, kH}; }
};

TBitmap Photo(int Base) {
  TBitmap B;
  B.SetPixelFormat(pf24bit);
  B.SetSize(kW, kH);
  for (int Y = 0; Y < kH; ++Y) {
    uint8_t* Row = B.ScanLine(Y);
    for (int X = 0; X < kW; ++X) {
      Row[3 * X] = uint8_t(X * Base + Y);
      Row[3 * X + 1] = uint8_t((X ^ Y) + Base * 40);
      Row[3 * X + 2] = uint8_t(Y * 3 - X + Base);
    }
  }
  return B;
}

void BM_Transition(benchmark::State& State, int Code) {
  static const TBitmap Source = Photo(1), Target = Photo(7);
  TViewImage View;
  uint32_t Now = 0;
  TPxTransitionEffects Engine(&View, [&] { return Now; });
  TPxBitmap PanSource;
  if (Code == iettPanZoom) {
    PanSource.Allocate(3000, 2000, px24RGB);
    Engine.StartPanZoom(PanSource, {0, 0, 3000, 2000}, {800, 500, 2000, 1300}, 1000, ietmLinear);
  } else {
    Engine.Start(Source, Target, TPxTransitionType(Code), 1000, ietmLinear, false);
  }
  // Steps walk through the transition as 60 ticks a second would.
  int Step = 0;
  for (auto _ : State) {
    Step = Step + 17 > 1024 ? 0 : Step + 17;
    Engine.DrawFrame(Step);
    View.PaintFrame(Engine.Frame());
    benchmark::DoNotOptimize(View.View.constBits());
  }
  State.SetItemsProcessed(State.iterations());
}

}  // namespace
}  // namespace vindral

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication App(argc, argv);
  // One thread: Qt's smooth scaling would otherwise spread over the pool.
  QThreadPool::globalInstance()->setMaxThreadCount(1);
  for (int Code = 1; Code <= vindral::iettPanZoom; ++Code) {
    const vindral::TEffect* E = vindral::PxTransitionTable(Code);
    const std::string Name =
        "Transition/" + std::to_string(Code) + "/" + (E ? std::string(E->Name) : std::string("Pan-zoom"));
    benchmark::RegisterBenchmark(Name.c_str(), vindral::BM_Transition, Code)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.3)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

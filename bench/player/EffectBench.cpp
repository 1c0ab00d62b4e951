// A frame of each effect as the player draws it (the old screen copied into
// the frame, then the effect) at 1920 x 1080 with the default step, the
// progress walking through 1..99. The peers are QPainter doing each family's
// work on the same pictures: a stretching drawImage for the block effects, a
// clip region united band by band for the region effects, an opacity blend
// for the fade and a rotated drawImage for the pivots.

#include <benchmark/benchmark.h>

#include <QPainter>
#include <QRegion>
#include <cstring>

#include "player/PSEffect.h"

namespace {

using namespace vindral;
using namespace vindral::player;

constexpr int Width = 1920, Height = 1080, DefaultStep = 4;

QImage Picture(uint32_t Start) {
  QImage Image(Width, Height, QImage::Format_RGB32);
  for (int Y = 0; Y < Height; ++Y) {
    auto* Row = reinterpret_cast<uint32_t*>(Image.scanLine(Y));
    for (int X = 0; X < Width; ++X) Row[X] = 0xFF000000u | ((Start + uint32_t(X * 3 + Y * 5) * 2654435761u) >> 8);
  }
  return Image;
}

struct TPictures {
  QImage Old = Picture(0x123456);
  QImage New = Picture(0xABCDEF);
  QImage Frame = QImage(Width, Height, QImage::Format_RGB32);
};

TPictures& Pictures() {
  static TPictures P;
  return P;
}

void CopyOld(QImage& Frame, const QImage& Old) {
  for (int Y = 0; Y < Height; ++Y) std::memcpy(Frame.scanLine(Y), Old.constScanLine(Y), size_t(Width) * 4);
}

void BM_Effect(benchmark::State& State) {
  const int Style = int(State.range(0));
  TPictures& P = Pictures();
  TEffectContext Context;
  const TEffectProc Proc = EffectEntry(Style)->Proc;
  int Progress = 0;
  for (auto _ : State) {
    Progress = Progress % 99 + 1;
    CopyOld(P.Frame, P.Old);
    TRect R{0, 0, Width, Height};
    Proc(P.Frame, P.New, R, DefaultStep, Progress, Context);
    benchmark::DoNotOptimize(P.Frame.constBits());
  }
  State.SetLabel(EffectEntry(Style)->Name);
}

// Peers -------------------------------------------------------------------

void BM_QPainterStretch(benchmark::State& State) {
  TPictures& P = Pictures();
  int Progress = 0;
  for (auto _ : State) {
    Progress = Progress % 99 + 1;
    CopyOld(P.Frame, P.Old);
    const int X = Width * Progress / 100;
    QPainter Canvas(&P.Frame);
    Canvas.drawImage(QRect(Width - X, 0, X, Height), P.New, P.New.rect());
  }
  State.SetLabel("QPainter: effect 1's stretch");
}

void BM_QPainterClipRegion(benchmark::State& State) {
  TPictures& P = Pictures();
  int Progress = 0;
  for (auto _ : State) {
    Progress = Progress % 99 + 1;
    CopyOld(P.Frame, P.Old);
    // Effect 86's bands: rows and columns, united one by one.
    const int A = std::min(2 * Width * Progress / 100, Width), B = std::min(2 * Height * Progress / 100, Height);
    QRegion Region;
    for (int I = 0; I < Height + 5; I += 10) Region += QRect(Width - A, I, A, 5);
    for (int J = 0; J < Width + 5; J += 10) Region += QRect(J, Height - B, 5, B);
    QPainter Canvas(&P.Frame);
    Canvas.setClipRegion(Region);
    Canvas.drawImage(0, 0, P.New);
  }
  State.SetLabel("QPainter: effect 86's bands as a QRegion clip");
}

void BM_QPainterOpacity(benchmark::State& State) {
  TPictures& P = Pictures();
  int Progress = 0;
  for (auto _ : State) {
    Progress = Progress % 99 + 1;
    CopyOld(P.Frame, P.Old);
    QPainter Canvas(&P.Frame);
    Canvas.setOpacity(Progress / 100.0);
    Canvas.drawImage(0, 0, P.New);
  }
  State.SetLabel("QPainter: fade by opacity");
}

void BM_QPainterRotate(benchmark::State& State) {
  TPictures& P = Pictures();
  int Progress = 0;
  for (auto _ : State) {
    Progress = Progress % 99 + 1;
    CopyOld(P.Frame, P.Old);
    QPainter Canvas(&P.Frame);
    Canvas.rotate((100 - Progress) * 0.9);
    Canvas.drawImage(0, 0, P.New);
  }
  State.SetLabel("QPainter: pivot by a rotated drawImage");
}

void BM_CopyOldOnly(benchmark::State& State) {
  TPictures& P = Pictures();
  for (auto _ : State) {
    CopyOld(P.Frame, P.Old);
    benchmark::DoNotOptimize(P.Frame.constBits());
  }
  State.SetLabel("the frame's start: old screen copied");
}

}  // namespace

BENCHMARK(BM_Effect)->DenseRange(1, EffectCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyOldOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPainterStretch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPainterClipRegion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPainterOpacity)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPainterRotate)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

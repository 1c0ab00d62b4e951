// The Gaussian blur of "Optimieren" and the whole "Optimieren" pixel work on
// a 1920 x 1080 picture, one thread.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "imaging/model/PxBitmap.h"
#include "imaging/processing/GBlur.h"

namespace {

// Fills all 3 * Width bytes of a row with a repeatable pattern. X counts bytes, not pixels: at X =
// 100, Y = 2 it is 726 ^ 6 = 720, stored as 208 after the cast.
void Fill(vindral::TPxBitmap& B) {
  for (int Y = 0; Y < B.Height(); ++Y) {
    uint8_t* R = B.Scanline(Y);
    for (int X = 0; X < 3 * B.Width(); ++X) R[X] = static_cast<uint8_t>((X * 7 + Y * 13) ^ (X >> 4));
  }
}

void BM_GBlur(benchmark::State& State) {
  vindral::TPxBitmap B(1920, 1080, vindral::px24RGB);
  Fill(B);
  // B is filled once before the loop, so later iterations start from what the previous call left
  // in it.
  for (auto _ : State) vindral::GBlur(B, static_cast<double>(State.range(0)));
  State.SetItemsProcessed(State.iterations() * 1920 * 1080);
}
// Each Arg arrives as State.range(0), giving two separate results.
BENCHMARK(BM_GBlur)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_Optimize(benchmark::State& State) {
  vindral::TPxBitmap B(1920, 1080, vindral::px24RGB);
  Fill(B);
  for (auto _ : State) vindral::OptimizeBitmap(B);
  State.SetItemsProcessed(State.iterations() * 1920 * 1080);
}
BENCHMARK(BM_Optimize)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

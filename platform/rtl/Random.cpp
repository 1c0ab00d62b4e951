/*
 * Wraps one process-wide generator in free functions, so a draw by any caller moves the sequence
 * for all.
 */
#include "platform/rtl/Random.h"

#include <cmath>
#include <ctime>

namespace vindral {

namespace {
TRandomGenerator GShared;
}  // namespace

int32_t RandSeed() {
  return GShared.State();
}

void SetRandSeed(int32_t Value) {
  GShared.SetState(Value);
}

void Randomize() {
  timespec Now{};
  clock_gettime(CLOCK_MONOTONIC, &Now);
  GShared.SetState(int32_t(uint32_t(uint64_t(Now.tv_sec) * 1000000000u + uint64_t(Now.tv_nsec))));
}

double Random() {
  return GShared.Random();
}

uint32_t RandomInt(uint32_t Range) {
  return GShared.RandomInt(Range);
}

// Retries until the point lies inside the unit circle and off its centre, where the logarithm
// diverges. Each attempt advances the shared seed twice.
double RandG(double Mean, double StdDev) {
  double U, S;
  do {
    U = 2 * Random() - 1;
    const double W = 2 * Random() - 1;
    S = W * W + U * U;
  } while (S >= 1 || S == 0);
  return Mean + StdDev * U * std::sqrt(-2 * std::log(S) / S);
}

}  // namespace vindral

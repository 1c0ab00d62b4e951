#include "platform/rtl/Random.h"

#include <cmath>
#include <ctime>

namespace vindral {

namespace {
uint32_t GSeed = 0;

uint32_t NextSeed() {
  GSeed = GSeed * 134775813u + 1u;
  return GSeed;
}
}  // namespace

int32_t RandSeed() {
  return int32_t(GSeed);
}

void SetRandSeed(int32_t Seed) {
  GSeed = uint32_t(Seed);
}

void Randomize() {
  timespec Now{};
  clock_gettime(CLOCK_MONOTONIC, &Now);
  GSeed = uint32_t(uint64_t(Now.tv_sec) * 1000000000u + uint64_t(Now.tv_nsec));
}

double Random() {
  return double(NextSeed()) * (1.0 / 4294967296.0);
}

uint32_t RandomInt(uint32_t Range) {
  return uint32_t((uint64_t(NextSeed()) * Range) >> 32);
}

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

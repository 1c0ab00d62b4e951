#pragma once
// The run-time library's pseudo-random generator: a 32-bit seed advanced
// before every draw as seed := seed * 134775813 + 1 (mod 2^32), so a seed set
// by a script gives the same sequence as the platform it was written for.
//
// The free functions draw from the one process-wide generator that scripts
// and host code share; code that must not move that sequence (the transition
// effects) owns a TRandomGenerator of its own.

#include <cstdint>

namespace vindral {

class TRandomGenerator {
 public:
  explicit TRandomGenerator(uint32_t Start = 0) : FState(Start) {}
  int32_t State() const { return int32_t(FState); }
  void SetState(int32_t State) { FState = uint32_t(State); }
  // Uniform in [0, 1): the advanced seed, unsigned, times 2^-32.
  double Random() { return double(Next()) * (1.0 / 4294967296.0); }
  // The upper 32 bits of the advanced seed times Range, both unsigned: 0 ..
  // Range - 1 for a positive range, 0 for Range 0.
  uint32_t RandomInt(uint32_t Range) { return uint32_t((uint64_t(Next()) * Range) >> 32); }

 private:
  uint32_t Next() {
    FState = FState * 134775813u + 1u;
    return FState;
  }
  uint32_t FState;
};

// The current seed of the shared generator (no lock: scripts and the host
// draw in one thread).
int32_t RandSeed();
void SetRandSeed(int32_t Value);
// Starts the shared sequence from the monotonic high-resolution clock.
void Randomize();

double Random();
uint32_t RandomInt(uint32_t Range);
// Normally distributed, by the polar method over two draws per attempt.
double RandG(double Mean, double StdDev);

}  // namespace vindral

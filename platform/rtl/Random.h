#pragma once
// The process-wide pseudo-random generator of the run-time library: one
// 32-bit seed shared by scripts and host code, advanced before every draw as
// seed := seed * 134775813 + 1 (mod 2^32), so a seed set by a script gives
// the same sequence as the platform it was written for.

#include <cstdint>

namespace vindral {

// The current seed (no lock: scripts and the host draw in one thread).
int32_t RandSeed();
void SetRandSeed(int32_t Seed);
// Seeds from the monotonic high-resolution clock.
void Randomize();

// Uniform in [0, 1): the advanced seed, unsigned, times 2^-32.
double Random();
// The upper 32 bits of the advanced seed times Range, both unsigned: 0 ..
// Range - 1 for a positive range.
uint32_t RandomInt(uint32_t Range);
// Normally distributed, by the polar method over two draws per attempt.
double RandG(double Mean, double StdDev);

}  // namespace vindral

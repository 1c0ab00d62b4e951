#pragma once
// libvips as a peer of the resize benchmark, linked into the benchmark
// program so that only the operation is timed: no process start, no file.

#include <cstdint>

namespace vindral {

// False when the benchmark was built without libvips or VINDRAL_BENCH_VIPS
// is 0.
bool VipsAvailable();

// Wall seconds of vips_resize with the Lanczos3 kernel (no box shrink
// before it, so it filters every source pixel as ours does) of a packed RGB
// picture of W x H pixels by Scale, written into memory, on Threads
// threads; -1 on failure.
double VipsResize(const uint8_t* Pixels, int W, int H, double Scale, int Threads);

}  // namespace vindral

/*
 * Times one in-process libvips resize, starting the library on first use; without
 * VINDRAL_BENCH_VIPS, stubs report it absent and return -1.
 */
#include "bench/imaging/VipsBench.h"

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <string>

#ifdef VINDRAL_BENCH_VIPS
#include <vips/vips.h>
#endif

namespace vindral {

#ifdef VINDRAL_BENCH_VIPS

namespace {

bool Started() {
  // The static keeps the first outcome, so a failed start is not retried.
  static const bool Ok = [] {
    if (VIPS_INIT("bench_imaging_resize") != 0) return false;
    // Every round must compute, not find the last result in the cache.
    vips_cache_set_max(0);
    return true;
  }();
  return Ok;
}

}  // namespace

bool VipsAvailable() {
  // VINDRAL_BENCH_VIPS=0 times ours alone.
  const char* Wanted = std::getenv("VINDRAL_BENCH_VIPS");
  return !(Wanted && std::string(Wanted) == "0") && Started();
}

double VipsResize(const uint8_t* Pixels, int W, int H, double Scale, int Threads) {
  if (!Started()) return -1;
  vips_concurrency_set(Threads);
  // In borrows Pixels without copying, so the buffer must outlive it; the cast does the byte count
  // in size_t, not int.
  VipsImage* In = vips_image_new_from_memory(Pixels, static_cast<size_t>(W) * H * 3, W, H, 3, VIPS_FORMAT_UCHAR);
  if (!In) return -1;
  const auto Start = std::chrono::steady_clock::now();
  VipsImage* Out = nullptr;
  void* Result = nullptr;
  size_t Length = 0;
  // vips_resize mostly sets up a lazy pipeline; the pixels are computed as
  // vips_image_write_to_memory pulls them, so the clock must span both calls.
  if (vips_resize(In, &Out, Scale, "kernel", VIPS_KERNEL_LANCZOS3, "gap", 0.0, nullptr) == 0)
    Result = vips_image_write_to_memory(Out, &Length);
  const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  g_free(Result);
  if (Out) g_object_unref(Out);
  g_object_unref(In);
  return Result ? Seconds : -1;
}

#else

bool VipsAvailable() {
  return false;
}

double VipsResize(const uint8_t*, int, int, double, int) {
  return -1;
}

#endif

}  // namespace vindral

#include "app/shell/StartupTrace.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace vindral {

namespace {

// The process's start from /proc/self/stat, in CLOCK_MONOTONIC
// milliseconds (boot time, the clock the kernel counts it in), so the
// dynamic loader and the static constructors are counted too.
double ProcessStartMs() {
  std::FILE* F = std::fopen("/proc/self/stat", "r");
  if (!F) return -1;
  char Buffer[1024];
  const size_t N = std::fread(Buffer, 1, sizeof Buffer - 1, F);
  std::fclose(F);
  Buffer[N] = 0;
  // The command name may hold spaces: fields count from its closing bracket.
  const char* P = nullptr;
  for (const char* Q = Buffer; *Q; ++Q)
    if (*Q == ')') P = Q;
  if (!P) return -1;
  int Field = 2;
  unsigned long long Ticks = 0;
  for (++P; *P && Field < 22; ++P)
    if (*P == ' ') {
      ++Field;
      if (Field == 22) Ticks = std::strtoull(P + 1, nullptr, 10);
    }
  const long Hz = sysconf(_SC_CLK_TCK);
  return 1000.0 * static_cast<double>(Ticks) / Hz;
}

double BootMs() {
  timespec T{};
  clock_gettime(CLOCK_BOOTTIME, &T);
  return T.tv_sec * 1000.0 + T.tv_nsec / 1e6;
}

}  // namespace

void StartupStep(const char* What) {
  static const bool On = [] {
    const char* V = std::getenv("VINDRAL_STARTUP_TRACE");
    return V && *V;
  }();
  if (!On) return;
  static const double Start = ProcessStartMs();
  // The main thread's own time beside the clock's: on a busy machine the
  // clock counts the other programs too.
  timespec Cpu{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Cpu);
  std::fprintf(stderr, "vindral start-up: %8.1f ms (%6.1f ms CPU) %s\n", Start >= 0 ? BootMs() - Start : 0.0,
               Cpu.tv_sec * 1000.0 + Cpu.tv_nsec / 1e6, What);
}

}  // namespace vindral

// A program that fails on purpose, for the tests of the exception handler:
//   krx_crash_program throw|divide|null|catch
// It prints the load address of its code first, so the tests can give
// addr2line the addresses of the log.

#include <dlfcn.h>
#include <sys/resource.h>

#include <cstdio>
#include <stdexcept>

#include "foundation/crash/KRX_Debug.h"

#if defined(__SANITIZE_ADDRESS__)
// The program's own handlers end it by the signal, as a fault without a
// sanitizer does; AddressSanitizer must not take the signal they raise again.
extern "C" const char* __asan_default_options() {
  return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0";
}
#endif

namespace {

volatile int gZero = 0;
// The faults below are the program's purpose: UBSan must let them reach the
// signal handlers under test.
int* volatile gNothing = nullptr;

[[gnu::noinline]] void RaiseConversionError(int value) {
  if (value > 0) throw std::invalid_argument("Kein gültiger Wert");  // fault: throw
}

[[gnu::noinline, gnu::no_sanitize("undefined")]] int DivideByZero(int value) {
  return value / gZero;  // fault: divide
}

[[gnu::noinline, gnu::no_sanitize("undefined")]] void WriteThroughNull(int value) {
  *gNothing = value;  // fault: null
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vindral;
  rlimit noCore{0, 0};  // the faults are on purpose: no core files
  setrlimit(RLIMIT_CORE, &noCore);
  GetKRXDebugInterface()->SetActive(true);
  Dl_info info{};
  dladdr(reinterpret_cast<void*>(&main), &info);
  std::printf("base %p\n", info.dli_fbase);
  std::fflush(stdout);
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "catch") {
    try {
      RaiseConversionError(1);
    } catch (...) {
      if (GetKRXDebugInterface()->HandleException()) std::printf("raise again\n");
    }
    return 0;
  }
  if (mode == "throw") {
    try {
      RaiseConversionError(argc);
    } catch (...) {
      if (GetKRXDebugInterface()->HandleException()) throw;  // nobody takes it: the program ends
    }
  }
  if (mode == "divide") std::printf("%d\n", DivideByZero(argc));
  if (mode == "null") WriteThroughNull(argc);
  return 3;
}

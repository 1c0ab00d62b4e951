#include "platform/loader/LoadOnFirstUse.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex& LoaderMutex() {
  static std::mutex M;
  return M;
}

[[noreturn]] void FailAsTheLoaderDoes(const char* What) {
  std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, What, dlerror());
  // The dynamic loader's own exit code for a library it cannot load.
  _exit(127);
}

}  // namespace

extern "C" void* VindralResolveOnFirstUse(vindral::TLoadOnFirstUse* Library, unsigned long Index) {
  std::lock_guard<std::mutex> Lock(LoaderMutex());
  if (!Library->Handle) {
    // Which call brought the library in, for the start-up trace.
    if (const char* Trace = std::getenv("VINDRAL_STARTUP_TRACE"); Trace && *Trace)
      std::fprintf(stderr, "load on first use: %s for %s\n", Library->SoName, Library->Names[Index]);
    // Global, as a library named at link time is: libraries it loads later
    // (plug-ins, modules) find its symbols.
    Library->Handle = dlopen(Library->SoName, RTLD_NOW | RTLD_GLOBAL);
    if (!Library->Handle) FailAsTheLoaderDoes("error while loading shared libraries");
  }
  // Searched from the library's handle: the library's own function, never
  // the entry of the same name in the program.
  void* Function = dlsym(Library->Handle, Library->Names[Index]);
  if (!Function) FailAsTheLoaderDoes("symbol lookup error");
  __atomic_store_n(&Library->Slots[Index], Function, __ATOMIC_RELEASE);
  return Function;
}

#include "foundation/crash/ThrowSites.h"

#include <dlfcn.h>

#include <typeinfo>

#include "foundation/crash/SysExceptions.h"

namespace vindral {

namespace {

// The last throws of this thread: an exception is handed to the handler in
// the catch block that follows its throw, or a few throws later at most.
struct ThrowSite {
  const void* Object = nullptr;
  uintptr_t Address = 0;
};
constexpr int kRemembered = 32;
thread_local ThrowSite tSites[kRemembered];
thread_local int tNext = 0;

void Remember(const void* object, uintptr_t address) {
  tSites[tNext] = {object, address};
  tNext = (tNext + 1) % kRemembered;
}

using ThrowRoutine = void (*)(void*, std::type_info*, void (*)(void*));

ThrowRoutine RealThrow() {
  static ThrowRoutine routine = reinterpret_cast<ThrowRoutine>(dlsym(RTLD_NEXT, "__cxa_throw"));
  return routine;
}

}  // namespace

uintptr_t LocalThrowSite(const void* object) {
  for (int i = 1; i <= kRemembered; ++i) {
    const ThrowSite& site = tSites[(tNext - i + kRemembered) % kRemembered];
    if (site.Object == object) return site.Address;
  }
  return 0;
}

}  // namespace vindral

// The table of the copy whose throw routine the dynamic linker chose: a shared
// library with a handler of its own asks the program's table, which records
// its throws too.
extern "C" uintptr_t vindral_krx_throw_site(const void* object) {
  return vindral::LocalThrowSite(object);
}

namespace vindral {

uintptr_t ExceptionAddressOf(const std::exception_ptr& E) {
  if (!E) return 0;
  try {
    std::rethrow_exception(E);
  } catch (const EExternal& external) {
    return external.ExceptionAddress;
  } catch (...) {
  }
  using Lookup = uintptr_t (*)(const void*);
  static Lookup lookup = [] {
    auto found = reinterpret_cast<Lookup>(dlsym(RTLD_DEFAULT, "vindral_krx_throw_site"));
    return found ? found : &vindral_krx_throw_site;
  }();
  // libstdc++'s exception_ptr is the address of the thrown object.
  static_assert(sizeof(std::exception_ptr) == sizeof(void*));
  return lookup(*reinterpret_cast<const void* const*>(&E));
}

}  // namespace vindral

// Takes the place of the C++ run time's own routine for every throw of the
// program (and of the libraries that call it through the dynamic linker).
// Weak, so that a program with the C++ run time linked in keeps the run
// time's routine and records its throws through the wrapper below instead.
extern "C" [[noreturn, gnu::weak]] void __cxa_throw(void* thrown, std::type_info* type, void (*destructor)(void*)) {
  // The return address lies behind the call; one byte back is inside it,
  // which names the throwing line even when the call ends its procedure.
  vindral::Remember(thrown, reinterpret_cast<uintptr_t>(__builtin_return_address(0)) - 1);
  vindral::RealThrow()(thrown, type, destructor);
  __builtin_unreachable();
}

// A program linked with the C++ run time built in has no dynamic linker to
// put the routine above in the run time's place: it is linked with
// --wrap=__cxa_throw, which sends every throw, the run time's own included,
// here, and names the run time's routine __real___cxa_throw.
extern "C" [[noreturn, gnu::weak]] void __real___cxa_throw(void* thrown, std::type_info* type,
                                                           void (*destructor)(void*));

extern "C" [[noreturn]] void __wrap___cxa_throw(void* thrown, std::type_info* type, void (*destructor)(void*)) {
  vindral::Remember(thrown, reinterpret_cast<uintptr_t>(__builtin_return_address(0)) - 1);
  __real___cxa_throw(thrown, type, destructor);
}

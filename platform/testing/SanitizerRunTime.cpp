#include "SanitizerRunTime.h"

#include <dlfcn.h>
#include <glob.h>

namespace vindral::testing {

void PrepareSanitizerRun() {
#if defined(__SANITIZE_ADDRESS__)
  // SANE unloads its backends at sane_exit, before LeakSanitizer looks: what
  // a backend itself never frees would then be reported from an unknown
  // module, which no suppression can name. Kept loaded, the report names the
  // backend and the SANE entry of lsan.supp applies.
  glob_t Found{};
  if (::glob("/usr/lib/x86_64-linux-gnu/sane/libsane-*.so.1", 0, nullptr, &Found) == 0)
    for (size_t I = 0; I < Found.gl_pathc; ++I) ::dlopen(Found.gl_pathv[I], RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
  ::globfree(&Found);
#endif
}

}  // namespace vindral::testing

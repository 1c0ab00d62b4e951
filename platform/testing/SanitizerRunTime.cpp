#include "SanitizerRunTime.h"

#include <dlfcn.h>

namespace vindral::testing {

void PrepareSanitizerRun() {
#if defined(__SANITIZE_ADDRESS__)
  // SANE unloads its test backend at sane_exit, before LeakSanitizer looks:
  // what the backend itself never frees would then be reported from an
  // unknown module, which no suppression can name. Kept loaded, the report
  // names the backend and its entry in lsan.supp applies.
  ::dlopen("/usr/lib/x86_64-linux-gnu/sane/libsane-test.so.1", RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
#endif
}

}  // namespace vindral::testing

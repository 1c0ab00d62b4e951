#include "app/shell/FontConfigWarmUp.h"

#include <fontconfig/fontconfig.h>

namespace vindral {

std::thread StartFontConfigWarmUp() {
  try {
    return std::thread([] { FcInit(); });
  } catch (...) {
    // Without a thread the toolkit reads them itself, as always.
    return {};
  }
}

}  // namespace vindral

/*
 * Connects to the X server in up to ten tries, pausing 20 ms after each refusal, so giving up
 * takes at least 200 ms.
 */
#include "foundation/system/XDisplay.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace vindral {

_XDisplay* OpenXDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return nullptr;
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (Display* display = XOpenDisplay(nullptr)) return display;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return nullptr;
}

}  // namespace vindral

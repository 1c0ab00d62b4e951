#pragma once

#include <thread>

namespace vindral {

// Reads the font configuration and its caches on a thread of its own while
// the application object is made; the splash's first text would otherwise
// read them in the GUI thread. Joined before the first text, so the toolkit
// finds them read instead of reading them a second time beside the thread.
std::thread StartFontConfigWarmUp();

}  // namespace vindral

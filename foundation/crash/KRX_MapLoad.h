#pragma once

namespace vindral {

// A program that wants its first window up before the debug information
// is read calls DelayDebugMapLoad before the exception handler is made and
// StartDebugMapLoad once the window shows; a lookup before that reads the
// information on the spot.
void DelayDebugMapLoad();
void StartDebugMapLoad();

}  // namespace vindral

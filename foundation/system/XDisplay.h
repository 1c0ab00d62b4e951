#pragma once
// Opening a connection to the X display named by DISPLAY.

struct _XDisplay;

namespace vindral {

// Nullptr without DISPLAY or when the server cannot be reached. A busy
// server refuses some connections for a moment, so a refusal is tried again
// a few times before it counts.
_XDisplay* OpenXDisplay();

}  // namespace vindral

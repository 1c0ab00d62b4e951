#pragma once
// Pointer and key events sent through the X server (XTest), as a user's
// hand would send them; kept apart because Xlib's macros clash with Qt's
// and GoogleTest's names.

namespace vindral::testing {

bool XInputAvailable();
void XMoveAndClick(int GlobalX, int GlobalY, int Button, bool Control);
// Key: "Return", "Escape", "Down" (X key symbol names).
void XPressKey(const char* Key);
void XSyncInput();

}  // namespace vindral::testing

/*
 * Drives the X server through one connection, opened at first use and kept. Without a display the
 * public functions return without doing anything.
 */
#include "XInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace vindral::testing {

namespace {

Display* XDisplay() {
  static Display* D = XOpenDisplay(nullptr);
  return D;
}

// Needs an open display; both callers check that first.
void XKey(KeySym Sym, bool Down) {
  XTestFakeKeyEvent(XDisplay(), XKeysymToKeycode(XDisplay(), Sym), Down, 0);
}

}  // namespace

bool XInputAvailable() {
  return XDisplay() != nullptr;
}

void XMoveAndClick(int GlobalX, int GlobalY, int Button, bool Control) {
  Display* D = XDisplay();
  if (!D) return;
  if (Control) XKey(XK_Control_L, true);
  XTestFakeMotionEvent(D, -1, GlobalX, GlobalY, 0);
  XSync(D, False);
  XTestFakeButtonEvent(D, static_cast<unsigned>(Button), True, 0);
  XTestFakeButtonEvent(D, static_cast<unsigned>(Button), False, 0);
  if (Control) XKey(XK_Control_L, false);
  // Xlib buffers requests. XSync sends them and waits until the server has processed them.
  XSync(D, False);
}

void XPressKey(const char* Key) {
  Display* D = XDisplay();
  if (!D) return;
  const KeySym Sym = XStringToKeysym(Key);
  XKey(Sym, true);
  XKey(Sym, false);
  XSync(D, False);
}

void XSyncInput() {
  if (XDisplay()) XSync(XDisplay(), False);
}

}  // namespace vindral::testing

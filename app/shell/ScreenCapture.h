#pragma once
// Screen capture over Xlib: the pixels of the root window, the triggers
// (right mouse button, a function key, a delay) read by polling the
// pointer and the keymap, a full-screen overlay on a frozen picture of the
// screen to drag a rectangle or pick a window, and the window manager's
// active window. Without an X display every capture is empty.

#include <QRect>

#include "app/shell/CommandRules.h"

namespace vindral {

class TPxBitmap;

// The capture area modes of the settings.
enum TCaptureMode : int { cmDesktop = 0, cmRectangle = 1, cmActiveWindow = 2, cmPickedWindow = 3 };
// The activations.
enum TCaptureActivation : int { caRightButton = 0, caHotkey = 1, caTimer = 2 };

// True when an X display can be reached.
bool CaptureAvailable();

// The part Area of the root window (the whole screen when Area is empty),
// cut to the screen, into Bitmap (px24RGB). False (Bitmap untouched) without
// a display or for an area off the screen.
bool CaptureRootArea(TPxBitmap& Bitmap, const QRect& Area = QRect());

// The window the window manager names active (_NET_ACTIVE_WINDOW, else the
// input focus), in root coordinates with the window manager's frame around
// it; empty when there is none.
QRect ActiveWindowRect();

// A full-screen overlay on a frozen picture of the screen: the user drags a
// rectangle (PickWindow false) or clicks a window or control (true); Esc or
// the right button cancels. The chosen area in root coordinates; empty when
// cancelled.
QRect ChooseScreenArea(bool PickWindow);

// The deepest mapped window under the root point (X, Y) other than Ignore,
// in root coordinates.
QRect WindowRectAt(int X, int Y, unsigned long Ignore = 0);

// Waits for the trigger, letting the message loop run, polling every
// 100 ms. Esc ends any wait with False; without a display the wait is False.
bool WaitForCaptureTrigger(int Activation, const TCaptureHotkey& Hotkey, int DelaySeconds);

// Captures by mode into Bitmap; False when nothing was captured.
bool CaptureByMode(int Mode, TPxBitmap& Bitmap);

}  // namespace vindral

#pragma once
// Where a new document window goes: cascading from the top-left corner of
// the visible MDI area, one title bar further for each open window, back to
// the corner once the next place would leave the window less than half the
// area.

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace vindral {

QPoint CascadePlace(int OpenWindows, const QSize& Visible, int Step);

// A stored window place on the screen at hand: moved inside Available (the
// screen less its panels, the window's frame left out); its size stays.
QRect FitIntoArea(const QRect& Window, const QRect& Available);

// The place of the main window at the first start: the default place grown
// to Needed (the size that shows the tool bars, the whole tool panel and the
// status bar), no larger than Available, and moved inside it.
QRect FirstStartPlace(const QRect& Default, const QSize& Needed, const QRect& Available);

// The window's own place (Client, without its frame) moved, then made
// smaller, so that its frame (Frame around Client) lies inside Available.
QRect FrameIntoArea(const QRect& Frame, const QRect& Client, const QRect& Available);

// Where a tool window of Size goes at first: beside Owner (its frame) on
// the right, on the left where the right has no room, else over Owner's
// top-right corner; always inside Available.
QPoint BesidePlace(const QRect& Owner, const QSize& Size, const QRect& Available);

// FitIntoArea for a top-level window on its screen, the title bar's room
// kept free above it.
void FitOnScreen(QWidget& Window);

// The part of Window's screen a top-level window may fill, the title bar's
// room and a frame on each side left out.
QRect WindowArea(const QWidget& Window);

}  // namespace vindral

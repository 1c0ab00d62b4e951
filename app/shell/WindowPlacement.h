#pragma once
// Where a new document window goes: cascading from the top-left corner of
// the visible MDI area, one title bar further for each open window, back to
// the corner once the next place would leave the window less than half the
// area.

#include <QPoint>
#include <QSize>

namespace vindral {

QPoint CascadePlace(int OpenWindows, const QSize& Visible, int Step);

}  // namespace vindral

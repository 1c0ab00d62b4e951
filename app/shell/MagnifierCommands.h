#pragma once
// "&Lupe" of "&Ansicht": opens the magnifier beside the main window or closes
// it, and keeps the command's tick in step with the window.

class QAction;
class QWidget;

namespace vindral {

// Closes the open magnifier, or opens one owned by Main with Check ticked
// until it closes; Main keeps the focus.
void ToggleMagnifier(QWidget& Main, QAction& Check);
// The open magnifier, or null.
QWidget* OpenMagnifier();

}  // namespace vindral

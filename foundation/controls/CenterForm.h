#pragma once
// Places a window's centre on the centre of the work area of the monitor
// under the mouse cursor.

class QWidget;

namespace vindral {

void CenterFormOnMonitor(QWidget* Form);

}  // namespace vindral

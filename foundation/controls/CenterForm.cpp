/*
 * Centres a window, frame included, in the work area under the mouse cursor, and leaves it in
 * place when no area is found.
 */
#include "foundation/controls/CenterForm.h"

#include <QCursor>
#include <QWidget>

#include "foundation/settings/QHLib2.h"

namespace vindral {

void CenterFormOnMonitor(QWidget* Form) {
  if (!Form) return;
  QPoint cursor = QCursor::pos();
  TMonitorArea area;
  if (!GetMonitorWorkArea(cursor.x(), cursor.y(), area)) return;
  int left = 0, top = 0;
  QSize size = Form->frameGeometry().size();
  CenteredPosition(area, size.width(), size.height(), left, top);
  Form->move(left, top);
}

}  // namespace vindral

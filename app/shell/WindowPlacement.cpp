#include "app/shell/WindowPlacement.h"

#include <algorithm>

namespace vindral {

QPoint CascadePlace(int OpenWindows, const QSize& Visible, int Step) {
  Step = std::max(Step, 1);
  // How many steps fit before a window would have less than half the area.
  const int Room = std::min(Visible.width(), Visible.height()) / 2;
  const int Steps = std::max(1, Room / Step);
  const int K = std::max(OpenWindows, 0) % Steps;
  return {K * Step, K * Step};
}

}  // namespace vindral

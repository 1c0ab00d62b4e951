/*
 * Hands out mouse cursors by number from a run-time table guarded by one mutex, with Qt's stock
 * shapes as the fallback.
 */
#include "app/view/PxViewCursors.h"

#include <map>
#include <mutex>

namespace vindral {

namespace {
std::mutex& Lock() {
  static std::mutex M;
  return M;
}
std::map<int, QCursor>& Table() {
  static std::map<int, QCursor> T;
  return T;
}
}  // namespace

void RegisterViewCursor(int Number, const QCursor& Cursor) {
  std::lock_guard<std::mutex> G(Lock());
  Table()[Number] = Cursor;
}

QCursor ViewCursor(int Number) {
  {
    // The table is asked first, so a registered number overrides the stock shape below. The copy
    // is made while the lock is held, since another thread may be replacing the entry.
    std::lock_guard<std::mutex> G(Lock());
    auto It = Table().find(Number);
    if (It != Table().end()) return It->second;
  }
  switch (Number) {
    case 1779:
      return QCursor(Qt::OpenHandCursor);
    case 1785:
      return QCursor(Qt::CrossCursor);
    case 1786:
      return QCursor(Qt::SizeFDiagCursor);
    case 1787:
      return QCursor(Qt::SizeVerCursor);
    case 1788:
      return QCursor(Qt::SizeBDiagCursor);
    case 1789:
      return QCursor(Qt::SizeHorCursor);
    case 1790:
      return QCursor(Qt::SizeAllCursor);
    case 1791:
      return QCursor(Qt::PointingHandCursor);
    case 1792:
      return QCursor(Qt::ForbiddenCursor);
    default:
      return QCursor(Qt::ArrowCursor);
  }
}

}  // namespace vindral

#pragma once
// The cursors a view shows, by number: the program registers its tool
// cursors (17801 to 17892); the view's own are 1779 (zoom and scroll),
// 1785 (pick) and 1786 to 1792 (object grips: diagonal, vertical, diagonal,
// horizontal, move, insert point, remove point).

#include <QCursor>

namespace vindral {

void RegisterViewCursor(int Number, const QCursor& Cursor);
// The registered cursor, a view cursor, or the arrow for an unknown number.
QCursor ViewCursor(int Number);

}  // namespace vindral

/*
 * Maps link kinds to editor slots, works out an editor's rectangle and turns keys into the actions
 * that end an edit. The functions hold no state and touch no widget, so each result follows from
 * the arguments alone. EditorSlot holds the one list of kinds, and IsEditorKind answers from it.
 */
#include "app/shell/VSTEditRules.h"

#include <Qt>
#include <algorithm>

namespace vindral {

bool IsEditorKind(int Kind) {
  return EditorSlot(Kind) >= 0;
}

int EditorSlot(int Kind) {
  switch (Kind) {
    case vekText:
      return 0;
    case vekButton:
      return 1;
    case vekCombo:
      return 2;
    case vekNum:
      return 3;
    case vekDateTime:
      return 4;
    case vekColor:
      return 5;
    case vekFont:
      return 6;
    default:
      return -1;
  }
}

QRect EditorBounds(const QRect& Cell, const TEditorBoundsOptions& Options) {
  // Left and right as edges, the right one past the last pixel.
  int Left = Cell.left(), Right = Cell.left() + Cell.width();
  if (Options.GridExtensions) {
    Left = Options.ColumnLeft;
    Right = Options.ColumnRight;
  }
  if (Left < 0) Left = 0;
  // A column from 100 to 130 becomes 80 to 130 with AlignRight, else 100 to 150.
  if (Right - Left < kMinEditorWidth) {
    if (Options.AlignRight)
      Left = Right - kMinEditorWidth;
    else
      Right = Left + kMinEditorWidth;
  }
  // Comes after the widening, so the client width wins over the minimum width.
  Right = std::min(Right, Options.ClientWidth);
  return QRect(Left, Cell.top(), Right - Left, Cell.height());
}

TEditorKeyAction EditorKeyAction(int Key, bool Shift) {
  if (Shift) return TEditorKeyAction::None;
  switch (Key) {
    case Qt::Key_Escape:
      return TEditorKeyAction::Cancel;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
      return TEditorKeyAction::EndAndNext;
    case Qt::Key_Up:
      return TEditorKeyAction::EndAndPrevious;
    case Qt::Key_PageUp:
      return TEditorKeyAction::EndAndPageUp;
    case Qt::Key_PageDown:
      return TEditorKeyAction::EndAndPageDown;
    default:
      return TEditorKeyAction::None;
  }
}

}  // namespace vindral

#pragma once
// The rules of the layer list's in-place editors that need no window: the
// editor kinds, where an editor goes in its cell and which keys end it.

#include <QRect>

namespace vindral {

// The link kinds; 5, 7 and 8 have no editor.
enum TVSTEditKind : int {
  vekText = 1,
  vekButton = 2,
  vekCombo = 3,
  vekNum = 4,
  vekDateTime = 6,
  vekColor = 9,
  vekFont = 10,
};

// True for the kinds that have an editor.
bool IsEditorKind(int Kind);
// The slot (0..6) of a kind's editor in its owner; -1 for kinds without one.
int EditorSlot(int Kind);

struct TEditorBoundsOptions {
  // The tree's grid extensions: the editor spans the whole column.
  bool GridExtensions = false;
  int ColumnLeft = 0, ColumnRight = 0;
  // The editor shows its text at the right: it widens to the left.
  bool AlignRight = false;
  // The tree's client width, the furthest the editor reaches.
  int ClientWidth = 0;
};

// The narrowest an editor may be, in pixels.
inline constexpr int kMinEditorWidth = 50;

// Where the editor of a cell at Cell goes.
QRect EditorBounds(const QRect& Cell, const TEditorBoundsOptions& Options);

// What a key does to an editor whose own drop-down or button action is not
// showing and with no shift key held.
enum class TEditorKeyAction { None, Cancel, EndAndNext, EndAndPrevious, EndAndPageUp, EndAndPageDown };
TEditorKeyAction EditorKeyAction(int Key, bool Shift);

}  // namespace vindral

#pragma once
// The tool cursors of the document windows, by the numbers the view takes
// (17801 to 17892), and the enumeration types made known to scripts.

#include <string>
#include <vector>

namespace vindral {

struct TToolCursor {
  const char* Resource;
  int Number;
};
// The 23 cursors in their order.
const std::vector<TToolCursor>& ToolCursorTable();
// Registers every cursor of the table with the views (unit start-up).
void RegisterToolCursors();
// Starts reading the cursor pictures on a thread of its own (the first
// picture read loads the toolkit's image plug-ins); RegisterToolCursors
// takes them. Called once the application object exists.
void PrepareToolCursors();

}  // namespace vindral

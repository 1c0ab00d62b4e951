#pragma once
// The screen-capture settings the main window keeps under "Vindral\Capture"
// and the capture settings dialog edits.

#include <string>

namespace vindral {

struct TCaptureSettings {
  int Mode = 0, Activate = 0;
  std::string Hotkey = "F11";
  int Timer = 3;
};

}  // namespace vindral

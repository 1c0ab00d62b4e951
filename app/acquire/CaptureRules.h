#pragma once
// What the capture settings dialog shows and enables, as free functions.

#include <string>
#include <vector>

#include "app/acquire/CaptureSettings.h"

namespace vindral {

// "F1".."F12", then with "Shift+", "Alt+" and "Strg+": 48 entries.
const std::vector<std::string>& CaptureHotkeyNames();
// The entry equal to Text; -1 when it is not in the list.
int CaptureHotkeyIndex(const std::string& Text);

struct TCaptureEnables {
  bool Hotkey = false, Timer = false;
};
// "Hotkey" enables the key list, "Timer" the seconds; "Rechte Maustaste" neither.
TCaptureEnables CaptureActivationEnables(int Activate);

// The seconds the edit allows.
inline constexpr int kCaptureTimerMin = 1, kCaptureTimerMax = 99;

}  // namespace vindral

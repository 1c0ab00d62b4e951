/*
 * Holds the fixed list of capture hotkeys and decides which input field an activation choice
 * enables.
 */
#include "app/acquire/CaptureRules.h"

namespace vindral {

const std::vector<std::string>& CaptureHotkeyNames() {
  static const std::vector<std::string> Names = [] {
    std::vector<std::string> N;
    // Twelve keys per modifier: index 12 is "Shift+F1" and index 47 is "Strg+F12"; reordering
    // shifts the indexes.
    for (const char* Modifier : {"", "Shift+", "Alt+", "Strg+"})
      for (int K = 1; K <= 12; ++K) N.push_back(std::string(Modifier) + "F" + std::to_string(K));
    return N;
  }();
  return Names;
}

int CaptureHotkeyIndex(const std::string& Text) {
  const std::vector<std::string>& N = CaptureHotkeyNames();
  for (size_t I = 0; I < N.size(); ++I)
    if (N[I] == Text) return static_cast<int>(I);
  return -1;
}

TCaptureEnables CaptureActivationEnables(int Activate) {
  return {Activate == 1, Activate == 2};
}

}  // namespace vindral

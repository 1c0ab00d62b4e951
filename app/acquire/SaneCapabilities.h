#pragma once
// What a SANE device offers, read from its option descriptors: the scan
// modes, bit depths, resolutions, the scan area and whether it knows a
// preview mode. This is what TWAIN calls a source's capabilities.

#include <string>
#include <vector>

namespace vindral {

struct TSaneCapabilities {
  bool Ok = false;
  std::vector<std::string> Modes;  // "mode" values in the device's order
  std::string CurrentMode;
  std::vector<int> Depths;  // "depth" values; empty when the option is missing
  int CurrentDepth = 0;
  // "resolution": a range (Step 0 for a continuous one) or a list.
  double MinResolution = 0, MaxResolution = 0, CurrentResolution = 0;
  std::vector<double> Resolutions;
  // The scan area in millimetres ("tl-x".."br-y"); a device that gives it in
  // pixels or not at all leaves AreaInMM false.
  bool AreaInMM = false;
  double MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
  bool HasPreview = false;
};

// Opens Device (the first one SANE lists when empty), reads, closes.
TSaneCapabilities ReadSaneCapabilities(const std::string& Device);

}  // namespace vindral

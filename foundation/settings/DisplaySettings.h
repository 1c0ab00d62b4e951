#pragma once
// The display modes of the primary display (through the X server's RandR
// extension) and switching to one of them. Without an X display the table is
// empty and every switch returns -5 (bad parameter).

#include <cstdint>
#include <vector>

namespace vindral {

struct TMonitorSettings {
  std::vector<uint32_t> Width, Height, Depth, Flags, Frequency;
  int32_t Count = 0;
};

// Display-change results, with the system's numbers.
inline constexpr int DISP_CHANGE_SUCCESSFUL = 0;
inline constexpr int DISP_CHANGE_RESTART = 1;
inline constexpr int DISP_CHANGE_FAILED = -1;
inline constexpr int DISP_CHANGE_BADMODE = -2;
inline constexpr int DISP_CHANGE_BADPARAM = -5;
// The interlaced display flag.
inline constexpr uint32_t DM_INTERLACED = 2;

class TDisplaySettings {
 public:
  // One monitor entry: mode 0 is the stored mode (the X server stores none,
  // so it is the current mode too), mode 1 the current mode, then the other
  // modes of the primary output in the server's order, without repeats.
  TDisplaySettings();

  int ChangeResIndex(int Monitor, int Index);
  int ChangeResValues(int Monitor, int Width, int Height, int Depth);
  int ChangeResValuesEx(int Monitor, int Width, int Height, int Depth, int Frequency);

  std::vector<TMonitorSettings> Monitors;

  // Appends a mode; those after the first two are kept only when new.
  static void AddMode(TMonitorSettings& monitor, uint32_t width, uint32_t height, uint32_t depth, uint32_t flags,
                      uint32_t frequency, bool always);
};

}  // namespace vindral

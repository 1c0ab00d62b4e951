#pragma once
// The print dialog's stored settings "Vindral\Print": window place and size
// and the three memory values. Nothing else is kept between runs.

#include <string>

namespace vindral {

struct TPrintSettings {
  int Left = 532, Top = 210, Width = 649, Height = 558;
  bool Swap = true;      // "Auslagern"
  int SwapLevel = 64;    // MB, 0..256
  std::string SwapPath;  // the temporary folder when empty
};

inline constexpr const char* kPrintSettingsKey = "Vindral\\Print";

TPrintSettings ReadPrintSettings();
void WritePrintSettings(const TPrintSettings& Settings);

}  // namespace vindral

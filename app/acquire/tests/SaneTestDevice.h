#pragma once
// SANE's own "test" device in a private configuration folder, and the same
// scan made by scanimage for comparison.

#include <cstdint>
#include <string>
#include <vector>

namespace vindral::testing {

// Writes dll.conf (only "test") and test.conf with Picture as the test
// picture into a folder of the running process and points SANE_CONFIG_DIR
// there. Call before the first SANE call of the process.
void UseSaneTestDevice(const std::string& Picture = "Color pattern");

struct TPnm {
  int Width = 0, Height = 0, Channels = 0, Depth = 0;  // Depth 1 for P4
  std::vector<uint8_t> Data;                           // rows as in the file
  int RowBytes() const { return Depth == 1 ? (Width + 7) / 8 : Width * Channels; }
};
// Parses P4, P5 and P6; False on anything else.
bool ParsePnm(const std::string& Bytes, TPnm& Image);

// Switches LC_NUMERIC to German (a comma before the decimals), compiling
// the locale into TMPDIR when the system has none. False when neither works.
bool UseGermanNumericLocale();

// scanimage -d Device --format=pnm with Arguments; False when it failed.
bool Scanimage(const std::string& Device, const std::vector<std::string>& Arguments, TPnm& Image);

}  // namespace vindral::testing

#include "app/print/PrintSettings.h"

#include <vector>

#include "foundation/files/FolderMacros.h"
#include "foundation/settings/SettingsTable.h"

namespace vindral {

namespace {

// The window may be placed anywhere but never below its least size; the
// swap level is a count of megabytes the dialog offers from 0 to 256.
std::vector<TSetting> PrintTable(TPrintSettings& S) {
  return {{"Left", &S.Left, Clamped(-100000, 100000)},
          {"Top", &S.Top, Clamped(-100000, 100000)},
          {"Width", &S.Width, Clamped(649, 100000)},
          {"Height", &S.Height, Clamped(558, 100000)},
          {"SwapLevel", &S.SwapLevel, Clamped(0, 256)},
          {"Swap", &S.Swap},
          {"SwapPath", &S.SwapPath}};
}

}  // namespace

TPrintSettings ReadPrintSettings() {
  TPrintSettings S;
  S.SwapPath = DecodePath("%TEMP%");
  ReadSettingsRecord(kPrintSettingsKey, S, PrintTable);
  return S;
}

void WritePrintSettings(const TPrintSettings& Settings) {
  // The file holds only values a later read takes as they stand, so a window
  // moved far off or shrunk by the window manager comes back within bounds.
  TPrintSettings S = Settings;
  for (const TSetting& Row : PrintTable(S))
    if (int* const* Field = std::get_if<int*>(&Row.Field)) **Field = Row.Check.Apply(**Field, **Field);
  WriteSettingsRecord(kPrintSettingsKey, S, PrintTable);
}

}  // namespace vindral

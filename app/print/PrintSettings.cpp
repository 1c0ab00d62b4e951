#include "app/print/PrintSettings.h"

#include <algorithm>

#include "foundation/FolderMacros.h"
#include "foundation/SettingsStore.h"

namespace vindral {

namespace {

// One table for reading and writing: key, field, clamp.
struct TIntSetting {
  const char* Key;
  int TPrintSettings::*Field;
  int Min, Max;
};
constexpr TIntSetting IntSettings[] = {
    {"Left", &TPrintSettings::Left, -100000, 100000},  {"Top", &TPrintSettings::Top, -100000, 100000},
    {"Width", &TPrintSettings::Width, 649, 100000},    {"Height", &TPrintSettings::Height, 558, 100000},
    {"SwapLevel", &TPrintSettings::SwapLevel, 0, 256},
};

}  // namespace

TPrintSettings ReadPrintSettings() {
  TPrintSettings S;
  S.SwapPath = DecodePath("%TEMP%");
  for (const TIntSetting& I : IntSettings)
    S.*I.Field = std::clamp(SettingsReadInteger(kPrintSettingsKey, I.Key, S.*I.Field), I.Min, I.Max);
  S.Swap = SettingsReadBool(kPrintSettingsKey, "Swap", S.Swap);
  S.SwapPath = SettingsReadString(kPrintSettingsKey, "SwapPath", S.SwapPath);
  return S;
}

void WritePrintSettings(const TPrintSettings& S) {
  SettingsCreateKey(kPrintSettingsKey);
  for (const TIntSetting& I : IntSettings)
    SettingsWriteInteger(kPrintSettingsKey, I.Key, std::clamp(S.*I.Field, I.Min, I.Max));
  SettingsWriteBool(kPrintSettingsKey, "Swap", S.Swap);
  SettingsWriteString(kPrintSettingsKey, "SwapPath", S.SwapPath);
}

}  // namespace vindral

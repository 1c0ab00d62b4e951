#pragma once
// The program's own settings under HKEY_CURRENT_USER "Software\Tarnwick\"
// followed by an area path such as "Vindral\Print". When saving, create the
// area's key first, then write; when loading, pass the value shown now as the
// default, so a first run or a damaged value leaves it unchanged. Writes
// into a missing key are silently lost.

#include <string>

namespace vindral {

inline constexpr const char* kSettingsRoot = "Software\\Tarnwick\\";

void SettingsCreateKey(const std::string& SubKey);
bool SettingsReadBool(const std::string& SubKey, const std::string& Name, bool Default);
int SettingsReadInteger(const std::string& SubKey, const std::string& Name, int Default);
double SettingsReadFloat(const std::string& SubKey, const std::string& Name, double Default);
std::string SettingsReadString(const std::string& SubKey, const std::string& Name, const std::string& Default);
void SettingsWriteBool(const std::string& SubKey, const std::string& Name, bool Value);
void SettingsWriteInteger(const std::string& SubKey, const std::string& Name, int Value);
void SettingsWriteFloat(const std::string& SubKey, const std::string& Name, double Value);
void SettingsWriteString(const std::string& SubKey, const std::string& Name, const std::string& Value);

}  // namespace vindral

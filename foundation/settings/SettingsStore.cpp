/*
 * Gives the program's settings their place in the registry: Key puts the common root before the
 * area path, and the typed registry helpers do the reading and writing under HKEY_CURRENT_USER.
 */
#include "foundation/settings/SettingsStore.h"

#include "foundation/settings/RegistryHelpers.h"

namespace vindral {

namespace {
// The root already ends in a backslash, so subKey follows it directly.
std::string Key(const std::string& subKey) {
  return kSettingsRoot + subKey;
}
}  // namespace

// The result is dropped: if the key cannot be created, the caller does not learn of it here.
void SettingsCreateKey(const std::string& SubKey) {
  RegKeyCreate(HKEY_CURRENT_USER, Key(SubKey));
}

bool SettingsReadBool(const std::string& SubKey, const std::string& Name, bool Default) {
  return RegReadBool(HKEY_CURRENT_USER, Key(SubKey), Name, Default);
}

int SettingsReadInteger(const std::string& SubKey, const std::string& Name, int Default) {
  return RegReadInteger(HKEY_CURRENT_USER, Key(SubKey), Name, Default);
}

double SettingsReadFloat(const std::string& SubKey, const std::string& Name, double Default) {
  return RegReadFloat(HKEY_CURRENT_USER, Key(SubKey), Name, Default);
}

// A stored empty text comes back as such; Default covers a missing value or one without data.
std::string SettingsReadString(const std::string& SubKey, const std::string& Name, const std::string& Default) {
  return RegReadString(HKEY_CURRENT_USER, Key(SubKey), Name, Default);
}

// Like the other writers below, this one ignores the helper's false on failure.
void SettingsWriteBool(const std::string& SubKey, const std::string& Name, bool Value) {
  RegWriteBool(HKEY_CURRENT_USER, Key(SubKey), Name, Value);
}

void SettingsWriteInteger(const std::string& SubKey, const std::string& Name, int Value) {
  RegWriteInteger(HKEY_CURRENT_USER, Key(SubKey), Name, Value);
}

void SettingsWriteFloat(const std::string& SubKey, const std::string& Name, double Value) {
  RegWriteFloat(HKEY_CURRENT_USER, Key(SubKey), Name, Value);
}

void SettingsWriteString(const std::string& SubKey, const std::string& Name, const std::string& Value) {
  RegWriteString(HKEY_CURRENT_USER, Key(SubKey), Name, Value);
}

}  // namespace vindral

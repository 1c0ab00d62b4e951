#pragma once
// One key of the registry tree: its values in the order they were created and
// its subkeys sorted by name without case, as the system lists them.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "RegistryTypes.h"

namespace vindral {

// Key and value names compare without case, as in the Windows registry.
bool RegistryNamesEqual(std::string_view A, std::string_view B);
int RegistryNameCompare(std::string_view A, std::string_view B);

class RegistryKey {
 public:
  explicit RegistryKey(std::string AName = {}) : Name(std::move(AName)) {}
  RegistryKey(const RegistryKey& Other);
  RegistryKey& operator=(const RegistryKey& Other);

  std::string Name;
  std::vector<RegValue> Values;
  std::vector<std::unique_ptr<RegistryKey>> SubKeys;

  RegistryKey* FindSubKey(std::string_view AName) const;
  RegistryKey& AddSubKey(std::string_view AName);  // the existing one when present
  bool RemoveSubKey(std::string_view AName);

  const RegValue* FindValue(std::string_view AName) const;
  void SetValue(RegValue Value);
  bool RemoveValue(std::string_view AName);

  // Walks a path of levels separated by "\" (empty levels are skipped).
  RegistryKey* Find(std::string_view Path) const;
  RegistryKey& Create(std::string_view Path);
};

// Splits "a\b\\c" into its non-empty levels.
std::vector<std::string> SplitRegistryPath(std::string_view Path);

}  // namespace vindral

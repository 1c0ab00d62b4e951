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
bool RegistryNamesEqual(std::string_view a, std::string_view b);
int RegistryNameCompare(std::string_view a, std::string_view b);

class RegistryKey {
 public:
  explicit RegistryKey(std::string name = {}) : Name(std::move(name)) {}
  RegistryKey(const RegistryKey& other);
  RegistryKey& operator=(const RegistryKey& other);

  std::string Name;
  std::vector<RegValue> Values;
  std::vector<std::unique_ptr<RegistryKey>> SubKeys;

  RegistryKey* FindSubKey(std::string_view name) const;
  RegistryKey& AddSubKey(std::string_view name);  // the existing one when present
  bool RemoveSubKey(std::string_view name);

  const RegValue* FindValue(std::string_view name) const;
  void SetValue(RegValue value);
  bool RemoveValue(std::string_view name);

  // Walks a path of levels separated by "\" (empty levels are skipped).
  RegistryKey* Find(std::string_view path) const;
  RegistryKey& Create(std::string_view path);
};

// Splits "a\b\\c" into its non-empty levels.
std::vector<std::string> SplitRegistryPath(std::string_view path);

}  // namespace vindral

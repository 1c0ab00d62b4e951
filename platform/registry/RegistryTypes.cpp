#include "RegistryTypes.h"

#include <cctype>

namespace vindral {
namespace {

struct RootName {
  HKEY Root;
  const char* Name;
  const char* Short;
};

constexpr RootName kRoots[] = {
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", "HKCR"},   {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "HKCU"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "HKLM"}, {HKEY_USERS, "HKEY_USERS", "HKU"},
    {HKEY_PERFORMANCE_DATA, "HKEY_PERFORMANCE_DATA", "HKPD"},
    {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG", "HKCC"}, {HKEY_DYN_DATA, "HKEY_DYN_DATA", "HKDD"},
};

bool SameAscii(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return i == a.size() && !b[i];
}

}  // namespace

std::string RootKeyName(HKEY root) {
  for (const auto& r : kRoots)
    if (r.Root == root) return r.Name;
  return {};
}

HKEY RootKeyFromName(const std::string& name) {
  for (const auto& r : kRoots)
    if (SameAscii(name, r.Name) || SameAscii(name, r.Short)) return r.Root;
  return 0;
}

}  // namespace vindral

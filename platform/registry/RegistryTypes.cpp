/*
 * Translates between root handles and their long or short names by searching one small table.
 */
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
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", "HKCR"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "HKCU"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "HKLM"},
    {HKEY_USERS, "HKEY_USERS", "HKU"},
    {HKEY_PERFORMANCE_DATA, "HKEY_PERFORMANCE_DATA", "HKPD"},
    {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG", "HKCC"},
    {HKEY_DYN_DATA, "HKEY_DYN_DATA", "HKDD"},
};

bool SameAscii(const std::string& A, const char* B) {
  size_t I = 0;
  for (; I < A.size() && B[I]; ++I)
    if (std::toupper(static_cast<unsigned char>(A[I])) != std::toupper(static_cast<unsigned char>(B[I]))) return false;
  // Both strings must end together: "HKEY_CURRENT" against "HKEY_CURRENT_USER" stops at index 12
  // with an underscore left over and does not match.
  return I == A.size() && !B[I];
}

}  // namespace

std::string RootKeyName(HKEY Root) {
  for (const auto& R : kRoots)
    if (R.Root == Root) return R.Name;
  return {};
}

HKEY RootKeyFromName(const std::string& Name) {
  for (const auto& R : kRoots)
    if (SameAscii(Name, R.Name) || SameAscii(Name, R.Short)) return R.Root;
  // 0 can stand for unknown because no entry in kRoots has that handle.
  return 0;
}

}  // namespace vindral

#pragma once
// The Windows version as a numeric code and a name, and the family tests on
// it. Scripts and the exception log see the newest system of the NT family
// the codes know, so code written for Windows takes its NT paths here.

#include <string>

namespace vindral {

inline constexpr int kWin32s = 1;
inline constexpr int kWin95 = 0x1000, kWin95OSR2 = 0x1020, kWin98 = 0x1010, kWin98SE = 0x1030, kWinME = 0x1070;
inline constexpr int kWinNT3 = 0x2000, kWinNT4 = 0x2010, kWin2000 = 0x2030, kWinXP = 0x2070, kWinServer2003 = 0x2100,
                     kWinVista = 0x2170, kWin7 = 0x2270;

constexpr int GetWindowsVersionCode() {
  return kWin7;
}
std::string GetWindowsVersionName();
// The name of any code; "Unbekannt" for one the table does not hold.
std::string WindowsVersionNameOf(int Code);

constexpr bool IsWin9x(int Code = GetWindowsVersionCode()) {
  return (Code & 0x1000) != 0;
}
constexpr bool IsWinNT(int Code = GetWindowsVersionCode()) {
  return (Code & 0x2000) != 0;
}
constexpr bool IsWinNT4(int Code = GetWindowsVersionCode()) {
  return (Code & 0x2010) == 0x2010;
}
constexpr bool IsWin2000(int Code = GetWindowsVersionCode()) {
  return (Code & 0x2030) == 0x2030;
}
constexpr bool IsWinXP(int Code = GetWindowsVersionCode()) {
  return (Code & 0x2070) == 0x2070;
}

// The two system feature flags, fixed at start-up: Windows 98 or a later 9x
// system, and Windows 2000 or a later NT system.
constexpr bool Win98FromCode(int Code) {
  return Code == kWin98 || Code == kWin98SE || Code == kWinME;
}
constexpr bool Win2000FromCode(int Code) {
  return Code == kWin2000 || Code == kWinXP || Code == kWinServer2003 || Code == kWinVista || Code == kWin7;
}
inline constexpr bool Win98 = Win98FromCode(GetWindowsVersionCode());
inline constexpr bool Win2000 = Win2000FromCode(GetWindowsVersionCode());

}  // namespace vindral

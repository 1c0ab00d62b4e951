/*
 * Maps a numeric Windows version code to the name shown to users, with German wording for two
 * entries. The parameterless call passes on the header's constant code, so it yields "Windows 7".
 */
#include "foundation/system/WindowsVersion.h"

namespace vindral {

std::string WindowsVersionNameOf(int Code) {
  switch (Code) {
    case kWin32s:
      return "Win32s unter Windows 3.1";
    case kWin95:
      return "Windows 95";
    case kWin95OSR2:
      return "Windows 95 OSR2";
    case kWin98:
      return "Windows 98";
    case kWin98SE:
      return "Windows 98 SE";
    case kWinME:
      return "Windows ME";
    case kWinNT3:
      return "Windows NT 3.x";
    case kWinNT4:
      return "Windows NT 4.0";
    case kWin2000:
      return "Windows 2000";
    case kWinXP:
      return "Windows XP";
    case kWinServer2003:
      return "Windows Server 2003 family";
    case kWinVista:
      return "Windows Vista";
    case kWin7:
      return "Windows 7";
    // Codes must match exactly: 0x2071 is not taken for Windows XP.
    default:
      return "Unbekannt";
  }
}

std::string GetWindowsVersionName() {
  return WindowsVersionNameOf(GetWindowsVersionCode());
}

}  // namespace vindral

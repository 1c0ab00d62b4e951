/*
 * Checks how a Windows version code maps to its name and to the family tests, and which version
 * the program reports for itself. The table covers the functions that take a code; the lines after
 * it cover those without an argument and the flags.
 */
#include <gtest/gtest.h>

#include "foundation/system/WindowsVersion.h"

using namespace vindral;

TEST(WindowsVersion, CodesNamesAndFamilies) {
  struct Case {
    int Code;
    const char* Name;
    bool Nine, NT, NT4, W2000, XP;
  } cases[] = {
      {1, "Win32s unter Windows 3.1", false, false, false, false, false},
      {0x1000, "Windows 95", true, false, false, false, false},
      {0x1020, "Windows 95 OSR2", true, false, false, false, false},
      {0x1010, "Windows 98", true, false, false, false, false},
      {0x1030, "Windows 98 SE", true, false, false, false, false},
      {0x1070, "Windows ME", true, false, false, false, false},
      {0x2000, "Windows NT 3.x", false, true, false, false, false},
      {0x2010, "Windows NT 4.0", false, true, true, false, false},
      {0x2030, "Windows 2000", false, true, true, true, false},
      {0x2070, "Windows XP", false, true, true, true, true},
      {0x2100, "Windows Server 2003 family", false, true, false, false, false},  // later, yet not "XP"
      {0x2170, "Windows Vista", false, true, true, true, true},
      {0x2270, "Windows 7", false, true, true, true, true},
      {0, "Unbekannt", false, false, false, false, false},
      {0x9999, "Unbekannt", true, false, false, false, false},
  };
  // The family tests do not depend on a known name: 0x9999 is "Unbekannt" and still counts as 9x,
  // while Win32s belongs to neither family. IsWinNT4, IsWin2000 and IsWinXP also accept later
  // versions, so Windows 7 passes all three.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    EXPECT_EQ(WindowsVersionNameOf(c.Code), c.Name);
    EXPECT_EQ(IsWin9x(c.Code), c.Nine);
    EXPECT_EQ(IsWinNT(c.Code), c.NT);
    EXPECT_EQ(IsWinNT4(c.Code), c.NT4);
    EXPECT_EQ(IsWin2000(c.Code), c.W2000);
    EXPECT_EQ(IsWinXP(c.Code), c.XP);
  }
  EXPECT_EQ(GetWindowsVersionCode(), 0x2270);
  EXPECT_EQ(GetWindowsVersionName(), "Windows 7");
  EXPECT_TRUE(IsWinNT());
  EXPECT_FALSE(IsWin9x());
  EXPECT_FALSE(Win98);
  EXPECT_TRUE(Win2000);
  // Windows ME counts here too, as the flag is not limited to Windows 98 itself.
  EXPECT_TRUE(Win98FromCode(0x1070));
  EXPECT_FALSE(Win2000FromCode(0x2010));
}

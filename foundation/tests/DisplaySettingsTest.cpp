/*
 * Checks the listing and switching of screen modes, with and without an X display. Requests for a
 * missing monitor, mode index or resolution must be refused. The mode list is first built by hand
 * and then compared with what Xlib itself reports; without DISPLAY the list must be empty and that
 * test ends early.
 */
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>

#include "foundation/crash/KRX_System.h"
#include "foundation/settings/DisplaySettings.h"
#include "foundation/system/XDisplay.h"

using namespace vindral;

namespace {

bool HaveDisplay() {
  const char* name = std::getenv("DISPLAY");
  return name && *name;
}

}  // namespace

TEST(DisplaySettings, BadParametersGiveMinusFive) {
  TDisplaySettings settings;
  ASSERT_EQ(settings.Monitors.size(), 1u);
  EXPECT_EQ(settings.ChangeResIndex(1, 0), DISP_CHANGE_BADPARAM);
  EXPECT_EQ(settings.ChangeResIndex(-1, 0), DISP_CHANGE_BADPARAM);
  // Count is one past the last valid index; with no display it is 0, so even index 0 is refused.
  EXPECT_EQ(settings.ChangeResIndex(0, settings.Monitors[0].Count), DISP_CHANGE_BADPARAM);
  EXPECT_EQ(settings.ChangeResValues(0, 12345, 678, 32), DISP_CHANGE_BADPARAM);
  EXPECT_EQ(settings.ChangeResValuesEx(0, 12345, 678, 32, 60), DISP_CHANGE_BADPARAM);
  EXPECT_EQ(settings.ChangeResValues(3, 800, 600, 32), DISP_CHANGE_BADPARAM);
}

TEST(DisplaySettings, ModeTableStartsWithTheStoredAndTheCurrentMode) {
  TMonitorSettings monitor;
  // Rows added with true are kept although they are equal, while the false row that repeats them
  // is dropped, so four calls leave three rows.
  TDisplaySettings::AddMode(monitor, 1024, 768, 32, 0, 60, true);
  TDisplaySettings::AddMode(monitor, 1024, 768, 32, 0, 60, true);
  TDisplaySettings::AddMode(monitor, 1024, 768, 32, 0, 60, false);  // a repeat of a listed mode
  TDisplaySettings::AddMode(monitor, 800, 600, 32, 0, 60, false);
  EXPECT_EQ(monitor.Count, 3);
  EXPECT_EQ(monitor.Width, (std::vector<uint32_t>{1024, 1024, 800}));

  TDisplaySettings settings;
  const TMonitorSettings& m = settings.Monitors[0];
  if (!HaveDisplay()) {
    EXPECT_EQ(m.Count, 0);  // no X display: nothing is listed
    return;
  }
  Display* x = OpenXDisplay();
  ASSERT_NE(x, nullptr);
  ASSERT_GE(m.Count, 2);
  EXPECT_EQ(int(m.Width[1]), DisplayWidth(x, DefaultScreen(x)));
  EXPECT_EQ(int(m.Height[1]), DisplayHeight(x, DefaultScreen(x)));
  EXPECT_EQ(m.Width[0], m.Width[1]);
  XCloseDisplay(x);
  // Switching to the current mode succeeds and changes nothing.
  EXPECT_EQ(settings.ChangeResIndex(0, 1), DISP_CHANGE_SUCCESSFUL);
  // The size is that of the current mode, so the refusal must come from the depth: a current depth
  // of 24 asks for 40.
  EXPECT_EQ(settings.ChangeResValues(0, int(m.Width[1]), int(m.Height[1]), 16 + int(m.Depth[1])), DISP_CHANGE_BADPARAM);
  // The snapshot of the exception log names the current mode first.
  TKRXWindows snapshot;
  ASSERT_FALSE(snapshot.DisplayModes.empty());
  EXPECT_EQ(snapshot.DisplayModes[0], std::to_string(m.Width[1]) + " x " + std::to_string(m.Height[1]) + " (" +
                                          std::to_string(m.Depth[1]) + " bits)");
}

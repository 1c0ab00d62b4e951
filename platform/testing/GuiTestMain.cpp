#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "IsolatedTestFolders.h"
#include "SanitizerRunTime.h"

int main(int argc, char** argv) {
  // Widget tests draw offscreen unless a display is asked for (xvfb-run sets
  // QT_QPA_PLATFORM=xcb for the tests that look at real windows).
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  vindral::testing::InstallIsolatedTestFolders();
  vindral::testing::PrepareSanitizerRun();
  QApplication App(argc, argv);
  return RUN_ALL_TESTS();
}

/*
 * Sets up Google Test, then folders and sanitizer preparation, before running the tests.
 */
#include <gtest/gtest.h>

#include "IsolatedTestFolders.h"
#include "SanitizerRunTime.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  vindral::testing::InstallIsolatedTestFolders();
  vindral::testing::PrepareSanitizerRun();
  return RUN_ALL_TESTS();
}

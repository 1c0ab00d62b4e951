#include <gtest/gtest.h>

#include "IsolatedTestFolders.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  vindral::testing::InstallIsolatedTestFolders();
  return RUN_ALL_TESTS();
}

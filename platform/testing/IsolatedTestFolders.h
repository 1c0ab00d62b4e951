#pragma once
#include <gtest/gtest.h>

namespace vindral::testing {

// Gives every test a fresh private folder and points HOME, XDG_CONFIG_HOME,
// XDG_RUNTIME_DIR, TMPDIR and VINDRAL_REGISTRY into it; removes it afterwards
// (unless VINDRAL_KEEP_TEST_FOLDERS is set).
void InstallIsolatedTestFolders();

}  // namespace vindral::testing

/*
 * Compares the system queries with what the test can establish or set up itself: the effective
 * user, the SSH variables and given vendor names.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdlib>

#include "foundation/system/SystemInfo.h"

using namespace vindral;

TEST(SystemInfo, AdministratorRemoteSessionAndVirtualMachine) {
  EXPECT_EQ(IsAdmin(), geteuid() == 0);
  // A test run started over SSH inherits these, so they are cleared first.
  unsetenv("SSH_CONNECTION");
  unsetenv("SSH_CLIENT");
  unsetenv("SSH_TTY");
  EXPECT_FALSE(IsRemoteSession());
  setenv("SSH_CONNECTION", "10.0.0.2 50000 10.0.0.1 22", 1);
  EXPECT_TRUE(IsRemoteSession());
  EXPECT_TRUE(IsVMwareVendor("VMware, Inc."));
  EXPECT_FALSE(IsVMwareVendor("QEMU"));
  EXPECT_FALSE(IsVMwareVendor(""));
  AttachedToNetwork();  // whatever the machine has; it must not fail
  IsVMwarePresent();
}

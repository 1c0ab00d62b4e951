#pragma once
// Tests of the running system: administrator rights, remote sessions, the
// network and virtual machines. Any failure of the system calls gives False.

#include <string>

namespace vindral {

// The effective user is root.
bool IsAdmin();
// The program runs in a remote (SSH) session.
bool IsRemoteSession();
// A network interface other than the loopback is up.
bool AttachedToNetwork();
// The firmware names VMware as the maker of the system.
bool IsVMwarePresent();
// The same test on a firmware vendor text, as /sys/class/dmi/id/sys_vendor holds it.
bool IsVMwareVendor(const std::string& vendor);

}  // namespace vindral

/*
 * Answers yes-or-no questions about the process and the machine from the user id, the environment,
 * the interface list and the firmware's vendor text.
 */
#include "foundation/system/SystemInfo.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "foundation/text/TextCase.h"

namespace vindral {

bool IsAdmin() {
  return geteuid() == 0;
}

bool IsRemoteSession() {
  for (const char* name : {"SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY"}) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as absent.
    if (value && *value) return true;
  }
  return false;
}

bool AttachedToNetwork() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs* item = list; item; item = item->ifa_next) {
    // The flag tells that the interface is enabled, not that another host can be reached.
    if ((item->ifa_flags & IFF_UP) && !(item->ifa_flags & IFF_LOOPBACK)) {
      found = true;
      break;
    }
  }
  freeifaddrs(list);
  return found;
}

bool IsVMwareVendor(const std::string& vendor) {
  return UpperCaseText(vendor).find("VMWARE") != std::string::npos;
}

bool IsVMwarePresent() {
  std::ifstream file("/sys/class/dmi/id/sys_vendor");
  std::string vendor;
  // A missing or empty vendor file means no.
  if (!file || !std::getline(file, vendor)) return false;
  return IsVMwareVendor(vendor);
}

}  // namespace vindral

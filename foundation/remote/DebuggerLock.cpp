#include "foundation/remote/DebuggerLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vindral {

namespace {

// The lock file is ours only when it is a plain file of this user: a link
// planted in a shared temp folder is never followed.
int OpenLockFile() {
  const int Fd = ::open(DebuggerLockPath().c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (Fd < 0) return -1;
  struct stat St {};
  if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode) || St.st_uid != ::geteuid()) {
    ::close(Fd);
    return -1;
  }
  return Fd;
}

}  // namespace

std::string DebuggerLockPath() {
  const char* ARuntime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code Ec;
  const std::filesystem::path AFolder =
      ARuntime && *ARuntime ? std::filesystem::path(ARuntime) : std::filesystem::temp_directory_path(Ec);
  return (AFolder / "brannix.lock").string();
}

bool DebuggerWindowOpen() {
  const int Fd = OpenLockFile();
  if (Fd < 0) return false;
  const bool AHeld = ::flock(Fd, LOCK_SH | LOCK_NB) != 0;
  ::close(Fd);
  return AHeld;
}

TDebuggerLock::TDebuggerLock() {
  FFd = OpenLockFile();
  if (FFd >= 0 && ::flock(FFd, LOCK_EX | LOCK_NB) != 0) {
    ::close(FFd);
    FFd = -1;
  }
}

TDebuggerLock::~TDebuggerLock() {
  if (FFd >= 0) ::close(FFd);
}

}  // namespace vindral

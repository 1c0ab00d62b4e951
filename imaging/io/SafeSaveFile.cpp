#include "imaging/io/SafeSaveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "foundation/Paths.h"
#include "platform/rtl/SysUtils.h"

namespace vindral {

namespace {

// The mode a newly created file gets: 0666 without the process's umask.
mode_t NewFileMode() {
  mode_t mask = 022;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) {
      mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
      break;
    }
  return 0666 & ~mask;
}

std::string CreateErrorText(const std::string& FileName, int Error) {
  return "Cannot create file \"" + FileName + "\". " + SysErrorMessage(Error);
}

}  // namespace

TPxSafeSaveFile::TPxSafeSaveFile(const std::string& FileName) : FFileName(FileName) {
  struct stat st {};
  if (lstat(FileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(FileName.c_str(), resolved)) FFileName = resolved;
  }
  // A file the user may not write stays protected: opening it in place
  // fails as it should, instead of a rename replacing it.
  if (access(FFileName.c_str(), F_OK) == 0 && access(FFileName.c_str(), W_OK) != 0) {
    FStream = std::make_unique<TFileStream>(FFileName, fmCreate);
    return;
  }
  std::string dir = ExtractFilePath(FFileName);
  std::string name = ExtractFileName(FFileName);
  std::string pattern = (dir.empty() ? std::string("./") : dir) + "." + name + ".XXXXXX";
  FHandle = mkostemp(pattern.data(), O_CLOEXEC);
  if (FHandle >= 0) {
    FTempName = pattern;
    FStream = std::make_unique<THandleStream>(FHandle);
    return;
  }
  // No file can be made beside the target (a folder the user may not write
  // into, holding a file the user may): write the target in place.
  FStream = std::make_unique<TFileStream>(FFileName, fmCreate);
}

TPxSafeSaveFile::~TPxSafeSaveFile() {
  FStream.reset();
  if (FHandle >= 0) close(FHandle);
  if (!FTempName.empty() && !FCommitted) unlink(FTempName.c_str());
}

void TPxSafeSaveFile::Commit() {
  if (FCommitted) return;
  FCommitted = true;
  if (FTempName.empty()) return;
  struct stat st {};
  const mode_t mode = stat(FFileName.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode();
  fchmod(FHandle, mode);
  FStream.reset();
  const int closed = close(FHandle);
  const int closeError = errno;
  FHandle = -1;
  if (closed != 0) {
    unlink(FTempName.c_str());
    throw EFCreateError(CreateErrorText(FFileName, closeError));
  }
  if (rename(FTempName.c_str(), FFileName.c_str()) != 0) {
    const int error = errno;
    unlink(FTempName.c_str());
    throw EFCreateError(CreateErrorText(FFileName, error));
  }
}

}  // namespace vindral

#include "imaging/io/SafeSaveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "foundation/files/Paths.h"
#include "platform/rtl/SysUtils.h"

namespace vindral {

namespace {

// The mode a newly created file gets: 0666 without the process's umask.
mode_t NewFileMode() {
  mode_t AMask = 022;
  std::ifstream Status("/proc/self/status");
  std::string ALine;
  while (std::getline(Status, ALine))
    if (ALine.rfind("Umask:", 0) == 0) {
      AMask = static_cast<mode_t>(std::strtoul(ALine.c_str() + 6, nullptr, 8));
      break;
    }
  return 0666 & ~AMask;
}

std::string CreateErrorText(const std::string& FileName, int Error) {
  return "Cannot create file \"" + FileName + "\". " + SysErrorMessage(Error);
}

}  // namespace

TPxSafeSaveFile::TPxSafeSaveFile(const std::string& FileName) : FFileName(FileName) {
  struct stat St {};
  if (lstat(FileName.c_str(), &St) == 0 && S_ISLNK(St.st_mode)) {
    char Resolved[PATH_MAX];
    if (realpath(FileName.c_str(), Resolved)) FFileName = Resolved;
  }
  // A file the user may not write stays protected: opening it in place
  // fails as it should, instead of a rename replacing it.
  if (access(FFileName.c_str(), F_OK) == 0 && access(FFileName.c_str(), W_OK) != 0) {
    FStream = std::make_unique<TFileStream>(FFileName, fmCreate);
    return;
  }
  std::string ADir = ExtractFilePath(FFileName);
  std::string AName = ExtractFileName(FFileName);
  std::string Pattern = (ADir.empty() ? std::string("./") : ADir) + "." + AName + ".XXXXXX";
  FHandle = mkostemp(Pattern.data(), O_CLOEXEC);
  if (FHandle >= 0) {
    FTempName = Pattern;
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
  struct stat St {};
  const mode_t AMode = stat(FFileName.c_str(), &St) == 0 ? (St.st_mode & 07777) : NewFileMode();
  fchmod(FHandle, AMode);
  FStream.reset();
  const int Closed = close(FHandle);
  const int CloseError = errno;
  FHandle = -1;
  if (Closed != 0) {
    unlink(FTempName.c_str());
    throw EFCreateError(CreateErrorText(FFileName, CloseError));
  }
  if (rename(FTempName.c_str(), FFileName.c_str()) != 0) {
    const int AError = errno;
    unlink(FTempName.c_str());
    throw EFCreateError(CreateErrorText(FFileName, AError));
  }
}

}  // namespace vindral

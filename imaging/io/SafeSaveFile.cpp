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

TPxSafeSaveFile::TPxSafeSaveFile(const std::string& FileName) : FileName_(FileName) {
  struct stat st {};
  if (lstat(FileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(FileName.c_str(), resolved)) FileName_ = resolved;
  }
  // A file the user may not write stays protected: opening it in place
  // fails as it should, instead of a rename replacing it.
  if (access(FileName_.c_str(), F_OK) == 0 && access(FileName_.c_str(), W_OK) != 0) {
    Stream_ = std::make_unique<TFileStream>(FileName_, fmCreate);
    return;
  }
  std::string dir = ExtractFilePath(FileName_);
  std::string name = ExtractFileName(FileName_);
  std::string pattern = (dir.empty() ? std::string("./") : dir) + "." + name + ".XXXXXX";
  Handle_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (Handle_ >= 0) {
    TempName_ = pattern;
    Stream_ = std::make_unique<THandleStream>(Handle_);
    return;
  }
  // No file can be made beside the target (a folder the user may not write
  // into, holding a file the user may): write the target in place.
  Stream_ = std::make_unique<TFileStream>(FileName_, fmCreate);
}

TPxSafeSaveFile::~TPxSafeSaveFile() {
  Stream_.reset();
  if (Handle_ >= 0) close(Handle_);
  if (!TempName_.empty() && !Committed_) unlink(TempName_.c_str());
}

void TPxSafeSaveFile::Commit() {
  if (Committed_) return;
  Committed_ = true;
  if (TempName_.empty()) return;
  struct stat st {};
  const mode_t mode = stat(FileName_.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode();
  fchmod(Handle_, mode);
  Stream_.reset();
  const int closed = close(Handle_);
  const int closeError = errno;
  Handle_ = -1;
  if (closed != 0) {
    unlink(TempName_.c_str());
    throw EFCreateError(CreateErrorText(FileName_, closeError));
  }
  if (rename(TempName_.c_str(), FileName_.c_str()) != 0) {
    const int error = errno;
    unlink(TempName_.c_str());
    throw EFCreateError(CreateErrorText(FileName_, error));
  }
}

}  // namespace vindral

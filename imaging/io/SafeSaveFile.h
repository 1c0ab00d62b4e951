#pragma once
// Writing a file so that a failed write never destroys the file it replaces:
// the data goes into a new temporary file beside the target (created
// exclusively, mode 0600 until it is done), which replaces the target by a
// rename only when the writer succeeded. A symbolic link is followed, so the
// file it names is replaced and the link stays. Where no file can be made
// beside the target, and where the user may not write the target, the
// target is opened in place (which fails for a write-protected file).

#include <memory>
#include <string>

#include "platform/rtl/Streams.h"

namespace vindral {

class TPxSafeSaveFile {
 public:
  // Raises EFCreateError "Cannot create file "%s". %s" when nothing can be written.
  explicit TPxSafeSaveFile(const std::string& FileName);
  // Removes the temporary file unless Commit ran.
  ~TPxSafeSaveFile();
  TPxSafeSaveFile(const TPxSafeSaveFile&) = delete;
  TPxSafeSaveFile& operator=(const TPxSafeSaveFile&) = delete;

  TStream& Stream() { return *FStream; }
  // Puts the written file in the target's place; raises EFCreateError when
  // that fails (the target then stays as it was).
  void Commit();

 private:
  std::string FFileName;  // the target (links resolved)
  std::string FTempName;  // empty: writing in place
  int FHandle = -1;
  std::unique_ptr<TStream> FStream;
  bool FCommitted = false;
};

}  // namespace vindral

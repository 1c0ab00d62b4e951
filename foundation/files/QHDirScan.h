#pragma once
// TQHDirScan: walks a folder (and, when asked, its subfolders) and reports
// every file that matches a list of masks and attribute filters through
// OnProcessFile, and every folder it is about to enter through
// OnProcessDirectory, which may leave it (and all below it) out.
// Hidden entries are those whose name begins with "."; Linux has no system
// or compressed entries, so those attributes are never set.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace vindral {

enum TDirAtt : uint8_t { daIncludeHidden = 1, daIncludeSystem = 2, daOnlyCompressed = 4, daOnlyReadonly = 8 };
using TDirAttsSet = uint8_t;  // a set of TDirAtt bits
enum TFileAtt : uint8_t {
  faIncludeHidden = 1,
  faIncludeSystem = 2,
  faOnlyArchive = 4,
  faOnlyCompressed = 8,
  faOnlyReadonly = 16
};
using TFileAttsSet = uint8_t;  // a set of TFileAtt bits

// The find data of one entry; the attribute bits are those of FileFind.h.
struct TQHFindData {
  std::string Name;
  uint32_t Attributes = 0;
  int64_t Size = 0;  // 0 for a folder
  // Seconds since 1970 (UTC).
  std::time_t LastWriteTime = 0, LastAccessTime = 0;
};

class TQHDirScan {
 public:
  using TProcessFile = std::function<void(TQHDirScan* Sender, const std::string& Path, const TQHFindData& Data)>;
  using TProcessDirectory =
      std::function<void(TQHDirScan* Sender, const std::string& Path, const TQHFindData& Data, bool& Using)>;

  const std::string& Directory() const { return FDirectory; }
  void SetDirectory(const std::string& Value) { FDirectory = Value; }
  const std::string& FileName() const { return FFileName; }
  // Masks separated by ";", stored trimmed; empty: every file.
  void SetFileName(const std::string& Value);
  bool Subdirectories() const { return FSubdirectories; }
  void SetSubdirectories(bool Value) { FSubdirectories = Value; }
  TDirAttsSet DirectoryAttributes() const { return FDirectoryAttributes; }
  void SetDirectoryAttributes(TDirAttsSet Value) { FDirectoryAttributes = Value; }
  TFileAttsSet FileAttributes() const { return FFileAttributes; }
  void SetFileAttributes(TFileAttsSet Value) { FFileAttributes = Value; }
  bool Busy() const { return FBusy; }
  // The folder being scanned now ("" outside a scan).
  const std::string& CurrentDirectory() const { return FCurrent; }

  TProcessFile OnProcessFile;
  TProcessDirectory OnProcessDirectory;
  // Runs before every entry, so that a window's messages are handled while
  // a scan runs in its thread (the print dialog sets it).
  std::function<void()> OnIdle;

  // False when a scan runs already, the folder does not exist, a folder
  // cannot be read, or an error ended the scan; True otherwise, also when
  // OnProcessDirectory refused the start folder.
  bool Execute();

 private:
  bool Walk(const std::string& Start);

  std::string FDirectory, FFileName, FCurrent;
  bool FSubdirectories = true, FBusy = false;
  TDirAttsSet FDirectoryAttributes = 0;
  TFileAttsSet FFileAttributes = 0;
};

// The masks of a ";" list: runs of separators count as one, empty pieces
// are dropped, each piece trimmed; {"*"} for an empty list.
std::vector<std::string> SplitScanMasks(const std::string& FileName);

}  // namespace vindral

/*
 * Walks a folder tree with a work list instead of recursion and reports folders and matching files
 * through callbacks. Execute checks the start folder, marks the scan as busy and turns exceptions
 * into a message and False; Walk does the scanning. Each folder is read completely and closed
 * before its entries are filtered and reported. The callbacks run inside the scan, and a second
 * Execute on the same object from one of them returns False at once.
 */
#include "foundation/files/QHDirScan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "foundation/files/FileFind.h"
#include "foundation/ports/DialogPort.h"
#include "foundation/text/Wildcards.h"

namespace vindral {

namespace {

std::string Trimmed(const std::string& S) {
  const size_t First = S.find_first_not_of(" \t\r\n");
  if (First == std::string::npos) return std::string();
  const size_t Last = S.find_last_not_of(" \t\r\n");
  return S.substr(First, Last - First + 1);
}

TQHFindData FindDataOf(const std::string& Name, const struct stat& Info) {
  TQHFindData Data;
  Data.Name = Name;
  if (S_ISDIR(Info.st_mode)) {
    Data.Attributes |= kAttributeDirectory;
  } else {
    Data.Attributes |= kAttributeArchive;
    Data.Size = Info.st_size;
  }
  // Looks at the owner's write bit alone, whoever runs the program.
  if (!(Info.st_mode & S_IWUSR)) Data.Attributes |= kAttributeReadOnly;
  if (!Name.empty() && Name.front() == '.') Data.Attributes |= kAttributeHidden;
  Data.LastWriteTime = Info.st_mtime;
  Data.LastAccessTime = Info.st_atime;
  return Data;
}

// The entry's own status; a link stands for what it points at, so that a
// linked folder is walked as the folder it is, a dangling link is skipped.
bool EntryStatus(const std::string& Path, struct stat& Info) {
  if (::lstat(Path.c_str(), &Info) != 0) return false;
  if (S_ISLNK(Info.st_mode) && ::stat(Path.c_str(), &Info) != 0) return false;
  return true;
}

// Identifies a folder whatever path led to it. Inode numbers are unique only within one device, so
// both parts are compared.
struct TFolderId {
  dev_t Device;
  ino_t Inode;
  bool operator<(const TFolderId& Other) const {
    return Device != Other.Device ? Device < Other.Device : Inode < Other.Inode;
  }
};

// Resets the busy flag and the current folder on every way out of Execute, early returns and
// exceptions included; without it one failed scan would block all later ones.
struct TBusyGuard {
  bool& Flag;
  std::string& Current;
  ~TBusyGuard() {
    Flag = false;
    Current.clear();
  }
};

}  // namespace

std::vector<std::string> SplitScanMasks(const std::string& FileName) {
  std::vector<std::string> Masks;
  size_t Start = 0;
  while (Start <= FileName.size()) {
    // Without a further ";" the end of the text closes the piece, and Start then passes the size
    // and ends the loop. " *.txt ;;*.h" gives "*.txt" and "*.h".
    const size_t End = std::min(FileName.find(';', Start), FileName.size());
    std::string Piece = Trimmed(FileName.substr(Start, End - Start));
    if (!Piece.empty()) Masks.push_back(std::move(Piece));
    Start = End + 1;
  }
  if (Masks.empty()) Masks.push_back("*");
  return Masks;
}

void TQHDirScan::SetFileName(const std::string& Value) {
  FFileName = Trimmed(Value);
}

bool TQHDirScan::Execute() {
  if (FBusy) return false;
  FBusy = true;
  TBusyGuard Guard{FBusy, FCurrent};
  std::string Start = Trimmed(FDirectory);
  // "/home/" becomes "/home", so that Walk finds a name after the last slash; the root keeps its
  // own.
  if (Start.size() > 1 && Start.back() == '/') Start.pop_back();
  if (Start.empty()) return false;
  struct stat Info {};
  if (::stat(Start.c_str(), &Info) != 0 || !S_ISDIR(Info.st_mode)) return false;
  // Exceptions thrown by the callbacks end up here too, so a failing handler ends the whole scan.
  try {
    return Walk(Start);
  } catch (...) {
    DialogPort().Show(TDialogKind::Message, std::string(), " Error during processing");
    return false;
  }
}

bool TQHDirScan::Walk(const std::string& Start) {
  const std::vector<std::string> Masks = SplitScanMasks(FFileName);
  const bool AllFiles = FFileName == "*";
  struct stat Info {};
  if (!EntryStatus(Start, Info)) return false;
  const size_t Slash = Start.find_last_of('/');
  const std::string StartName = Slash == std::string::npos ? Start : Start.substr(Slash + 1);
  bool Using = true;
  if (OnProcessDirectory) OnProcessDirectory(this, Start, FindDataOf(StartName, Info), Using);
  if (!Using) return true;

  // Every folder entered is remembered, so a link back up the tree (or two
  // links to one folder) cannot make the walk go round forever.
  std::set<TFolderId> Entered{{Info.st_dev, Info.st_ino}};
  std::vector<std::string> Work{Start};
  bool Result = true;
  for (size_t Next = 0; Next < Work.size(); ++Next) {
    // A copy, not a reference: the insertion into Work below may move its elements.
    const std::string Folder = Work[Next];
    FCurrent = Folder;
    std::unique_ptr<DIR, int (*)(DIR*)> Dir(::opendir(Folder.c_str()), ::closedir);
    if (!Dir) {
      // An unreadable folder makes the final result False, but the rest of the tree is still
      // scanned.
      Result = false;
      continue;
    }
    std::vector<std::string> Names;
    while (const dirent* E = ::readdir(Dir.get())) {
      const std::string Name = E->d_name;
      if (Name != "." && Name != "..") Names.push_back(Name);
    }
    Dir.reset();
    // The order of readdir depends on the file system; a scan reports in
    // name order on every one.
    std::sort(Names.begin(), Names.end());
    const std::string Prefix = Folder == "/" ? Folder : Folder + "/";
    for (const std::string& Name : Names) {
      if (OnIdle) OnIdle();
      const std::string Path = Prefix + Name;
      if (!EntryStatus(Path, Info)) continue;
      const TQHFindData Data = FindDataOf(Name, Info);
      if (S_ISDIR(Info.st_mode)) {
        if ((Data.Attributes & kAttributeHidden) && !(FDirectoryAttributes & daIncludeHidden)) continue;
        // No folder carries a compressed attribute, so this bit leaves out every subfolder; the
        // start folder is not filtered.
        if (FDirectoryAttributes & daOnlyCompressed) continue;
        if ((FDirectoryAttributes & daOnlyReadonly) && !(Data.Attributes & kAttributeReadOnly)) continue;
        // Set anew for each folder, since the handler may have refused the one before.
        Using = true;
        if (OnProcessDirectory) OnProcessDirectory(this, Path, Data, Using);
        // The folder has been reported even when subfolders are not to be walked.
        if (!Using || !FSubdirectories) continue;
        // A folder reached a second time through a link is reported again but not walked again.
        if (!Entered.insert({Info.st_dev, Info.st_ino}).second) continue;
        // Inserted where the next folder is taken: the walk goes depth
        // first, a folder's subfolders in the reverse order of discovery.
        Work.insert(Work.begin() + static_cast<std::ptrdiff_t>(Next + 1), Path);
        continue;
      }
      // Links are already resolved here, so a link to a regular file passes, while sockets, pipes
      // and devices are dropped.
      if (!S_ISREG(Info.st_mode)) continue;
      bool Match = AllFiles;
      for (size_t M = 0; !Match && M < Masks.size(); ++M) Match = CmpWC(Name, Masks[M], true);
      if (!Match) continue;
      if ((Data.Attributes & kAttributeHidden) && !(FFileAttributes & faIncludeHidden)) continue;
      if ((FFileAttributes & faOnlyArchive) && !(Data.Attributes & kAttributeArchive)) continue;
      if (FFileAttributes & faOnlyCompressed) continue;
      if ((FFileAttributes & faOnlyReadonly) && !(Data.Attributes & kAttributeReadOnly)) continue;
      if (OnProcessFile) OnProcessFile(this, Path, Data);
    }
  }
  return Result;
}

}  // namespace vindral

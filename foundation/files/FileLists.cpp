/*
 * Builds folder listings in two shapes: GetFileList walks a tree and returns sorted paths,
 * FileItemListCreate turns one folder into records sorted by name. Both read names through
 * ReadNames, describe them with EntryOf and test them against the masks from SplitMasks. An entry
 * that vanishes between the two reads is skipped, while an exception during the scan discards
 * everything gathered so far.
 */
#include "foundation/files/FileLists.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <set>
#include <utility>

#include "foundation/files/FileFind.h"
#include "foundation/files/FileProperties.h"
#include "foundation/files/Paths.h"
#include "foundation/text/TextCase.h"
#include "foundation/text/Tokens.h"
#include "foundation/text/Wildcards.h"

namespace vindral {

namespace {

std::string Trim(const std::string& s) {
  size_t begin = s.find_first_not_of(" \t"), end = s.find_last_not_of(" \t");
  return begin == std::string::npos ? std::string() : s.substr(begin, end - begin + 1);
}

std::vector<std::string> SplitMasks(const std::string& masks) {
  return GetTokenListEx(masks, ";", "", "", /*Repeater=*/true, /*IgnoreFirst=*/true, /*IgnoreLast=*/true,
                        /*IncludeQuotas=*/false);
}

bool MatchesOneMask(const std::string& name, const std::vector<std::string>& masks) {
  for (const auto& mask : masks)
    if (CmpWC(name, mask, true)) return true;
  return false;
}

// The names of a folder without "." and ".."; nothing when it cannot be read.
bool ReadNames(const std::string& folder, std::vector<std::string>& names) {
  // GetFileList writes the root as "", so the empty string has to open "/" here.
  DIR* dir = opendir(folder.empty() ? "/" : folder.c_str());
  if (!dir) return false;
  while (dirent* item = readdir(dir)) {
    std::string name = item->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  closedir(dir);
  // Sorting makes the scan order independent of the order readdir gives, which matters wherever a
  // later stable sort finds equal entries.
  std::sort(names.begin(), names.end());
  return true;
}

bool Hidden(const FoundEntry& entry) {
  return entry.Attributes & (kAttributeHidden | kAttributeSystem);
}

// The identity of a folder, so that a link back up the tree is visited once.
std::pair<dev_t, ino_t> FolderIdentity(const std::string& path) {
  struct stat info {};
  if (stat(path.empty() ? "/" : path.c_str(), &info) != 0) return {0, 0};
  return {info.st_dev, info.st_ino};
}

}  // namespace

std::vector<std::string> GetFileList(const std::string& FileName, bool Recurse, bool AHidden, bool Files, bool Dirs,
                                     int SortBy, bool Descending) {
  std::string folder = Trim(ExtractFilePath(FileName));
  if (folder.empty()) {
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer)) return {};
    folder = buffer;
  }
  // Joining is done as current + "/" + name, so an empty root gives "/etc" where "/" would give
  // "//etc".
  if (!folder.empty() && folder.back() == '/') folder.pop_back();  // the root becomes ""
  if (!DirectoryExists(folder.empty() ? "/" : folder)) return {};
  std::string maskText = Trim(ExtractFileName(FileName));
  if (maskText.empty()) maskText = "*";
  const std::vector<std::string> masks = SplitMasks(maskText);
  const bool allFiles = maskText == "*";

  std::vector<FoundEntry> listed;
  try {
    std::deque<std::string> work{folder};
    // The starting folder counts as visited from the outset, so a link pointing back to it is not
    // entered.
    std::set<std::pair<dev_t, ino_t>> visited{FolderIdentity(folder)};
    while (!work.empty()) {
      std::string current = work.front();
      work.pop_front();
      std::vector<std::string> names;
      // An unreadable subfolder is passed over and the rest of the tree still gets listed.
      if (!ReadNames(current, names)) continue;
      // Inserting at a growing index from the front gives a depth-first walk. If c is waiting and
      // the current folder holds a and b, the queue becomes a, b, c, so the whole of a is scanned
      // before b.
      size_t insertAt = 0;  // subfolders are visited next, in their order
      for (const auto& name : names) {
        auto entry = EntryOf(current + "/" + name);
        if (!entry) continue;
        if (entry->Folder) {
          // Skipping here also keeps the walk out of a hidden folder, so nothing beneath it is
          // listed either.
          if (!AHidden && Hidden(*entry)) continue;
          // Folders are listed without a look at the masks, which select files only.
          if (Dirs) listed.push_back(*entry);
          // The insertion succeeds just for a folder not seen before. A second link to the same
          // folder is still listed above, but not entered again.
          if (Recurse && visited.insert(FolderIdentity(entry->Path)).second)
            work.insert(work.begin() + std::ptrdiff_t(insertAt++), entry->Path);
        } else if (Files) {
          bool matches = allFiles || MatchesOneMask(name, masks);
          // With the mask "*.", the name "README" is tried as "README." and so matches.
          if (!matches && name.find('.') == std::string::npos) {
            // A mask ending in "." stands for the names without an extension.
            for (const auto& mask : masks)
              if (!mask.empty() && mask.back() == '.' && CmpWC(name + ".", mask, true)) matches = true;
          }
          if (matches && (AHidden || !Hidden(*entry))) listed.push_back(*entry);
        }
      }
    }
  } catch (...) {
    return {};
  }

  const auto byPath = [](const FoundEntry& a, const FoundEntry& b) { return CompareTextNoCase(a.Path, b.Path); };
  const auto compare = [&](const FoundEntry& a, const FoundEntry& b) -> int {
    switch (SortBy) {
      case 0:
        return byPath(a, b);
      case 1:
        return a.Size < b.Size ? -1 : (a.Size > b.Size ? 1 : 0);
      case 2:
      case 3:
      case 4: {
        std::time_t ta = SortBy == 2 ? a.CreationTime : SortBy == 3 ? a.LastAccessTime : a.LastWriteTime;
        std::time_t tb = SortBy == 2 ? b.CreationTime : SortBy == 3 ? b.LastAccessTime : b.LastWriteTime;
        // Times are compared in their converted form, so two files written within the same
        // 2-second step count as equal and keep their scan order.
        TDateTime da = FileTimeToLocalDateTime(ta), db = FileTimeToLocalDateTime(tb);
        return da < db ? -1 : (da > db ? 1 : 0);
      }
      default:
        return 0;
    }
  };
  if (SortBy >= 0 && SortBy <= 4) {
    // Descending turns the comparison round instead of reversing the finished list, so equal
    // entries stay in scan order both ways.
    std::stable_sort(listed.begin(), listed.end(), [&](const FoundEntry& a, const FoundEntry& b) {
      int order = compare(a, b);
      return Descending ? order > 0 : order < 0;
    });
  }
  std::vector<std::string> result;
  result.reserve(listed.size());
  for (auto& entry : listed) result.push_back(std::move(entry.Path));
  return result;
}

// A null result means the folder could not be listed; a folder without matches gives an empty list
// instead.
std::unique_ptr<TFileItemList> FileItemListCreate(const std::string& Dir, const std::string& Masks, bool WithDirs,
                                                  bool DirsOnly) {
  if (!DirectoryExists(Dir)) return nullptr;
  const std::string maskText = Trim(Masks).empty() ? "*" : Masks;
  const std::vector<std::string> masks = SplitMasks(maskText);
  auto list = std::make_unique<TFileItemList>();
  try {
    std::vector<std::string> names;
    if (!ReadNames(Dir, names)) return nullptr;
    for (const auto& name : names) {
      auto entry = EntryOf(ConcatPath(Dir, name));
      if (!entry) continue;
      // Folders need WithDirs even when DirsOnly is set: DirsOnly alone drops the files here and
      // the folders too, leaving an empty list.
      if (entry->Folder ? !WithDirs : DirsOnly) continue;
      // Unlike in GetFileList, folders must match the masks as well, and hidden entries are not
      // filtered out.
      if (maskText != "*" && !MatchesOneMask(name, masks)) continue;
      TFileListItem item;
      item.CreationTime = FileTimeToLocalDateTime(entry->CreationTime);
      item.LastAccessTime = FileTimeToLocalDateTime(entry->LastAccessTime);
      item.LastWriteTime = FileTimeToLocalDateTime(entry->LastWriteTime);
      item.Size = entry->Size;
      item.Attributes = entry->Attributes;
      item.Folder = entry->Folder;
      list->push_back({name, std::move(item)});
    }
    // Names that differ only in case compare equal and keep the byte order from ReadNames, so "A"
    // comes before "a".
    std::stable_sort(list->begin(), list->end(), [](const TFileItemEntry& a, const TFileItemEntry& b) {
      return CompareTextNoCase(a.Name, b.Name) < 0;
    });
  } catch (...) {
    return nullptr;
  }
  return list;
}

// A null list or an index out of range is ignored. Items after the erased one move down by one, so
// a loop deleting several should run from the end.
void FileItemListDelete(TFileItemList* List, int Index) {
  if (!List || Index < 0 || size_t(Index) >= List->size()) return;
  List->erase(List->begin() + Index);
}

// Leaves the caller's pointer null, so a repeated call does nothing.
void FileItemListFree(std::unique_ptr<TFileItemList>& List) {
  List.reset();
}

}  // namespace vindral

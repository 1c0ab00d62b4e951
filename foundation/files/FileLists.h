#pragma once
// Folder listings: a list of full paths over a folder tree, and a list of one
// folder's entries with a record each. Masks are ";" lists matched with the
// program's wildcards without regard to case. Names that begin with "." are
// the hidden entries of Linux.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/text/DateTime.h"

namespace vindral {

// The record of one entry of a file item list.
struct TFileListItem {
  std::string Text1, Text2;  // left empty for the list's user
  std::string ShortName;     // Linux names have no short form: always empty
  TDateTime CreationTime = 0, LastAccessTime = 0, LastWriteTime = 0;
  int64_t Size = 0;  // 0 for a folder
  uint32_t Attributes = 0;
  bool Folder = false;
};

struct TFileItemEntry {
  std::string Name;
  TFileListItem Item;
};
using TFileItemList = std::vector<TFileItemEntry>;

// The full paths in the folder part of FileName (the current folder when it
// has none) whose names match the masks of its name part ("*" when empty):
// files when Files, folders when Dirs, hidden ones only with Hidden, the
// whole tree with Recurse. Sorted by path without case (SortBy 0), size (1),
// creation (2), last-access (3) or last-write time (4), reversed when
// Descending; another SortBy leaves the order of the scan.
std::vector<std::string> GetFileList(const std::string& FileName, bool Recurse, bool Hidden, bool Files, bool Dirs,
                                     int SortBy, bool Descending);

// The entries of Dir matching the masks, sorted by name without case:
// folders only with WithDirs, only folders with DirsOnly. None when Dir is
// no folder or the listing fails.
std::unique_ptr<TFileItemList> FileItemListCreate(const std::string& Dir, const std::string& Masks, bool WithDirs,
                                                  bool DirsOnly);
void FileItemListDelete(TFileItemList* List, int Index);
void FileItemListFree(std::unique_ptr<TFileItemList>& List);

}  // namespace vindral

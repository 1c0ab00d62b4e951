#pragma once
// The shell's file operation: copying, moving, renaming and deleting lists
// of files and folders, with Windows' operation and flag numbers. Deleting
// with FOF_ALLOWUNDO moves the entries into the user's freedesktop trash
// ($XDG_DATA_HOME/Trash) with their ".trashinfo" records, so that the
// desktop can put them back. Questions go through the dialog port.

#include <cstdint>
#include <string>
#include <vector>

namespace vindral {

inline constexpr int32_t FO_MOVE = 1, FO_COPY = 2, FO_DELETE = 3, FO_RENAME = 4;
inline constexpr int32_t FOF_SILENT = 4, FOF_RENAMEONCOLLISION = 8, FOF_NOCONFIRMATION = 16, FOF_ALLOWUNDO = 64,
                         FOF_FILESONLY = 128, FOF_SIMPLEPROGRESS = 256, FOF_NOCONFIRMMKDIR = 512;

struct TShFileOpResult {
  int Code = 0;  // 0 success, else the number of the first failure
  bool Aborted = false;
};

// Names may hold the wildcards "*" and "?" in their last part.
TShFileOpResult ShFileOperation(int32_t Operation, const std::vector<std::string>& Names, const std::string& Target,
                                const std::string& Title, int32_t Options);

// Moves one entry into the trash; the path of its ".trashinfo" record, or
// empty when that failed.
std::string MoveToTrash(const std::string& Path);

}  // namespace vindral

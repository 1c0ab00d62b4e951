#pragma once
// Finding the entries that a path names, where the name part may hold the
// file-system wildcards "*" (any run) and "?" (one character). "*.*" matches
// every name, as it always has. Matches come sorted by name; "." and ".."
// never match.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vindral {

// Attribute bits of file entries, with the numbers scripts know.
inline constexpr uint32_t kAttributeReadOnly = 0x01;
inline constexpr uint32_t kAttributeHidden = 0x02;
inline constexpr uint32_t kAttributeSystem = 0x04;
inline constexpr uint32_t kAttributeDirectory = 0x10;
inline constexpr uint32_t kAttributeArchive = 0x20;

struct FoundEntry {
  std::string Name;  // the entry's own name
  std::string Path;  // the folder part of the pattern followed by Name
  bool Folder = false;
  int64_t Size = 0;  // 0 for a folder
  uint32_t Attributes = 0;
  // Seconds since 1970 (UTC). Where the file system keeps no creation time,
  // the last-write time stands in for it.
  std::time_t CreationTime = 0, LastAccessTime = 0, LastWriteTime = 0;
};

bool HasWildcards(std::string_view name);
// Whether a name matches a file-system mask ("*" and "?"), letter case counting.
bool MatchesFileMask(std::string_view name, std::string_view mask);

// The properties of one path (links followed); nothing when it does not exist.
std::optional<FoundEntry> EntryOf(const std::string& path);
// Every entry the pattern matches, sorted by name.
std::vector<FoundEntry> FindEntries(const std::string& pattern);
std::optional<FoundEntry> FindFirstEntry(const std::string& pattern);

}  // namespace vindral

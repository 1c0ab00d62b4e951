/*
 * Matches names against wildcard masks and reads the properties of single paths. FindEntries cuts
 * a pattern into folder and name part: a name without wildcards goes straight to EntryOf,
 * otherwise the folder is read, its names are filtered by MatchesFileMask and sorted, and EntryOf
 * then describes each one. A name that EntryOf can no longer describe is dropped silently, so a
 * result may be shorter than the list of matching names.
 */
#include "foundation/files/FileFind.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "foundation/files/Paths.h"
#include "foundation/text/Utf8Text.h"

namespace vindral {

namespace {

// Only the latest star is ever retried. With name "abab" and mask "*ab", the first "ab" uses up
// the mask at n = 2, so the star takes one more character at a time until the second "ab" ends
// both.
bool MatchMask(std::u32string_view name, std::u32string_view mask) {
  // Iterative "*" and "?" matching over characters: a star remembers where
  // to resume.
  size_t n = 0, m = 0, starMask = std::u32string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == U'?' || mask[m] == name[n])) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == U'*') {
      starMask = m++;
      starName = n;
    } else if (starMask != std::u32string_view::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == U'*') ++m;
  return m == mask.size();
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

bool HasWildcards(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

// The mask "*.*" fails on "README" at first, having no dot to match; cut to "*" it then succeeds.
bool MatchesFileMask(std::string_view name, std::string_view mask) {
  const std::u32string n = Utf8ToCodePoints(name), m = Utf8ToCodePoints(mask);
  if (MatchMask(n, m)) return true;
  // A mask ending in ".*" also takes names without an extension.
  if (m.size() >= 2 && m.substr(m.size() - 2) == U".*" && n.find(U'.') == std::u32string::npos)
    return MatchMask(n, std::u32string_view(m).substr(0, m.size() - 2));
  return false;
}

std::optional<FoundEntry> EntryOf(const std::string& path) {
  if (path.empty()) return std::nullopt;
  struct statx info {};
  int rc = statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info);
  // A link whose target is gone fails the first call, so this one describes the link itself and
  // keeps it in listings.
  if (rc != 0) rc = statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info);
  if (rc != 0) return std::nullopt;
  FoundEntry entry;
  entry.Path = path;
  entry.Name = ExtractFileName(path);
  entry.Folder = S_ISDIR(info.stx_mode);
  entry.Size = entry.Folder ? 0 : int64_t(info.stx_size);
  entry.LastAccessTime = std::time_t(info.stx_atime.tv_sec);
  entry.LastWriteTime = std::time_t(info.stx_mtime.tv_sec);
  // The returned mask tells whether the file system supplied a creation time.
  entry.CreationTime = (info.stx_mask & STATX_BTIME) ? std::time_t(info.stx_btime.tv_sec) : entry.LastWriteTime;
  if (entry.Folder)
    entry.Attributes |= kAttributeDirectory;
  else
    entry.Attributes |= kAttributeArchive;
  if (!(info.stx_mode & S_IWUSR)) entry.Attributes |= kAttributeReadOnly;
  if (!entry.Name.empty() && entry.Name.front() == '.') entry.Attributes |= kAttributeHidden;
  return entry;
}

std::vector<FoundEntry> FindEntries(const std::string& pattern) {
  std::vector<FoundEntry> found;
  const std::string folder = ExtractFilePath(pattern);
  const std::string mask = ExtractFileName(pattern);
  if (mask.empty() || mask == "." || mask == "..") return found;
  if (!HasWildcards(mask)) {
    if (auto entry = EntryOf(pattern)) found.push_back(std::move(*entry));
    return found;
  }
  // A pattern without a folder reads ".", yet the paths found stay bare names, since the empty
  // folder is what gets prefixed below.
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) return found;
  std::vector<std::string> names;
  while (dirent* item = readdir(dir.get())) {
    std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    if (MatchesFileMask(name, mask)) names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  for (const auto& name : names)
    if (auto entry = EntryOf(folder + name)) found.push_back(std::move(*entry));
  return found;
}

std::optional<FoundEntry> FindFirstEntry(const std::string& pattern) {
  auto found = FindEntries(pattern);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

}  // namespace vindral

/*
 * Looks for a file in a series of folders. FileFindInPath climbs from the file's own folder to the
 * root, while FileFindInPathEx tries the requested places in a fixed order. Both rely on Collect,
 * which ends the search at the first match when no list is given and otherwise gathers matches
 * from every place. The returned path is the first match in either case.
 */
#include "foundation/files/FileSearch.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "foundation/files/FileFind.h"
#include "foundation/files/FileProperties.h"
#include "foundation/files/Paths.h"
#include "foundation/text/Tokens.h"

namespace vindral {

namespace {

// Works on the text alone: the path need not exist, and ".." is removed without resolving links.
// An error gives an empty string.
std::string FullPath(const std::string& name) {
  std::error_code error;
  auto path = std::filesystem::absolute(name, error);
  if (error) return {};
  return path.lexically_normal().string();
}

std::string CurrentFolder() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// Adds a path unless the list holds it already (paths compare exactly, as
// Linux file names do).
void AddOnce(std::vector<std::string>& list, const std::string& path) {
  // The same folder may be reached through several places, for instance as current folder and
  // again through $PATH, and its files should appear once.
  if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
}

// Records the matches of one folder; True when the search may stop.
bool Collect(const std::string& folder, const std::string& name, std::string& result,
             std::vector<std::string>* allFiles) {
  // The name may hold wildcards; FindEntries sorts its matches, so the result is the first by name
  // within the folder.
  for (const auto& entry : FindEntries(ConcatPath(folder, name))) {
    std::string path = FullPath(entry.Path);
    if (result.empty()) result = path;
    if (!allFiles) return true;
    AddOnce(*allFiles, path);
  }
  return false;
}

// %NAME% references replaced by the environment's values; an unknown name
// stays as it stands.
std::string ExpandReferences(const std::string& text) {
  // With b unknown and HOME set to /home/u, "a%b%HOME%" becomes "a%b/home/u": the first sign is
  // copied as it stands, and the second, tried as the closing one of "b", then opens HOME.
  std::string result;
  size_t i = 0;
  while (i < text.size()) {
    size_t open = text.find('%', i);
    size_t close = open == std::string::npos ? open : text.find('%', open + 1);
    if (close == std::string::npos) break;
    result += text.substr(i, open - i);
    std::string name = text.substr(open + 1, close - open - 1);
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (value) {
      result += value;
      i = close + 1;
    } else {
      result += '%';
      // Moves past the opening sign only, so that the closing one can still begin the next
      // reference.
      i = open + 1;
    }
  }
  return result + text.substr(std::min(i, text.size()));
}

// Gives "/a" for "/a/b" and "/" for "/a"; a name without a slash has no parent and gives an empty
// string.
std::string ParentFolder(const std::string& folder) {
  size_t slash = folder.rfind('/');
  if (slash == std::string::npos) return {};
  return folder.substr(0, slash == 0 ? 1 : slash);
}

// Walks from a folder up to the root; True when the search may stop.
bool WalkUp(std::string folder, const std::string& mask, std::string& result, std::vector<std::string>* allFiles) {
  while (!folder.empty()) {
    if (Collect(folder, mask, result, allFiles)) return true;
    // The parent of "/" is "/" again, so without this stop the loop would never end.
    if (folder == "/") break;
    folder = ParentFolder(folder);
  }
  return false;
}

}  // namespace

std::string FileFindInPath(const std::string& FileName, std::vector<std::string>* AllFiles) {
  std::string result;
  try {
    std::string full = FullPath(FileName);
    if (full.empty()) return {};
    std::string folder = ExtractFilePath(full);
    // Drops the trailing slash but keeps the root, which would otherwise become empty and end the
    // climb before it began.
    if (folder.size() > 1) folder.pop_back();
    WalkUp(folder, ExtractFileName(full), result, AllFiles);
  } catch (...) {
    // The search ends silently with what it found.
  }
  return result;
}

std::string FileFindInPathEx(const std::string& FileName, bool CurrentDir, const std::string& SinglePath,
                             const std::string& PathTree, const std::string& PathList, bool ProgDir, bool SystemPath,
                             std::vector<std::string>* AllFiles) {
  std::string result;
  try {
    // A name with a slash is checked as one literal path: no folder is searched, wildcards have no
    // effect and nothing is added to AllFiles.
    if (FileName.find('/') != std::string::npos) {
      auto entry = EntryOf(FileName);
      return entry && !entry->Folder ? FullPath(FileName) : std::string();
    }
    // Once something is found, further places are searched only to fill AllFiles.
    const auto searching = [&] { return result.empty() || AllFiles; };
    const auto search = [&](const std::string& folder) { return Collect(folder, FileName, result, AllFiles); };

    // The order of these blocks is the order of precedence, as the first match becomes the result.
    if (CurrentDir && searching() && search(CurrentFolder())) return result;
    if (!SinglePath.empty() && searching() && DirectoryExists(SinglePath) && search(SinglePath)) return result;
    if (!PathTree.empty() && searching() && DirectoryExists(PathTree)) {
      // Made absolute first, because climbing a relative path would end at its first component
      // instead of the root.
      std::string tree = FullPath(ConcatPath(PathTree, FileName));
      std::string folder = ExtractFilePath(tree);
      if (folder.size() > 1) folder.pop_back();
      if (WalkUp(folder, FileName, result, AllFiles)) return result;
    }
    if (!PathList.empty() && searching()) {
      for (const auto& folder :
           GetTokenList(PathList, ";", /*Repeater=*/true, /*IgnoreFirst=*/true, /*IgnoreLast=*/true))
        if (searching() && DirectoryExists(folder) && search(folder)) return result;
    }
    if (ProgDir && searching()) {
      std::string program = ModuleFileName();
      std::string folder = ExtractFilePath(program);
      if (folder.size() > 1) folder.pop_back();
      if (!folder.empty() && search(folder)) return result;
    }
    if (SystemPath && searching()) {
      // The folders of $PATH are separated by ":", as Linux writes them.
      const char* path = std::getenv("PATH");
      // References are expanded before the split, so a value that itself holds ":" yields several
      // folders. An unset PATH is read as empty text.
      for (const auto& folder : GetTokenList(ExpandReferences(path ? path : ""), ":", /*Repeater=*/true,
                                             /*IgnoreFirst=*/true, /*IgnoreLast=*/true))
        if (searching() && DirectoryExists(folder) && search(folder)) return result;
    }
  } catch (...) {
    // Errors end the search with what it found.
  }
  return result;
}

}  // namespace vindral

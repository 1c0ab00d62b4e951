/*
 * Joins, splits and examines path strings. Most functions only handle text and never touch the
 * disk, so they accept paths that do not exist; GetClosestDir and ModuleFileName do ask the
 * system.
 */
#include "foundation/files/Paths.h"

#include <unistd.h>

#include <climits>

#include "foundation/files/FileProperties.h"

namespace vindral {

std::string AddPathDelimiter(const std::string& Dir) {
  if (Dir.empty() || Dir.back() == '/') return Dir;
  return Dir + "/";
}

std::string ConcatPath(const std::string& Dir, const std::string& Name) {
  return AddPathDelimiter(Dir) + Name;
}

// "/a", "b", "c" and "txt" give "/a/b/c.txt"; "/a/" with "/b" loses one of the two slashes. An
// empty Drive adds nothing, so a relative Dir stays relative.
std::string MakePath(const std::string& Drive, const std::string& Dir, const std::string& Name,
                     const std::string& Ext) {
  std::string result = Drive;
  if (!result.empty()) {
    bool dirStartsAtRoot = !Dir.empty() && Dir.front() == '/';
    if (result.back() == '/' && dirStartsAtRoot)
      result.pop_back();
    else if (result.back() != '/' && !dirStartsAtRoot)
      result += '/';
  }
  result += AddPathDelimiter(Dir) + Name;
  if (!Ext.empty()) result += Ext.front() == '.' ? Ext : "." + Ext;
  return result;
}

std::string ExtractFilePath(const std::string& FileName) {
  size_t slash = FileName.rfind('/');
  return slash == std::string::npos ? std::string() : FileName.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& FileName) {
  size_t slash = FileName.rfind('/');
  return slash == std::string::npos ? FileName : FileName.substr(slash + 1);
}

// Path is read again after Name and Ext are written, so it must not be the same string object as
// either of them.
void SplitPath(const std::string& Path, std::string& Drive, std::string& Dir, std::string& Name, std::string& Ext) {
  Name = ExtractFileName(Path);
  size_t dot = Name.rfind('.');
  if (dot != std::string::npos) {
    Ext = Name.substr(dot);
    Name.erase(dot);
  } else {
    Ext.clear();
  }
  Dir = ExtractFilePath(Path);
  // The closing "/" goes unless it is the root itself.
  if (Dir.size() > 1) Dir.pop_back();
  Drive.clear();
}

std::string ExtractFileNameNoExt(const std::string& FileName) {
  std::string name = ExtractFileName(FileName);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string GetClosestDir(const std::string& Dir) {
  std::string dir = Dir;
  while (!DirectoryExists(dir)) {
    size_t slash = dir.rfind('/');
    std::string parent;
    if (slash != std::string::npos) parent = dir.substr(0, slash == 0 ? 1 : slash);  // the root keeps its "/"
    // Each step must shorten the path, or the search ends: "/" has itself as parent and the empty
    // string has no shorter one.
    if (parent.size() >= dir.size()) return {};
    dir = parent;
  }
  return dir;
}

std::string ModuleFileName() {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink cuts a long path without an error, so a completely filled buffer counts as failure.
  // It also writes no closing zero, hence the explicit length below.
  if (length <= 0 || size_t(length) >= sizeof buffer) return {};
  return std::string(buffer, size_t(length));
}

}  // namespace vindral

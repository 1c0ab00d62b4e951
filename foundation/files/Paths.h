#pragma once
// Path strings. Levels are separated by "/"; Linux has no drive letters and
// no network roots in path strings, so the drive part of a path is always
// empty and a path that begins with "/" starts at the root.

#include <string>

namespace vindral {

// Dir unchanged when empty or ending in "/", else with "/" appended.
std::string AddPathDelimiter(const std::string& Dir);
std::string ConcatPath(const std::string& Dir, const std::string& Name);
// Drive, Dir, Name and Ext joined: one "/" between Drive and Dir, Dir ended
// as by ConcatPath, then Name, then Ext with a "." before it unless it has one.
std::string MakePath(const std::string& Drive, const std::string& Dir, const std::string& Name, const std::string& Ext);
// "/a/b.txt" gives "", "/a", "b", ".txt"; "/b.txt" gives "", "/", "b", ".txt".
void SplitPath(const std::string& Path, std::string& Drive, std::string& Dir, std::string& Name, std::string& Ext);
// The name after the last "/" without its last extension.
std::string ExtractFileNameNoExt(const std::string& FileName);
// Dir when it is a folder, else its nearest existing parent; empty when none.
std::string GetClosestDir(const std::string& Dir);
// The full path of the running program file; empty on failure.
std::string ModuleFileName();

// The folder part of a path up to and including its last "/", and the rest.
std::string ExtractFilePath(const std::string& FileName);
std::string ExtractFileName(const std::string& FileName);

}  // namespace vindral

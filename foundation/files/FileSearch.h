#pragma once
// Searching files along folder chains. Names may hold "*" and "?".

#include <string>
#include <vector>

namespace vindral {

// Looks for FileName in its own folder, then in each parent up to the root;
// the full path of the first match, empty when none. With AllFiles every
// match of every level is added to it (each path once).
std::string FileFindInPath(const std::string& FileName, std::vector<std::string>* AllFiles = nullptr);

// A FileName with a folder part is only tested for existence. Otherwise it
// is searched, in this order, in the current folder (CurrentDir), the folder
// SinglePath, PathTree and its parents, each folder of the ";" list PathList,
// the program's folder (ProgDir) and each folder of $PATH (SystemPath),
// stopping at the first hit unless AllFiles collects every one.
std::string FileFindInPathEx(const std::string& FileName, bool CurrentDir, const std::string& SinglePath,
                             const std::string& PathTree, const std::string& PathList, bool ProgDir, bool SystemPath,
                             std::vector<std::string>* AllFiles = nullptr);

}  // namespace vindral

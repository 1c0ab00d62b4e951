#pragma once
// The rules of a document that need nothing but text: its file names and
// the save dialog's filter choice.

#include <string>

namespace vindral {

// The save dialog's filter index (1-based) for FileName's extension (".jpg"
// when it has none); Current when no token holds it.
int SaveFilterIndex(const std::string& Filter, const std::string& FileName, int Current);
// FileName with its extension replaced (or added).
std::string ChangeFileExt(const std::string& FileName, const std::string& Ext);
// The absolute path with "." and ".." and links resolved as far as the
// path exists, so one file has one name whatever way it was named.
std::string CanonicalFileName(const std::string& FileName);

}  // namespace vindral

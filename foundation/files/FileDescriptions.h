#pragma once
// File descriptions kept in a folder's "DESCRIPT.ION": one line per file,
// the name (in double quotes when it holds a blank), a blank and the
// description, in the OEM code page (850) with CR LF line ends.
//
// The lines of a list are the file's OEM bytes seen as ANSI characters, as a
// script sees them; descriptions come out converted to ANSI text. The file is
// found whatever the letter case of its name and keeps that name.

#include <string>
#include <string_view>
#include <vector>

namespace vindral {

inline constexpr size_t kDescMaxLength = 1024;

// The lines of Dir's description file; empty when it is missing or unreadable.
std::vector<std::string> DescListCreate(const std::string& Dir);
// The description of the name part of FileName in List; empty when none.
std::string DescListRead(const std::vector<std::string>& List, const std::string& FileName);
// The description of FileName from the description file of its folder.
std::string DescRead(const std::string& FileName);
// Sets, replaces or (with an empty Desc) removes the description of FileName.
// The file is replaced as a whole by an atomic rename, so a failure leaves the
// old one; the last line removed deletes it. False on any error.
bool DescWrite(const std::string& FileName, const std::string& Desc);

// The pieces the routines above are built from, for tests and the fuzz target.
// Splits file bytes into lines (CR LF, LF or CR end a line) as the list holds them.
std::vector<std::string> DescParseLines(std::string_view Bytes);
// Index of the first line describing Name (a bare file name), or -1.
int DescFindLine(const std::vector<std::string>& List, const std::string& Name);
// Applies DescWrite's change to the lines in memory.
void DescApply(std::vector<std::string>& List, const std::string& Name, const std::string& Desc);
// The file's bytes for the lines.
std::string DescFileBytes(const std::vector<std::string>& List);

}  // namespace vindral

#pragma once
// Tests and properties of files and folders. No routine raises: failures
// give -1, 0, False or leave the out arguments unchanged. File times are
// local time passed through the DOS date-and-time form (2-second steps; a
// time before 1980 gives 0).

#include <cstdint>
#include <ctime>
#include <string>

#include "foundation/text/DateTime.h"

namespace vindral {

inline constexpr int FILEDATE_CREATION = 1;
inline constexpr int FILEDATE_LASTACCESS = 2;
inline constexpr int FILEDATE_LASTWRITE = 3;
inline constexpr int FILEDATE_DATEONLY = 8;
inline constexpr int FILEDATE_TIMEONLY = 16;

TDateTime FileTimeToLocalDateTime(std::time_t seconds);

bool DirectoryExists(const std::string& DirName);
// Dir is a folder holding at least one folder.
bool SubdirectoryExists(const std::string& Dir);
// False when a new file can be created in Path.
bool ReadOnlyPath(const std::string& Path);
// Size of the first entry matching FileName ("*" and "?" allowed); -1 when
// nothing matches or the match is a folder.
int64_t FileSize(const std::string& FileName);
// Creation (Flag 1), last-access (2) or last-write (3) time of the first
// match; 0 when nothing matches or for another Flag.
TDateTime FileDate(const std::string& FileName, int Flag);
// Sets the creation, last-access or last-write time (Flag and 3) to the local
// time Dat; bit $08 keeps the file's time of day, bit $10 alone its date.
// Linux keeps no settable creation time: Flag and 3 = 1 (or 0) sets nothing
// and gives False.
bool SetFileDate(const std::string& FileName, TDateTime Dat, int Flag);
// -1, 0, 1 as file 1 is older, equal or newer (whole days unless WithTime); a
// missing file or a folder counts as older than any file.
int FileCompareDate(const std::string& FileName1, const std::string& FileName2, bool WithTime);
// -1, 0, 1 as file 1 is smaller, equal or larger; the same rule for missing
// files and folders.
int FileCompareSize(const std::string& FileName1, const std::string& FileName2);
// The owner's user name; Domain is the name of this computer.
bool FileOwner(const std::string& FileName, std::string& Domain, std::string& UserName);

}  // namespace vindral

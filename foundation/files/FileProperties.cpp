/*
 * Answers questions about files and folders, and sets file times, through POSIX calls. FileSize,
 * FileDate and the two comparisons look their file up with FindFirstEntry and so accept wildcards,
 * whereas the folder tests, SetFileDate and FileOwner take the path literally. Times read go
 * through FileTimeToLocalDateTime before they are returned or compared; SetFileDate converts the
 * other way.
 */
#include "foundation/files/FileProperties.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <optional>
#include <vector>

#include "foundation/files/FileFind.h"
#include "foundation/files/Paths.h"

namespace vindral {

TDateTime FileTimeToLocalDateTime(std::time_t seconds) {
  return UnixTimeToLocalDosDateTime(seconds);
}

// stat follows links, so a link to a folder counts as a folder.
bool DirectoryExists(const std::string& DirName) {
  struct stat info {};
  return !DirName.empty() && stat(DirName.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Stops at the first folder found. A folder that cannot be opened gives False, just like one
// without subfolders.
bool SubdirectoryExists(const std::string& Dir) {
  if (!DirectoryExists(Dir)) return false;
  DIR* dir = opendir(Dir.c_str());
  if (!dir) return false;
  bool found = false;
  while (dirent* item = readdir(dir)) {
    std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    if (DirectoryExists(ConcatPath(Dir, name))) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

// Tries to create a file and removes it again, because permission bits alone do not show a file
// system mounted read-only. A missing folder also gives True, since the creation fails.
bool ReadOnlyPath(const std::string& Path) {
  // Bounded, so a folder that refuses every name cannot keep the loop going.
  for (int n = 0; n < 100000; ++n) {
    std::string name = MakePath("", Path, "ROtmp" + std::to_string(n) + ".tmp", "");
    struct stat info {};
    // lstat does not follow links, so even a link without a target marks the name as taken.
    if (lstat(name.c_str(), &info) == 0) continue;
    // Created exclusively, so nothing that appears under the name meanwhile is touched.
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      // Another process took the name after the lstat, which says nothing about the folder, so the
      // next number is tried.
      if (errno == EEXIST) continue;
      return true;
    }
    close(fd);
    unlink(name.c_str());
    return false;
  }
  return true;
}

int64_t FileSize(const std::string& FileName) {
  auto entry = FindFirstEntry(FileName);
  if (!entry || entry->Folder) return -1;
  return entry->Size;
}

TDateTime FileDate(const std::string& FileName, int Flag) {
  if (Flag < FILEDATE_CREATION || Flag > FILEDATE_LASTWRITE) return 0;
  auto entry = FindFirstEntry(FileName);
  if (!entry) return 0;
  std::time_t time = Flag == FILEDATE_CREATION     ? entry->CreationTime
                     : Flag == FILEDATE_LASTACCESS ? entry->LastAccessTime
                                                   : entry->LastWriteTime;
  return FileTimeToLocalDateTime(time);
}

bool SetFileDate(const std::string& FileName, TDateTime Dat, int Flag) {
  int which = Flag & 3;
  // Non-blocking, so a named pipe without a reader fails instead of waiting.
  int fd = open(FileName.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  bool stored = false;
  struct stat info {};
  // Only the last-access and last-write times pass; other values leave stored false.
  if (fstat(fd, &info) == 0 && (which == FILEDATE_LASTACCESS || which == FILEDATE_LASTWRITE)) {
    TDateTime moment = Dat;
    if ((Flag & FILEDATE_TIMEONLY) || (Flag & FILEDATE_DATEONLY)) {
      // The file's own last-write time in local time, to take its date or time of day.
      std::tm local{};
      std::time_t written = info.st_mtim.tv_sec;
      if (localtime_r(&written, &local)) {
        // The tm fields count years from 1900 and months from 0, so 120 and 4 become 2020 and 5.
        DateTimeFields file{
            local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0};
        DateTimeFields wanted = DecodeDateTime(Dat);
        DateTimeFields combined = wanted;
        // For a file written 2020-05-10 14:30:20 and a Dat of 2021-01-02 08:00:00, DATEONLY gives
        // 2021-01-02 14:30:20 and TIMEONLY gives 2020-05-10 08:00:00. With both bits set, DATEONLY
        // wins.
        if (Flag & FILEDATE_DATEONLY) {  // the date of Dat, the time of the file
          combined.Hour = file.Hour, combined.Minute = file.Minute, combined.Second = file.Second;
          combined.MilliSecond = 0;
        } else {  // the date of the file, the time of Dat
          combined.Year = file.Year, combined.Month = file.Month, combined.Day = file.Day;
        }
        moment = EncodeDateTime(combined);
      } else {
        moment = -1;
      }
    }
    // A moment without a Unix time leaves the file untouched and the result False.
    if (auto seconds = LocalDosDateTimeToUnixTime(moment)) {
      // Slot 0 is the access time and slot 1 the write time; UTIME_OMIT keeps the one not being
      // set as it is.
      timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
      times[which == FILEDATE_LASTACCESS ? 0 : 1] = {*seconds, 0};
      stored = futimens(fd, times) == 0;
    }
  }
  close(fd);
  return stored;
}

namespace {

// A file's entry, or nothing for a missing file or a folder.
std::optional<FoundEntry> FileEntry(const std::string& name) {
  auto entry = FindFirstEntry(name);
  if (!entry || entry->Folder) return std::nullopt;
  return entry;
}

// Compares rather than subtracts, as the difference of two 64-bit sizes may not fit an int.
template <typename T>
int ThreeWay(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

int FileCompareDate(const std::string& FileName1, const std::string& FileName2, bool WithTime) {
  auto first = FileEntry(FileName1), second = FileEntry(FileName2);
  // A lone first file gives 1, a lone second file -1, and two absent ones count as equal.
  if (!first || !second) return first ? 1 : (second ? -1 : 0);
  TDateTime a = FileTimeToLocalDateTime(first->LastWriteTime);
  TDateTime b = FileTimeToLocalDateTime(second->LastWriteTime);
  if (!WithTime) {
    // The whole part is the day, so 08:00 and 17:00 on one date compare equal.
    a = std::trunc(a);
    b = std::trunc(b);
  }
  return ThreeWay(a, b);
}

int FileCompareSize(const std::string& FileName1, const std::string& FileName2) {
  auto first = FileEntry(FileName1), second = FileEntry(FileName2);
  if (!first || !second) return first ? 1 : (second ? -1 : 0);
  return ThreeWay(first->Size, second->Size);
}

bool FileOwner(const std::string& FileName, std::string& Domain, std::string& UserName) {
  struct stat info {};
  if (FileName.empty() || stat(FileName.c_str(), &info) != 0) return false;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // ERANGE means the buffer was too small for the record, so it doubles until the call succeeds or
  // the size reaches 1 MiB.
  while (getpwuid_r(info.st_uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  if (!found || !found->pw_name) return false;
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) != 0) return false;
  // The out arguments are assigned only after every lookup has succeeded, so a failure leaves both
  // unchanged.
  UserName = found->pw_name;
  Domain = host;
  return true;
}

}  // namespace vindral

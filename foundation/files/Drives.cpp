/*
 * Answers questions about the file system under the current folder and works the door of its CD
 * drive. Each request first goes through DriveFileSystem, which rejects every drive but 0 and
 * reads the mount table anew, so the answer follows a change of the current folder. The mount
 * entry's source device then leads to sysfs for the disk's properties, or to the links below
 * /dev/disk for label and UUID. Nothing is cached, and failures come back as false, an empty
 * string or 0 and not as exceptions.
 */
#include "foundation/files/Drives.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace vindral {

namespace {

namespace fs = std::filesystem;

struct TMountEntry {
  std::string MountPoint, FsType, Source;
};

bool IsOctal(char C) {
  return C >= '0' && C <= '7';
}

// mountinfo writes blanks, tabs, newlines and backslashes as "\ooo".
std::string Unescaped(const std::string& Field) {
  std::string Result;
  for (size_t I = 0; I < Field.size(); ++I) {
    // All three digits must be there, otherwise the backslash is kept as an ordinary character.
    // "a\040b" becomes "a b": octal 040 is 32, and the index skips the three digits.
    if (Field[I] == '\\' && I + 3 < Field.size() && IsOctal(Field[I + 1]) && IsOctal(Field[I + 2]) &&
        IsOctal(Field[I + 3])) {
      Result += char(std::stoi(Field.substr(I + 1, 3), nullptr, 8));
      I += 3;
    } else {
      Result += Field[I];
    }
  }
  return Result;
}

// The match must end at a folder boundary: "/mnt" is a prefix of "/mnt" and "/mnt/a" but not of
// "/mnt2". The root needs its own case because the character after its slash is already part of a
// name.
bool IsPathPrefix(const std::string& Prefix, const std::string& Path) {
  if (Prefix == "/") return true;
  return Path.compare(0, Prefix.size(), Prefix) == 0 && (Path.size() == Prefix.size() || Path[Prefix.size()] == '/');
}

// The mount whose point is the longest prefix of the current folder; a later
// mount on the same point hides the earlier ones.
std::optional<TMountEntry> CurrentFileSystem() {
  std::error_code Error;
  const std::string Here = fs::canonical(fs::current_path(Error), Error).string();
  if (Error) return std::nullopt;
  std::ifstream In("/proc/self/mountinfo");
  std::optional<TMountEntry> Best;
  std::string Line;
  for (int Count = 0; Count < 100000 && std::getline(In, Line); ++Count) {
    std::istringstream Fields(Line);
    std::string Id, Parent, Numbers, Root, Point, Field;
    if (!(Fields >> Id >> Parent >> Numbers >> Root >> Point)) continue;
    // A varying number of optional fields stands before the "-", so they are skipped up to it. In
    // "36 35 8:1 / /mnt rw shared:1 - ext4 /dev/sda1 rw" the loop passes over "rw shared:1", and
    // the next two fields are the type and the source.
    while (Fields >> Field && Field != "-") {
    }
    TMountEntry Entry;
    if (!(Fields >> Entry.FsType >> Entry.Source)) continue;
    Entry.MountPoint = Unescaped(Point);
    Entry.Source = Unescaped(Entry.Source);
    // The greater-or-equal lets a later mount of the same length win. Both lengths belong to
    // prefixes of the same path, so equal length means the same mount point.
    if (IsPathPrefix(Entry.MountPoint, Here) && (!Best || Entry.MountPoint.size() >= Best->MountPoint.size()))
      Best = Entry;
  }
  return Best;
}

// Only drive 0 has a meaning here.
std::optional<TMountEntry> DriveFileSystem(int Drive) {
  if (Drive != 0) return std::nullopt;
  return CurrentFileSystem();
}

// The sysfs folder of the whole disk that holds a block device.
std::string DiskSysfsFolder(const std::string& Device) {
  struct stat Info {};
  // Sources that are no block device, such as "tmpfs" or a network share, end here with an empty
  // folder, which IsRemovable takes as not removable.
  if (Device.empty() || Device[0] != '/' || stat(Device.c_str(), &Info) != 0 || !S_ISBLK(Info.st_mode)) return {};
  std::error_code Error;
  fs::path Folder = fs::canonical(
      "/sys/dev/block/" + std::to_string(major(Info.st_rdev)) + ":" + std::to_string(minor(Info.st_rdev)), Error);
  if (Error) return {};
  // A partition's sysfs folder lies inside that of its disk, as sda1 in sda, and the "removable"
  // flag exists only for the disk. The file "partition" tells the two apart.
  if (fs::exists(Folder / "partition", Error)) Folder = Folder.parent_path();
  return Folder.string();
}

bool IsRemovable(const std::string& Device) {
  const std::string Folder = DiskSysfsFolder(Device);
  if (Folder.empty()) return false;
  std::ifstream In(Folder + "/removable");
  int Flag = 0;
  return In >> Flag && Flag == 1;
}

bool IsCdFileSystem(const std::string& FsType) {
  return FsType == "iso9660" || FsType == "udf";
}

bool SetDoor(int Drive, bool Open) {
  const auto Entry = DriveFileSystem(Drive);
  if (!Entry) return false;
  // The door requests go to CD drives only: a SCSI disk takes them as well
  // and would eject a stick.
  const std::string Disk = fs::path(DiskSysfsFolder(Entry->Source)).filename().string();
  // Either sign is enough: a CD file system, or a disk whose kernel name starts with "sr".
  if (!IsCdFileSystem(Entry->FsType) && Disk.rfind("sr", 0) != 0) return false;
  // O_NONBLOCK lets a CD drive be opened even when it holds no readable disc, which the door
  // requests need.
  const int Fd = open(Entry->Source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) return false;
  const bool Ok = ioctl(Fd, Open ? CDROMEJECT : CDROMCLOSETRAY, 0) == 0;
  close(Fd);
  return Ok;
}

int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

}  // namespace

// Dashes are skipped and letters raised to upper case until eight digits are together; the rest is
// not looked at. A character that is no hex digit before that point gives the empty string, as
// does a shorter UUID.
std::string SerialFromUuid(const std::string& Uuid) {
  std::string Digits;
  for (char C : Uuid) {
    if (C == '-') continue;
    if (HexValue(C) < 0) return {};
    Digits += char(std::toupper(static_cast<unsigned char>(C)));
    if (Digits.size() == 8) return Digits.substr(0, 4) + "-" + Digits.substr(4);
  }
  return {};
}

std::string FindDiskLink(const std::string& LinkDir, const std::string& Device) {
  std::error_code Error;
  const fs::path Target = fs::canonical(Device, Error);
  if (Error) return {};
  int Count = 0;
  for (fs::directory_iterator It(LinkDir, Error), End; !Error && It != End && ++Count < 10000; It.increment(Error)) {
    std::error_code LinkError;
    // Both sides are resolved to their real paths, so a device that is itself named through a link
    // still matches. An entry that cannot be resolved is passed over and does not end the search.
    if (fs::canonical(It->path(), LinkError) != Target || LinkError) continue;
    // udev writes blanks and other unsafe characters of a label as "\xHH".
    const std::string Name = It->path().filename().string();
    std::string Decoded;
    for (size_t I = 0; I < Name.size(); ++I) {
      // "\x20" gives 2 * 16 + 0 = 32, a blank. An incomplete escape is copied as it stands.
      if (Name[I] == '\\' && I + 3 < Name.size() && Name[I + 1] == 'x' && HexValue(Name[I + 2]) >= 0 &&
          HexValue(Name[I + 3]) >= 0) {
        Decoded += char(HexValue(Name[I + 2]) * 16 + HexValue(Name[I + 3]));
        I += 3;
      } else {
        Decoded += Name[I];
      }
    }
    return Decoded;
  }
  return {};
}

// The file-system type decides first; Removable counts only when no type matched. A CD therefore
// gives 5 even when its drive reports itself as removable.
int DriveTypeCode(const std::string& FsType, bool Removable) {
  static const char* const kRemote[] = {"nfs",  "nfs4",      "cifs", "smb3",  "smbfs",      "ncpfs",      "afs",
                                        "ceph", "glusterfs", "9p",   "davfs", "fuse.sshfs", "fuse.davfs2"};
  if (FsType == "tmpfs" || FsType == "ramfs") return 6;
  for (const char* Remote : kRemote)
    if (FsType == Remote) return 4;
  if (IsCdFileSystem(FsType)) return 5;
  return Removable ? 2 : 3;
}

bool GetDriveReady(int Drive) {
  const auto Entry = DriveFileSystem(Drive);
  struct statvfs Info {};
  return Entry && statvfs(Entry->MountPoint.c_str(), &Info) == 0;
}

std::string GetDriveName(int Drive) {
  const auto Entry = DriveFileSystem(Drive);
  if (!Entry || !GetDriveReady(Drive)) return {};
  return FindDiskLink("/dev/disk/by-label", Entry->Source);
}

std::string GetDriveSerial(int Drive) {
  const auto Entry = DriveFileSystem(Drive);
  if (!Entry || !GetDriveReady(Drive)) return {};
  return SerialFromUuid(FindDiskLink("/dev/disk/by-uuid", Entry->Source));
}

int GetDriveTypeCode(int Drive) {
  const auto Entry = DriveFileSystem(Drive);
  if (!Entry) return 0;
  return DriveTypeCode(Entry->FsType, IsRemovable(Entry->Source));
}

bool CDOpen(int Drive) {
  return SetDoor(Drive, true);
}
bool CDClose(int Drive) {
  return SetDoor(Drive, false);
}

// There are no drive letters to stand for folders.
bool SubstCreate(int, const std::string&) {
  return false;
}
std::string SubstQuery(int) {
  return {};
}
bool SubstRemove(int) {
  return false;
}

}  // namespace vindral

#pragma once
// Drives of scripts. Linux has one tree of file systems and no drive
// letters: drive 0 is the file system that holds the current folder, read
// from /proc/self/mountinfo; the letters 1 (A:) to 26 and substituted drives
// give the failure values (False, the empty string, 0).

#include <string>

namespace vindral {

// True when the size of the drive's file system can be read.
bool GetDriveReady(int Drive);
// The file system's label (/dev/disk/by-label); empty when none or not ready.
std::string GetDriveName(int Drive);
// The first eight hexadecimal digits of the file system's UUID as "XXXX-XXXX";
// empty when it has none or is not ready.
std::string GetDriveSerial(int Drive);
// 6 RAM disk (tmpfs), 4 remote, 5 CD-ROM (iso9660, udf), 2 removable, 3 fixed;
// 0 on any error.
int GetDriveTypeCode(int Drive);
// Opens or closes the door of the CD drive that holds the drive's file system.
bool CDOpen(int Drive);
bool CDClose(int Drive);
bool SubstCreate(int Drive, const std::string& Path);
std::string SubstQuery(int Drive);
bool SubstRemove(int Drive);

// The pieces of the routines above, for tests.
// "1234ABCD-..." or "1234-ABCD" give "1234-ABCD"; empty without 8 hex digits.
std::string SerialFromUuid(const std::string& Uuid);
// The name of the link in LinkDir (as /dev/disk/by-label) that leads to the
// device Device, with its "\xHH" escapes decoded; empty when none does.
std::string FindDiskLink(const std::string& LinkDir, const std::string& Device);
// The drive type code for a file-system type and whether its disk is removable.
int DriveTypeCode(const std::string& FsType, bool Removable);

}  // namespace vindral

/*
 * Turns a program file's version record into the fields of TInfoVersion. Load chooses the file,
 * lets ReadVersionRecord fill a local record and copies from it only on success. The short texts
 * and packed numbers are then derived from the version texts, not from the record's numeric
 * arrays.
 */
#include "foundation/program/InfVer.h"

#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "foundation/files/Paths.h"
#include "foundation/program/VersionRecord.h"

namespace vindral {

namespace {

// A decimal number that fills the whole part, as the conversion routine
// accepts it (blanks around it allowed).
bool ParseWhole(std::string part, int& value) {
  while (!part.empty() && part.front() == ' ') part.erase(0, 1);
  while (!part.empty() && part.back() == ' ') part.pop_back();
  if (part.empty()) return false;
  size_t i = part[0] == '-' || part[0] == '+' ? 1 : 0;
  if (i == part.size()) return false;
  for (size_t j = i; j < part.size(); ++j)
    if (part[j] < '0' || part[j] > '9') return false;
  // Nine digits at most keep std::stoi from overflowing and throwing. Leading zeros count as
  // digits, so "0000000001" is refused.
  if (part.size() - i > 9) return false;
  value = std::stoi(part);
  return true;
}

// Starts with one empty part and opens another at each separator, so the result is never empty and
// "5..2" gives "5", "" and "2".
std::vector<std::string> Split(const std::string& text, const std::string& separators) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (separators.find(c) != std::string::npos) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

}  // namespace

std::string VersionShortText(const std::string& Version) {
  std::vector<std::string> parts = Split(Version, ".");
  if (parts.size() < 3) return Version;
  int major = 0, minor = 0;
  // A version text that is not numeric stands as it is.
  if (!ParseWhole(parts[0], major) || !ParseWhole(parts[1], minor)) return Version;
  char text[32];
  std::snprintf(text, sizeof text, "%d.%.2d", major, minor);
  return text;
}

int32_t VersionNumber(const std::string& Version) {
  std::vector<std::string> parts = Split(Version, ",.");
  uint32_t number = 0;
  for (size_t i = 0; i < 4; ++i) {
    int value = 0;
    // A missing part also counts 0, so "5.2" packs to 0x05020000.
    if (i < parts.size() && !ParseWhole(parts[i], value)) value = 0;
    // Added, not masked: a build number above 255 carries into the release.
    number += static_cast<uint32_t>(value) << (24 - 8 * i);
  }
  return static_cast<int32_t>(number);
}

void TInfoVersion::Load() {
  std::string file = FileName.empty() ? ModuleFileName() : FileName;
  struct stat info {};
  if (file.empty() || stat(file.c_str(), &info) != 0) return;
  TVersionRecord record;
  // The members are first assigned below this return, which is what keeps earlier values after a
  // failed read.
  if (ReadVersionRecord(file, record) != TVersionReadResult::Found) return;
  IsDebug = record.FileFlags & VS_FF_DEBUG;
  IsPreRelease = record.FileFlags & VS_FF_PRERELEASE;
  IsPrivateBuild = record.FileFlags & VS_FF_PRIVATEBUILD;
  IsSpecialBuild = record.FileFlags & VS_FF_SPECIALBUILD;
  // Text answers an empty string for a name the record lacks, so a successful load also clears
  // texts left from an earlier one.
  CompanyName = record.Text("CompanyName");
  FileDescription = record.Text("FileDescription");
  FileVersion = record.Text("FileVersion");
  InternalName = record.Text("InternalName");
  LegalCopyright = record.Text("LegalCopyright");
  LegalTrademarks = record.Text("LegalTrademarks");
  OriginalFilename = record.Text("OriginalFilename");
  ProductName = record.Text("ProductName");
  ProductVersion = record.Text("ProductVersion");
  Comments = record.Text("Comments");
  Mail = record.Text("Mail");
  Internet = record.Text("Internet");
  Licence = record.Text("Licence");
  // These four need FileVersion and ProductVersion already filled from the new record.
  FileVersionShort = VersionShortText(FileVersion);
  ProductVersionShort = VersionShortText(ProductVersion);
  FileVersionNumber = VersionNumber(FileVersion);
  ProductVersionNumber = VersionNumber(ProductVersion);
}

}  // namespace vindral

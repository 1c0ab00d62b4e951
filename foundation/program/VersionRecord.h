#pragma once
// The version record that the build puts into each of our programs (the ELF
// section ".vindral_version", made by vindral_add_version_info from the
// CMake project version): the numeric file and product versions, the file
// flags and the texts of the version block.

#include <cstdint>
#include <map>
#include <string>

namespace vindral {

inline constexpr const char* kVersionSection = ".vindral_version";
inline constexpr const char* kVersionMagic = "VINDRALVERSION";

// File flags, with the numbers of the version resource.
inline constexpr uint32_t VS_FF_DEBUG = 0x01;
inline constexpr uint32_t VS_FF_PRERELEASE = 0x02;
inline constexpr uint32_t VS_FF_PRIVATEBUILD = 0x08;
inline constexpr uint32_t VS_FF_SPECIALBUILD = 0x20;

struct TVersionRecord {
  uint16_t FileVersion[4] = {0, 0, 0, 0};
  uint16_t ProductVersion[4] = {0, 0, 0, 0};
  uint32_t FileFlags = 0;
  // "CompanyName", "FileDescription", "FileVersion", ... as the version
  // block names them.
  std::map<std::string, std::string> Strings;

  std::string Text(const std::string& name) const;
};

enum class TVersionReadResult { Found, NoVersionInfo, ReadError };

// Reads the record of a program file. NoVersionInfo for a file without one
// (or that is no program), ReadError when the file cannot be read.
TVersionReadResult ReadVersionRecord(const std::string& FileName, TVersionRecord& Record);

// Parses the bytes of the section.
bool ParseVersionRecord(const std::string& bytes, TVersionRecord& Record);

}  // namespace vindral

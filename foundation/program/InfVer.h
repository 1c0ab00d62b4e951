#pragma once
// The version record of a program file as texts, short texts and numbers,
// for the splash screen, the about box and the main window's caption.

#include <cstdint>
#include <string>

namespace vindral {

class TInfoVersion {
 public:
  // Reads the record of FileName (the running program when empty). A named
  // file that does not exist, or a file without record, leaves every value
  // as it was.
  void Load();

  std::string FileName;
  std::string CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright, LegalTrademarks,
      OriginalFilename, ProductName, ProductVersion;
  std::string FileVersionShort, ProductVersionShort;  // "5.02" for 5.2.0.123
  int32_t FileVersionNumber = 0, ProductVersionNumber = 0;
  std::string Comments, Mail, Internet, Licence;
  bool IsDebug = false, IsPreRelease = false, IsPrivateBuild = false, IsSpecialBuild = false;
};

// "%d.%.2d" of the first two numbers; a text with fewer than two "." or
// whose first two parts are not numbers stands unchanged.
std::string VersionShortText(const std::string& Version);
// The text split at "," or ".": up to four parts packed as
// first shl 24 + second shl 16 + third shl 8 + fourth (a part that is no
// number counts 0).
int32_t VersionNumber(const std::string& Version);

}  // namespace vindral

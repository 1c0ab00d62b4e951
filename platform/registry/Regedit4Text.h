#pragma once
// The REGEDIT4 text form of registry keys: the one writer and reader used by
// the settings store file and by the registry export.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "RegistryKey.h"

namespace vindral {

inline constexpr const char* kRegedit4Header = "REGEDIT4";

// How values are spelt: the settings file uses the defaults; the registry
// export writes upper-case hex digits and breaks long hex data into lines.
struct Regedit4Style {
  bool UpperCaseHex = false;
  // 0: hex data on one line; else a "\" ends the line after this many bytes,
  // and after every HexBytesPerLine further bytes.
  int HexBytesFirstLine = 0;
  int HexBytesPerLine = 0;
  std::string LineEnd = "\n";
};

// `"Name"=...` (or `@=...` for the default value) without a line end.
// Strings are written quoted with \ and " escaped when their data is text with
// one closing zero byte and no line breaks; everything else as hex data.
std::string FormatRegedit4Value(const RegValue& Value, const Regedit4Style& Style = {});

// Appends "[Path]", the key's values and a blank line; with Recurse its
// subkeys follow, depth first, each under its full path.
void AppendRegedit4Key(std::string& Out, const std::string& FullPath, const RegistryKey& Key, bool Recurse,
                       const std::string& LineEnd = "\n");

struct Regedit4Problem {
  int Line = 0;  // 1-based
  std::string Text;
};

// Reads REGEDIT4 (or version 5) text into one tree per root. Lines that cannot
// be read are skipped and reported; deletions ("[-Key]", "Name"=-) apply.
std::vector<Regedit4Problem> ParseRegedit4(std::string_view Text, std::map<HKEY, RegistryKey>& Roots);

}  // namespace vindral

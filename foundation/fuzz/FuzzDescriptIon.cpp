// Fuzz target of the DESCRIPT.ION reader: folder description files come from
// anywhere (archives, network shares, old disks). Input: a file name, the
// byte 0x00, then the bytes of the description file. Besides crashes it
// checks what must hold for every input:
// - the lines written back and read again are the same lines;
// - a description set for a plain ASCII file name is read back as it was set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/files/FileDescriptions.h"

namespace {

void Require(bool Condition) {
  if (!Condition) std::abort();
}

bool PlainName(const std::string& Name) {
  if (Name.empty()) return false;
  for (char C : Name)
    if (C < 0x20 || C > 0x7E || C == '"' || C == '/') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace vindral;
  if (Size > 65536) return 0;
  const std::string_view Input(reinterpret_cast<const char*>(Data), Size);
  const size_t Split = Input.find('\0');
  const std::string Name(Input.substr(0, Split == std::string_view::npos ? 0 : Split));
  const std::string_view Bytes = Split == std::string_view::npos ? Input : Input.substr(Split + 1);

  std::vector<std::string> Lines = DescParseLines(Bytes);
  Require(DescParseLines(DescFileBytes(Lines)) == Lines);
  DescListRead(Lines, Name);
  DescFindLine(Lines, Name);

  if (PlainName(Name)) {
    DescApply(Lines, Name, "Neu\r\nzwei");
    Require(DescListRead(Lines, Name) == "Neu  zwei");
    DescApply(Lines, Name, "");
  }
  return 0;
}

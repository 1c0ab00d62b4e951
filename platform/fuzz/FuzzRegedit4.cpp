// Fuzz target of the REGEDIT4 reader behind the settings store and the
// registry export: any text must parse without a crash or a hang, and what
// was read must write out and read back to the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "platform/registry/Regedit4Text.h"
#include "platform/registry/RegistryKey.h"
#include "platform/registry/RegistryTypes.h"

namespace {

std::string Write(const std::map<vindral::HKEY, vindral::RegistryKey>& Roots) {
  std::string Text = std::string(vindral::kRegedit4Header) + "\n\n";
  for (const auto& [Root, Key] : Roots)
    for (const auto& Sub : Key.SubKeys)
      vindral::AppendRegedit4Key(Text, vindral::RootKeyName(Root) + "\\" + Sub->Name, *Sub, true);
  return Text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::map<vindral::HKEY, vindral::RegistryKey> Roots;
  vindral::ParseRegedit4(std::string_view(reinterpret_cast<const char*>(Data), Size), Roots);
  // Values of a root itself are not part of the round trip.
  for (auto& [Root, Key] : Roots) Key.Values.clear();
  std::string Once = Write(Roots);
  std::map<vindral::HKEY, vindral::RegistryKey> Again;
  auto Problems = vindral::ParseRegedit4(Once, Again);
  for (auto& [Root, Key] : Again) Key.Values.clear();
  std::string Twice = Write(Again);
  if (!Problems.empty() || Twice != Once) {
    std::fprintf(stderr, "written:\n%s\nread back and written again:\n%s\n", Once.c_str(), Twice.c_str());
    std::abort();
  }
  return 0;
}

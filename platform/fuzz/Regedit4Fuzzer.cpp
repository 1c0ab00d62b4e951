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

std::string Write(const std::map<vindral::HKEY, vindral::RegistryKey>& roots) {
  std::string text = std::string(vindral::kRegedit4Header) + "\n\n";
  for (const auto& [root, key] : roots)
    for (const auto& sub : key.SubKeys)
      vindral::AppendRegedit4Key(text, vindral::RootKeyName(root) + "\\" + sub->Name, *sub, true);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::map<vindral::HKEY, vindral::RegistryKey> roots;
  vindral::ParseRegedit4(std::string_view(reinterpret_cast<const char*>(data), size), roots);
  // Values of a root itself are not part of the round trip.
  for (auto& [root, key] : roots) key.Values.clear();
  std::string once = Write(roots);
  std::map<vindral::HKEY, vindral::RegistryKey> again;
  auto problems = vindral::ParseRegedit4(once, again);
  for (auto& [root, key] : again) key.Values.clear();
  std::string twice = Write(again);
  if (!problems.empty() || twice != once) {
    std::fprintf(stderr, "written:\n%s\nread back and written again:\n%s\n", once.c_str(), twice.c_str());
    std::abort();
  }
  return 0;
}

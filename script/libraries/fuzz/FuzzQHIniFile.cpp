// Feeds arbitrary bytes to the INI reader as a file's content, asks every
// question of it, changes it and reads the written form back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "script/libraries/qhlib/QHIniFile.h"

using namespace vindral;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string ABytes(reinterpret_cast<const char*>(Data), Size);
  TIniDocument D = TIniDocument::Parse(ABytes);
  for (const std::string& S : D.Sections()) {
    for (const std::string& K : D.Keys(S)) (void)D.Value(S, K);
    (void)D.SectionValues(S);
  }
  D.SetValue("Fuzz", "Key", "Value");
  const std::vector<std::string> ASections = D.Sections();
  if (!ASections.empty()) D.EraseSection(ASections.front());
  D.DeleteKey("Fuzz", "Key");
  const TIniDocument Again = TIniDocument::Parse(D.Bytes());
  (void)Again.Sections();
  return 0;
}

// A fetched mail decoded into its header fields and parts, and every
// attachment name cleaned: nothing may crash or hang, and no cleaned name
// may lead out of a folder.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "script/libraries/mail/MailMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  vindral::TMailMessage M;
  M.Parse(std::string(reinterpret_cast<const char*>(Data), Size));
  for (const vindral::TMailPart& P : M.Parts) {
    const std::string& N = P.FileName;
    if (P.Attachment && (N.empty() || N.find('/') != std::string::npos || N.find("..") != std::string::npos))
      std::abort();
  }
  return 0;
}

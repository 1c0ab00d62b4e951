// Server bytes read as POP3 status lines and listings, as the client reads
// them: every line and listing stays bounded and the end of the bytes ends
// the reading.

#include <cstdint>
#include <cstring>
#include <string>

#include "script/libraries/mail/Pop3Client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  size_t APos = 0;
  vindral::TPop3Reader R([&](char* Buf, size_t N) {
    // Small pieces, as a slow connection hands them over.
    const size_t AChunk = std::min<size_t>({N, Size - APos, 7});
    std::memcpy(Buf, Data + APos, AChunk);
    APos += AChunk;
    return AChunk;
  });
  try {
    for (int I = 0; I < 1000; ++I) {
      std::string AText;
      if (R.ReadStatus(AText)) R.ReadListing();
    }
  } catch (const vindral::EMailError&) {
  }
  return 0;
}

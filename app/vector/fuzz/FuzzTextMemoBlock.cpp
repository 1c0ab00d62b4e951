// Fuzz target of the memo clipboard block: any bytes another program puts
// under the name must be taken or refused without a crash; a block taken
// must write back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/vector/PxTextMemoClip.h"

using namespace vindral;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::string Text;
  std::vector<TPxVCharFormat> Formats;
  if (!ReadTextMemoBlock(Data, Size, Text, Formats)) return 0;
  if (Formats.size() != Text.size()) abort();
  const std::vector<uint8_t> Again = WriteTextMemoBlock(Text, Formats);
  if (Again.size() != Size || std::memcmp(Again.data(), Data, Size) != 0) abort();
  return 0;
}

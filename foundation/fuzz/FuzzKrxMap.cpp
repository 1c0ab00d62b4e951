// Fuzz target of the debug-information reader: damaged data must end the
// load quietly, and lookups on what was read must stay inside the tables.
// An input whose first byte is odd is taken as the inflated payload and
// deflated here first, so the fuzzer reaches the table reader and does not
// spend its time on zlib's checksums.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/crash/KRX_MapFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vindral::TCompressedMemoryStream stream;
  if (size > 0 && (data[0] & 1)) {
    uLongf packedSize = compressBound(uLong(size - 1));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, data + 1, uLong(size - 1), 1) != Z_OK) return 0;
    stream.Write(packed.data(), packedSize);
  } else {
    stream.Write(data, size);
  }
  vindral::TKRXMapFile map;
  map.LoadData(stream);
  for (uint32_t key : {0u, 0x100u, 0x1FFu, 0xFFFFFFFFu}) map.LookupKey(key);
  return 0;
}

// Fuzz target of the debug-information reader: damaged data must end the
// load quietly, and lookups on what was read must stay inside the tables.
#include <cstddef>
#include <cstdint>

#include "foundation/KRX_MapFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vindral::TCompressedMemoryStream stream;
  stream.Write(data, size);
  vindral::TKRXMapFile map;
  map.LoadData(stream);
  for (uint32_t key : {0u, 0x100u, 0x1FFu, 0xFFFFFFFFu}) map.LookupKey(key);
  return 0;
}

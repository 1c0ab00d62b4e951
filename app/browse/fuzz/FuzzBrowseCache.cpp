// Fuzz target of the folder cache reader: any bytes must open or be
// refused, and every stream the index names must read or fail, without a
// crash, a hang or an allocation the input does not pay for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/browse/BrowseCache.h"
#include "app/browse/CacheDate.h"

using namespace vindral;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TBrowseCacheReader Reader;
  if (!Reader.OpenBytes(std::string(reinterpret_cast<const char*>(Data), Size))) return 0;
  Reader.ValidVersion();
  std::vector<std::string> Names;
  std::vector<int32_t> Index;
  if (!Reader.ReadIndex(Names, Index)) return 0;
  for (size_t I = 0; I < Index.size() && I < 64; ++I) {
    TCacheLines Lines;
    if (Reader.ReadData(Index[I], Lines))
      if (const std::string* Date = CacheValue(Lines, "DATE")) {
        TDateTime D = 0;
        ParseCacheDate(*Date, D);
      }
    std::string Pict;
    Reader.ReadPict(Index[I], Pict);
  }
  return 0;
}

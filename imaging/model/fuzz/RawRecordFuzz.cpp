// Feeds arbitrary bytes to the raw bitmap record reader (clipboard blocks and
// layer files carry it). A record that loads must save to the size its
// header promises and load again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/model/PxBitmap.h"

using namespace vindral;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TPxBitmap bitmap;
  if (!bitmap.LoadRaw(Data, static_cast<int64_t>(Size))) return 0;
  std::vector<uint8_t> saved(static_cast<size_t>(bitmap.GetRawSize()));
  bitmap.SaveRaw(saved.data());
  TPxBitmap again;
  if (!again.LoadRaw(saved.data(), static_cast<int64_t>(saved.size()))) std::abort();
  std::vector<uint8_t> twice(static_cast<size_t>(again.GetRawSize()));
  again.SaveRaw(twice.data());
  if (twice != saved) std::abort();
  return 0;
}

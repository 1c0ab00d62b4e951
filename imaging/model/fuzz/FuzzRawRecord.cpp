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
  TPxBitmap Bitmap;
  if (!Bitmap.LoadRaw(Data, static_cast<int64_t>(Size))) return 0;
  std::vector<uint8_t> Saved(static_cast<size_t>(Bitmap.GetRawSize()));
  Bitmap.SaveRaw(Saved.data());
  TPxBitmap Again;
  if (!Again.LoadRaw(Saved.data(), static_cast<int64_t>(Saved.size()))) std::abort();
  std::vector<uint8_t> Twice(static_cast<size_t>(Again.GetRawSize()));
  Again.SaveRaw(Twice.data());
  if (Twice != Saved) std::abort();
  return 0;
}

#include "imaging/model/PxMemoryBlocks.h"

#include <cstdlib>

#include "platform/rtl/GlobalMemory.h"

namespace vindral {

void* GlobalAllocZero(size_t Size) { return GlobalLock(GlobalAlloc(GPTR, Size)); }

void GlobalFreeAndNil(void*& P) {
  if (P) GlobalFree(P);
  P = nullptr;
}

// The tag sits in a 16-byte header so the pixels stay 16-byte aligned; calloc
// of large sizes maps fresh zero pages, so zeroing costs nothing up front.
namespace {
constexpr size_t kTagSpace = 16;
}

void* AllocLargeBlock(size_t Size) {
  if (Size > SIZE_MAX - kTagSpace) return nullptr;
  auto* raw = static_cast<unsigned char*>(std::calloc(1, Size + kTagSpace));
  if (!raw) return nullptr;
  raw[0] = Size < 1048576 ? 0 : 1;
  return raw + kTagSpace;
}

void FreeLargeBlock(void* P) {
  if (P) std::free(static_cast<unsigned char*>(P) - kTagSpace);
}

void TryGetMem(void*& P, size_t Size) { P = std::calloc(1, Size ? Size : 1); }

}  // namespace vindral

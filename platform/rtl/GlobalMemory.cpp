/*
 * Keeps each block's size in a 16-byte header in front of the address handed out. GlobalSize and
 * GlobalFree step back over it, so they need a handle exactly as GlobalAlloc returned it.
 */
#include "platform/rtl/GlobalMemory.h"

#include <cstdlib>

namespace vindral {

namespace {
// The header keeps the block's data 16-byte aligned.
constexpr size_t kHeader = 16;
}  // namespace

HGLOBAL GlobalAlloc(uint32_t, size_t Bytes) {
  // A wrapped sum would allocate less than the header promises.
  if (Bytes > SIZE_MAX - kHeader) return nullptr;
  auto* Raw = static_cast<uint8_t*>(std::calloc(1, Bytes + kHeader));
  if (!Raw) return nullptr;
  *reinterpret_cast<size_t*>(Raw) = Bytes;
  return Raw + kHeader;
}

void* GlobalLock(HGLOBAL Mem) {
  return Mem;
}

bool GlobalUnlock(HGLOBAL Mem) {
  return Mem != nullptr;
}

size_t GlobalSize(HGLOBAL Mem) {
  if (!Mem) return 0;
  return *reinterpret_cast<const size_t*>(static_cast<const uint8_t*>(Mem) - kHeader);
}

HGLOBAL GlobalFree(HGLOBAL Mem) {
  if (Mem) std::free(static_cast<uint8_t*>(Mem) - kHeader);
  return nullptr;
}

}  // namespace vindral

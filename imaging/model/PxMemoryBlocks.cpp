#include "imaging/model/PxMemoryBlocks.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

#include "platform/rtl/GlobalMemory.h"

namespace vindral {

void* GlobalAllocZero(size_t Size) { return GlobalLock(GlobalAlloc(GPTR, Size)); }

void GlobalFreeAndNil(void*& P) {
  if (P) GlobalFree(P);
  P = nullptr;
}

// A 16-byte header keeps the pixels 16-byte aligned: byte 0 names the
// allocator (0 the heap, 1 the system's zero-filled pages), bytes 8..15 hold
// the mapped length. From 1 MB on the block is mapped directly and asked for
// huge pages, so a large image costs a few hundred page faults, not tens of
// thousands; the pages arrive zeroed either way.
namespace {
constexpr size_t kTagSpace = 16;
constexpr size_t kLargeBlock = 1048576;
}  // namespace

void* AllocLargeBlock(size_t Size) {
  if (Size > SIZE_MAX - kTagSpace) return nullptr;
  size_t total = Size + kTagSpace;
  if (Size >= kLargeBlock) {
    void* mapped = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
    ::madvise(mapped, total, MADV_HUGEPAGE);
#endif
    auto* raw = static_cast<unsigned char*>(mapped);
    raw[0] = 1;
    std::memcpy(raw + 8, &total, sizeof total);
    return raw + kTagSpace;
  }
  auto* raw = static_cast<unsigned char*>(std::calloc(1, total));
  if (!raw) return nullptr;
  raw[0] = 0;
  return raw + kTagSpace;
}

void FreeLargeBlock(void* P) {
  if (!P) return;
  auto* raw = static_cast<unsigned char*>(P) - kTagSpace;
  if (raw[0] == 1) {
    size_t total;
    std::memcpy(&total, raw + 8, sizeof total);
    ::munmap(raw, total);
  } else {
    std::free(raw);
  }
}

void TryGetMem(void*& P, size_t Size) { P = std::calloc(1, Size ? Size : 1); }

}  // namespace vindral

#include "imaging/model/PxMemoryBlocks.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

#include "platform/rtl/GlobalMemory.h"

namespace vindral {

void* GlobalAllocZero(size_t Size) {
  return GlobalLock(GlobalAlloc(GPTR, Size));
}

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
  size_t Total = Size + kTagSpace;
  if (Size >= kLargeBlock) {
    void* Mapped = ::mmap(nullptr, Total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Mapped == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
    ::madvise(Mapped, Total, MADV_HUGEPAGE);
#endif
    auto* Raw = static_cast<unsigned char*>(Mapped);
    Raw[0] = 1;
    std::memcpy(Raw + 8, &Total, sizeof Total);
    return Raw + kTagSpace;
  }
  auto* Raw = static_cast<unsigned char*>(std::calloc(1, Total));
  if (!Raw) return nullptr;
  Raw[0] = 0;
  return Raw + kTagSpace;
}

void FreeLargeBlock(void* P) {
  if (!P) return;
  auto* Raw = static_cast<unsigned char*>(P) - kTagSpace;
  if (Raw[0] == 1) {
    size_t Total;
    std::memcpy(&Total, Raw + 8, sizeof Total);
    ::munmap(Raw, Total);
  } else {
    std::free(Raw);
  }
}

void TryGetMem(void*& P, size_t Size) {
  P = std::calloc(1, Size ? Size : 1);
}

}  // namespace vindral

#include "imaging/model/PxMemoryBlocks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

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
//
// The last mapped block freed is kept for a short while as a spare: the
// next picture of about its size (the next photo of a folder, the result of
// a rotation or a resize) takes it and clears it in place, several times
// faster than the kernel faults in and clears fresh pages, and without the
// stalls of the kernel gathering huge pages on a fragmented machine. A spare
// unused for kSpareSeconds is given back.
namespace {
constexpr size_t kTagSpace = 16;
constexpr size_t kLargeBlock = 1048576;
constexpr auto kSpareSeconds = std::chrono::seconds(2);

struct TSpare {
  std::mutex Lock;
  std::condition_variable Changed;
  unsigned char* Block = nullptr;  // the mapping, header first
  size_t Total = 0;
  std::chrono::steady_clock::time_point Since;
  bool Reaper = false;
  size_t Reused = 0;
};

TSpare& Spare() {
  static TSpare* Shared = new TSpare;  // never destroyed: the reaper sleeps in it
  return *Shared;
}

// Gives the spare back once it has waited kSpareSeconds unused.
void Reap() {
  TSpare& S = Spare();
  std::unique_lock<std::mutex> Guard(S.Lock);
  for (;;) {
    S.Changed.wait(Guard, [&] { return S.Block != nullptr; });
    const auto Due = S.Since + kSpareSeconds;
    if (std::chrono::steady_clock::now() < Due) {
      S.Changed.wait_until(Guard, Due);
      continue;
    }
    ::munmap(S.Block, S.Total);
    S.Block = nullptr;
  }
}

// A spare of Total bytes at least (and not much more, so a small picture
// does not hold a large mapping), or nil.
unsigned char* TakeSpare(size_t Total, size_t& Mapped) {
  TSpare& S = Spare();
  std::lock_guard<std::mutex> Guard(S.Lock);
  if (!S.Block || S.Total < Total || S.Total - Total > Total / 4 + (size_t{2} << 20)) return nullptr;
  unsigned char* Block = S.Block;
  Mapped = S.Total;
  S.Block = nullptr;
  ++S.Reused;
  return Block;
}

// Keeps the mapping as the spare (giving back an older one); false when it
// is too large to keep.
bool KeepSpare(unsigned char* Block, size_t Total) {
  static const size_t Most = [] {
    const long Pages = sysconf(_SC_PHYS_PAGES), Size = sysconf(_SC_PAGE_SIZE);
    return Pages > 0 && Size > 0 ? static_cast<size_t>(Pages) * static_cast<size_t>(Size) / 8 : size_t{256} << 20;
  }();
  if (Total > Most) return false;
  TSpare& S = Spare();
  std::lock_guard<std::mutex> Guard(S.Lock);
  if (S.Block) ::munmap(S.Block, S.Total);
  S.Block = Block;
  S.Total = Total;
  S.Since = std::chrono::steady_clock::now();
  if (!S.Reaper) {
    try {
      std::thread(Reap).detach();
      S.Reaper = true;
    } catch (...) {
      // No thread to give it back later: give it back now.
      ::munmap(S.Block, S.Total);
      S.Block = nullptr;
      return true;
    }
  }
  S.Changed.notify_all();
  return true;
}

}  // namespace

void* AllocLargeBlock(size_t Size) {
  if (Size > SIZE_MAX - kTagSpace) return nullptr;
  size_t Total = Size + kTagSpace;
  if (Size >= kLargeBlock) {
    size_t Mapped = Total;
    auto* Raw = TakeSpare(Total, Mapped);
    if (Raw) {
      std::memset(Raw, 0, Total);
    } else {
      void* Fresh = ::mmap(nullptr, Total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (Fresh == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
      ::madvise(Fresh, Total, MADV_HUGEPAGE);
#endif
      Raw = static_cast<unsigned char*>(Fresh);
    }
    Raw[0] = 1;
    std::memcpy(Raw + 8, &Mapped, sizeof Mapped);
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
    if (!KeepSpare(Raw, Total)) ::munmap(Raw, Total);
  } else {
    std::free(Raw);
  }
}

size_t LargeBlocksReused() {
  TSpare& S = Spare();
  std::lock_guard<std::mutex> Guard(S.Lock);
  return S.Reused;
}

bool LargeBlockSpareHeld() {
  TSpare& S = Spare();
  std::lock_guard<std::mutex> Guard(S.Lock);
  return S.Block != nullptr;
}

void TryGetMem(void*& P, size_t Size) {
  P = std::calloc(1, Size ? Size : 1);
}

}  // namespace vindral

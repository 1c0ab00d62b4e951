#include "script/engine/vsStack.h"

#include <algorithm>
#include <new>

#include "script/engine/vsErrors.h"

namespace vindral {

TStack::TStack(int chunkSize, int maxByteSize) : ChunkSize(std::max(1, chunkSize)), MaxSize(std::max(0, maxByteSize) / 16) {
  Pin();
  // Reserve the address space once (the pages are only touched when cells
  // are used), halving the wish where the system refuses it.
  constexpr int kMostCells = 16 * 1024 * 1024;
  int wish = std::min(MaxSize, kMostCells);
  for (;;) {
    try {
      Data.reserve(size_t(wish));
      break;
    } catch (const std::bad_alloc&) {
      if (wish <= 4096) break;
      wish /= 2;
    }
  }
  Reserved = int(std::min<size_t>(Data.capacity(), size_t(MaxSize)));
  Cells = Data.data();
  Frame = Cells;
}

void TStack::Grow(int count) {
  const int limit = std::min(MaxSize, Reserved);
  if (StackPointer > limit || StackPointer < 0) {
    // The refused cells are not taken, so the frames below stay as they were
    // and later calls of the host (event handlers) still find room.
    StackPointer -= count;
    const std::string message = Format("Maximal data size exceeded (%d Variants)", limit);
    if (OnLimitExceeded) OnLimitExceeded(message);
    throw EScriptError(message);
  }
  long long capacity = ((long long)StackPointer / ChunkSize + 1) * ChunkSize;
  capacity = std::min<long long>(capacity, limit);
  Data.resize(size_t(capacity));
  Cells = Data.data();
  Frame = Cells + BasePointer;
}

void TStack::Reset() {
  Data.clear();  // keeps the reserved buffer
  StackPointer = 0;
  SetBasePointer(0);
  BasePointers.assign(size_t(MaxLevel) + 1, 0);
}

}  // namespace vindral

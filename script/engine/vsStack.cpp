#include "script/engine/vsStack.h"

#include <algorithm>
#include <new>

#include "script/engine/vsErrors.h"

namespace vindral {

TStack::TStack(int AChunkSize, int MaxByteSize)
    : ChunkSize(std::max(1, AChunkSize)), MaxSize(std::max(0, MaxByteSize) / 16) {
  Pin();
  // Reserve the address space once (the pages are only touched when cells
  // are used), halving the wish where the system refuses it.
  constexpr int KMostCells = 16 * 1024 * 1024;
  int Wish = std::min(MaxSize, KMostCells);
  for (;;) {
    try {
      Data.reserve(size_t(Wish));
      break;
    } catch (const std::bad_alloc&) {
      if (Wish <= 4096) break;
      Wish /= 2;
    }
  }
  Reserved = int(std::min<size_t>(Data.capacity(), size_t(MaxSize)));
  Cells = Data.data();
  Frame = Cells;
}

void TStack::Grow(int ACount) {
  const int Limit = std::min(MaxSize, Reserved);
  if (StackPointer > Limit || StackPointer < 0) {
    // The refused cells are not taken, so the frames below stay as they were
    // and later calls of the host (event handlers) still find room.
    StackPointer -= ACount;
    const std::string AMessage = Format("Maximal data size exceeded (%d Variants)", Limit);
    if (OnLimitExceeded) OnLimitExceeded(AMessage);
    throw EScriptError(AMessage);
  }
  long long ACapacity = ((long long)StackPointer / ChunkSize + 1) * ChunkSize;
  ACapacity = std::min<long long>(ACapacity, Limit);
  Data.resize(size_t(ACapacity));
  FInUse = int(Data.size());
  Cells = Data.data();
  Frame = Cells + BasePointer;
}

void TStack::AddLevels(int ALevel) {
  BasePointers.resize(size_t(ALevel) + 1, 0);
  FBases = BasePointers.data();
  FLevels = int(BasePointers.size());
}

void TStack::Reset() {
  Data.clear();  // keeps the reserved buffer
  FInUse = 0;
  StackPointer = 0;
  SetBasePointer(0);
  BasePointers.assign(size_t(MaxLevel) + 1, 0);
  FBases = BasePointers.data();
  FLevels = int(BasePointers.size());
}

}  // namespace vindral

#include "script/engine/vsStack.h"

#include <algorithm>

#include "script/engine/vsErrors.h"

namespace vindral {

TStack::TStack(int chunkSize, int maxByteSize) : ChunkSize(std::max(1, chunkSize)), MaxSize(std::max(0, maxByteSize) / 16) {
  Pin();
}

void TStack::Grow() {
  if (StackPointer > MaxSize || StackPointer < 0) {
    const std::string message = Format("Maximal data size exceeded (%d Variants)", MaxSize);
    if (OnLimitExceeded) OnLimitExceeded(message);
    throw EScriptError(message);
  }
  long long capacity = ((long long)StackPointer / ChunkSize + 1) * ChunkSize;
  capacity = std::min<long long>(capacity, MaxSize);
  Data.resize(size_t(capacity));
}

void TStack::Pop(int count) {
  const int from = std::max(0, StackPointer - count);
  for (int i = from; i < StackPointer && i < int(Data.size()); ++i) Data[size_t(i)].Clear();
  StackPointer = from;
}

void TStack::Reset() {
  Data.clear();
  Data.shrink_to_fit();
  StackPointer = 0;
  BasePointer = 0;
  BasePointers.assign(size_t(MaxLevel) + 1, 0);
}

}  // namespace vindral

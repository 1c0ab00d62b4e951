#pragma once
// The data stack of a run: one growable array of cells holding globals,
// frames of the active calls, parameters and results. Expressions keep cell
// indexes, never cell pointers, across anything that may push.

#include <functional>
#include <string>
#include <vector>

#include "script/engine/vsVariant.h"

namespace vindral {

class TStack : public TCellStore {
 public:
  TStack(int chunkSize, int maxByteSize);

  void Push(int count) {
    StackPointer += count;
    if (StackPointer > int(Data.size())) Grow();
  }
  void Pop(int count);
  void Reset();
  void PushBp(int& oldBp) {
    oldBp = BasePointer;
    BasePointer = StackPointer;
  }
  void PopBp(int oldBp) {
    StackPointer = BasePointer;
    BasePointer = oldBp;
  }
  int SwitchFrame(int level, int newBp) {
    if (size_t(level) >= BasePointers.size()) BasePointers.resize(size_t(level) + 1, 0);
    const int old = BasePointers[size_t(level)];
    BasePointers[size_t(level)] = newBp;
    return old;
  }
  int GetBasePointer(int level) const {
    return size_t(level) < BasePointers.size() ? BasePointers[size_t(level)] : 0;
  }
  int FrameSize() const { return StackPointer - BasePointer; }
  int NextLevel(int level) {
    if (MaxLevel < level + 1) MaxLevel = level + 1;
    return level + 1;
  }
  int Capacity() const { return int(Data.size()); }

  int StackPointer = 0;
  int BasePointer = 0;
  std::vector<int> BasePointers;
  int MaxLevel = 1;
  int ChunkSize;
  int MaxSize;  // cells
  // Called with the message when a push would pass MaxSize; it lists the
  // error and raises. Without it the stack raises EScriptError itself.
  std::function<void(const std::string& message)> OnLimitExceeded;

 private:
  void Grow();
};

}  // namespace vindral

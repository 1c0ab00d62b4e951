#pragma once
// The data stack of a run: one growable array of cells holding globals,
// frames of the active calls, parameters and results. Its address space is
// reserved once, so growing it never moves a cell: globals have fixed cell
// addresses, and Frame points at the cells of the running call.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "script/engine/vsCells.h"

namespace vindral {

class TStack : public TCellStore {
 public:
  TStack(int chunkSize, int maxByteSize);

  void Push(int count) {
    StackPointer += count;
    if (StackPointer > int(Data.size())) Grow(count);
  }
  void Pop(int count) {
    int from = StackPointer - count;
    if (from < 0) from = 0;
    Variant* cells = Data.data();
    const int end = std::min(StackPointer, int(Data.size()));
    for (int i = from; i < end; ++i) cells[i].Clear();
    StackPointer = from;
  }
  // Pop for a frame known to lie within the stack.
  void PopCells(int count) {
    Variant* cell = Cells + StackPointer;
    for (int i = count; i > 0; --i) (--cell)->Clear();
    StackPointer -= count;
  }
  void Reset();
  void PushBp(int& oldBp) {
    oldBp = BasePointer;
    SetBasePointer(StackPointer);
  }
  void PopBp(int oldBp) {
    StackPointer = BasePointer;
    SetBasePointer(oldBp);
  }
  void SetBasePointer(int bp) {
    BasePointer = bp;
    Frame = Cells + bp;
  }
  int SwitchFrame(int level, int newBp) {
    if (__builtin_expect(size_t(level) >= BasePointers.size(), 0)) BasePointers.resize(size_t(level) + 1, 0);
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
  Variant* Cells = nullptr;  // the first cell; never moves
  Variant* Frame = nullptr;  // Cells + BasePointer
  std::vector<int> BasePointers;
  int MaxLevel = 1;
  int ChunkSize;
  int MaxSize;  // cells
  int Reserved;  // cells of address space reserved; the stack never grows past them
  // Called with the message when a push would pass MaxSize; it lists the
  // error and raises. Without it the stack raises EScriptError itself.
  std::function<void(const std::string& message)> OnLimitExceeded;

 private:
  void Grow(int count);
};

}  // namespace vindral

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
  TStack(int AChunkSize, int MaxByteSize);

  void Push(int ACount) {
    StackPointer += ACount;
    if (__builtin_expect(StackPointer > FInUse, 0)) Grow(ACount);
  }
  void Pop(int ACount) {
    int From = StackPointer - ACount;
    if (From < 0) From = 0;
    Variant* ACells = Data.data();
    const int End = std::min(StackPointer, int(Data.size()));
    for (int I = From; I < End; ++I) ACells[I].Clear();
    StackPointer = From;
  }
  // Pop of a count known when the caller is compiled.
  template <int ACount>
  void PopCells() {
    Variant* ACell = Cells + StackPointer;
    for (int I = 0; I < ACount; ++I) (--ACell)->Clear();
    StackPointer -= ACount;
  }
  // Pop for a frame known to lie within the stack.
  void PopCells(int ACount) {
    Variant* ACell = Cells + StackPointer;
    for (int I = ACount; I > 0; --I) (--ACell)->Clear();
    StackPointer -= ACount;
  }
  void Reset();
  void PushBp(int& OldBp) {
    OldBp = BasePointer;
    SetBasePointer(StackPointer);
  }
  void PopBp(int OldBp) {
    StackPointer = BasePointer;
    SetBasePointer(OldBp);
  }
  void SetBasePointer(int Bp) {
    BasePointer = Bp;
    Frame = Cells + Bp;
  }
  int SwitchFrame(int ALevel, int NewBp) {
    if (__builtin_expect(ALevel >= FLevels, 0)) AddLevels(ALevel);
    const int Old = FBases[ALevel];
    FBases[ALevel] = NewBp;
    return Old;
  }
  // Puts back the entry SwitchFrame replaced.
  void RestoreFrame(int ALevel, int OldEntry) { FBases[ALevel] = OldEntry; }
  int GetBasePointer(int ALevel) const {
    return size_t(ALevel) < BasePointers.size() ? BasePointers[size_t(ALevel)] : 0;
  }
  int FrameSize() const { return StackPointer - BasePointer; }
  int NextLevel(int ALevel) {
    if (MaxLevel < ALevel + 1) MaxLevel = ALevel + 1;
    return ALevel + 1;
  }
  int Capacity() const { return int(Data.size()); }

  int StackPointer = 0;
  int BasePointer = 0;
  Variant* Cells = nullptr;  // the first cell; never moves
  Variant* Frame = nullptr;  // Cells + BasePointer
  std::vector<int> BasePointers;
  int MaxLevel = 1;
  int ChunkSize;
  int MaxSize;   // cells
  int Reserved;  // cells of address space reserved; the stack never grows past them
  // Called with the message when a push would pass MaxSize; it lists the
  // error and raises. Without it the stack raises EScriptError itself.
  std::function<void(const std::string& AMessage)> OnLimitExceeded;

 private:
  void Grow(int ACount);
  void AddLevels(int ALevel);
  int FInUse = 0;         // Data.size(), the cells pushes may take without growing
  int* FBases = nullptr;  // BasePointers.data()
  int FLevels = 0;        // BasePointers.size()
};

}  // namespace vindral

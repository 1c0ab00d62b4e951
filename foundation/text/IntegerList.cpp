/*
 * Keeps a growable array of 32-bit integers behind signed indexes. An index out of range raises
 * EListError before the array is touched, so the failed call leaves the list unchanged. Searching
 * is linear, because nothing keeps the values sorted after a Sort.
 */
#include "foundation/text/IntegerList.h"

#include <algorithm>
#include <string>

namespace vindral {

EListError::EListError(int index)
    : std::out_of_range("Listenindex überschreitet das Maximum (" + std::to_string(index) + ")") {}

void TIntegerList::Check(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Index);
}

int TIntegerList::Add(int32_t Value) {
  FItems.push_back(Value);
  return Count() - 1;
}

void TIntegerList::Insert(int Index, int32_t Value) {
  // Inserting at Count appends, as the base list allows.
  if (Index < 0 || Index > Count()) throw EListError(Index);
  FItems.insert(FItems.begin() + Index, Value);
}

int32_t TIntegerList::GetItems(int Index) const {
  Check(Index);
  return FItems[static_cast<size_t>(Index)];
}

void TIntegerList::SetItems(int Index, int32_t Value) {
  Check(Index);
  FItems[static_cast<size_t>(Index)] = Value;
}

int TIntegerList::IndexOf(int32_t Value) const {
  auto it = std::find(FItems.begin(), FItems.end(), Value);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

// Items behind the removed one move down by one; further equal values stay.
int TIntegerList::Remove(int32_t Value) {
  int index = IndexOf(Value);
  if (index >= 0) FItems.erase(FItems.begin() + index);
  return index;
}

void TIntegerList::Sort() {
  std::sort(FItems.begin(), FItems.end());
}

void TIntegerList::Delete(int Index) {
  Check(Index);
  FItems.erase(FItems.begin() + Index);
}

void TIntegerList::Exchange(int Index1, int Index2) {
  Check(Index1);
  Check(Index2);
  std::swap(FItems[static_cast<size_t>(Index1)], FItems[static_cast<size_t>(Index2)]);
}

// NewIndex is the position once the item has been taken out: Move(0, 2) turns 10, 20, 30 into 20,
// 30, 10. Equal indexes return before the checks, so they raise nothing even outside the list.
void TIntegerList::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  Check(CurIndex);
  Check(NewIndex);
  int32_t value = FItems[static_cast<size_t>(CurIndex)];
  FItems.erase(FItems.begin() + CurIndex);
  FItems.insert(FItems.begin() + NewIndex, value);
}

}  // namespace vindral

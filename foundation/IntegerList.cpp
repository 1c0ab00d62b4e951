/*
 * Keeps 32-bit integers in a vector and addresses them by int index. The methods that take an
 * index test it before they touch the items, so a bad one throws EListError and leaves the list as
 * it was. Searches by value report a miss as -1 instead.
 */
#include "foundation/IntegerList.h"

#include <algorithm>
#include <string>

namespace vindral {

EListError::EListError(int index)
    : std::out_of_range("Listenindex überschreitet das Maximum (" + std::to_string(index) + ")") {}

void TIntegerList::Check(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Index);
}

int TIntegerList::Add(int32_t Value) {
  items_.push_back(Value);
  return Count() - 1;
}

void TIntegerList::Insert(int Index, int32_t Value) {
  // Inserting at Count appends, as the base list allows.
  if (Index < 0 || Index > Count()) throw EListError(Index);
  items_.insert(items_.begin() + Index, Value);
}

int32_t TIntegerList::GetItems(int Index) const {
  Check(Index);
  return items_[static_cast<size_t>(Index)];
}

void TIntegerList::SetItems(int Index, int32_t Value) {
  Check(Index);
  items_[static_cast<size_t>(Index)] = Value;
}

int TIntegerList::IndexOf(int32_t Value) const {
  auto it = std::find(items_.begin(), items_.end(), Value);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// Takes out the first match only: from 5, 7, 5 Remove(5) leaves 7, 5 and returns 0, the index it
// had.
int TIntegerList::Remove(int32_t Value) {
  int index = IndexOf(Value);
  if (index >= 0) items_.erase(items_.begin() + index);
  return index;
}

void TIntegerList::Sort() { std::sort(items_.begin(), items_.end()); }

void TIntegerList::Delete(int Index) {
  Check(Index);
  items_.erase(items_.begin() + Index);
}

void TIntegerList::Exchange(int Index1, int Index2) {
  Check(Index1);
  Check(Index2);
  std::swap(items_[static_cast<size_t>(Index1)], items_[static_cast<size_t>(Index2)]);
}

void TIntegerList::Move(int CurIndex, int NewIndex) {
  // Equal indexes return before the checks, so they never throw.
  if (CurIndex == NewIndex) return;
  Check(CurIndex);
  Check(NewIndex);
  int32_t value = items_[static_cast<size_t>(CurIndex)];
  items_.erase(items_.begin() + CurIndex);
  // NewIndex counts in the list after the erase: Move(0, 2) on 1, 2, 3 goes through 2, 3 to 2, 3,
  // 1. The highest valid NewIndex then equals the shortened size and appends.
  items_.insert(items_.begin() + NewIndex, value);
}

}  // namespace vindral

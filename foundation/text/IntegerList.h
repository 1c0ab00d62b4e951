#pragma once
// A list of 32-bit integers. Duplicates are allowed: Add and Insert always
// store the value. The debug-information tables keep their line numbers and
// addresses in it, and scripts see it as a class of the same name.

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace vindral {

// Raised for an index outside the list, with the run-time library's text.
class EListError : public std::out_of_range {
 public:
  explicit EListError(int index);
};

class TIntegerList {
 public:
  TIntegerList() = default;

  int Add(int32_t Value);
  void Insert(int Index, int32_t Value);
  int32_t GetItems(int Index) const;
  void SetItems(int Index, int32_t Value);
  int IndexOf(int32_t Value) const;
  // Removes the first equal value; its former index, -1 when absent.
  int Remove(int32_t Value);
  // Ascending as signed 32-bit integers.
  void Sort();

  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear() { FItems.clear(); }
  void Delete(int Index);
  void Exchange(int Index1, int Index2);
  void Move(int CurIndex, int NewIndex);

  int32_t operator[](int Index) const { return GetItems(Index); }
  const std::vector<int32_t>& Values() const { return FItems; }

 private:
  void Check(int Index) const;
  std::vector<int32_t> FItems;
};

}  // namespace vindral

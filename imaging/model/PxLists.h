/*
 * Keeps typed values or opaque records in a growable byte block whose item size is a run-time
 * number. TPxList does the storage, TPxValueList adds typed access, a range and a current value,
 * and TPxRecordList just picks the size. Editing methods OR a bit into FChangeFlags; a consumer
 * reads them through ChangeFlags and resets them through SetChangeFlags.
 */
#pragma once
// Lists of fixed-size items in one block, with change flags that tell a
// consumer what was modified: the capability lists of acquisition devices
// (allowed values, or a range with a step, and the current value) and a
// list of records of a size given at creation.

#include <cstdint>
#include <cstring>
#include <memory>

namespace vindral {

using TPxListChanges = uint8_t;
// Single bits, so several kinds of change can be pending at once: new items and a new range give 1
// + 2 = 3.
constexpr TPxListChanges pxlcItems = 1;
constexpr TPxListChanges pxlcRange = 2;
constexpr TPxListChanges pxlcCurrent = 4;

class TPxList {
 public:
  // A virtual call in a constructor runs this class's own Clear, not an override.
  TPxList() { Clear(); }
  virtual ~TPxList() = default;
  TPxList(const TPxList&) = delete;
  TPxList& operator=(const TPxList&) = delete;

  int Count() const { return FCount; }
  int Capacity() const { return FCapacity; }
  int ItemSize() const { return FItemSize; }
  TPxListChanges ChangeFlags() const { return FChangeFlags; }
  void SetChangeFlags(TPxListChanges Flags) { FChangeFlags = Flags; }

  virtual void SetCount(int N);
  virtual void Delete(int Index);
  virtual void Clear();
  virtual void Assign(const TPxList* Source);
  int Add(const void* Item);
  int IndexOf(const void* Item) const;
  // No range test: callers stay below Count.
  void* GetItemPtr(int Index) { return FItems.get() + static_cast<size_t>(Index) * FItemSize; }
  // The pointer is valid only until the block is replaced by a growing SetCount, by Delete, Assign
  // or Clear.
  const void* GetItemPtr(int Index) const { return FItems.get() + static_cast<size_t>(Index) * FItemSize; }
  void SetItem(int Index, const void* Item);

 protected:
  explicit TPxList(int ItemSize) : FItemSize(ItemSize) {}
  int FItemSize = 1;
  int FCount = 0;
  int FCapacity = 0;
  std::unique_ptr<uint8_t[]> FItems;
  TPxListChanges FChangeFlags = 0;
};

template <typename T>
class TPxValueList : public TPxList {
 public:
  TPxValueList() : TPxList(sizeof(T)) {}
  void Clear() override {
    TPxList::Clear();
    FItemSize = sizeof(T);
    FRangeMin = FRangeMax = FRangeStep = FCurrentValue = T();
  }
  // The base copies the item bytes from whatever list it gets; range and current value follow only
  // from a list of the same T, since the cast gives null otherwise.
  void Assign(const TPxList* Source) override {
    TPxList::Assign(Source);
    if (auto* S = dynamic_cast<const TPxValueList<T>*>(Source)) {
      FRangeMin = S->FRangeMin;
      FRangeMax = S->FRangeMax;
      FRangeStep = S->FRangeStep;
      FCurrentValue = S->FCurrentValue;
    }
  }
  int Add(T Value) { return TPxList::Add(&Value); }
  T GetItem(int Index) const {
    T V;
    std::memcpy(&V, GetItemPtr(Index), sizeof V);
    return V;
  }
  void SetItem(int Index, T Value) { TPxList::SetItem(Index, &Value); }
  int IndexOf(T Value) const { return TPxList::IndexOf(&Value); }
  T RangeMin() const { return FRangeMin; }
  T RangeMax() const { return FRangeMax; }
  T RangeStep() const { return FRangeStep; }
  T CurrentValue() const { return FCurrentValue; }
  // The comma joins both assignments into one statement; the flag is set even when the value stays
  // the same.
  void SetRangeMin(T V) { FRangeMin = V, FChangeFlags |= pxlcRange; }
  void SetRangeMax(T V) { FRangeMax = V, FChangeFlags |= pxlcRange; }
  void SetRangeStep(T V) { FRangeStep = V, FChangeFlags |= pxlcRange; }
  void SetCurrentValue(T V) { FCurrentValue = V, FChangeFlags |= pxlcCurrent; }

 private:
  T FRangeMin{}, FRangeMax{}, FRangeStep{}, FCurrentValue{};
};

using TPxDoubleList = TPxValueList<double>;
using TPxIntegerList = TPxValueList<int32_t>;

class TPxRecordList : public TPxList {
 public:
  explicit TPxRecordList(int RecordSize) : TPxList(RecordSize > 0 ? RecordSize : 1) {}
  void Clear() override {
    int Size = FItemSize;
    TPxList::Clear();
    FItemSize = Size;
  }
  void* GetRecord(int Index) { return GetItemPtr(Index); }
  int AddRecord(const void* Rec) { return Add(Rec); }
};

}  // namespace vindral

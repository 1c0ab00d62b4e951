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
constexpr TPxListChanges pxlcItems = 1;
constexpr TPxListChanges pxlcRange = 2;
constexpr TPxListChanges pxlcCurrent = 4;

class TPxList {
 public:
  TPxList() { Clear(); }
  virtual ~TPxList() = default;
  TPxList(const TPxList&) = delete;
  TPxList& operator=(const TPxList&) = delete;

  int Count() const { return Count_; }
  int Capacity() const { return Capacity_; }
  int ItemSize() const { return ItemSize_; }
  TPxListChanges ChangeFlags() const { return ChangeFlags_; }
  void SetChangeFlags(TPxListChanges Flags) { ChangeFlags_ = Flags; }

  virtual void SetCount(int N);
  virtual void Delete(int Index);
  virtual void Clear();
  virtual void Assign(const TPxList* Source);
  int Add(const void* Item);
  int IndexOf(const void* Item) const;
  // No range test: callers stay below Count.
  void* GetItemPtr(int Index) { return Items_.get() + static_cast<size_t>(Index) * ItemSize_; }
  const void* GetItemPtr(int Index) const { return Items_.get() + static_cast<size_t>(Index) * ItemSize_; }
  void SetItem(int Index, const void* Item);

 protected:
  explicit TPxList(int ItemSize) : ItemSize_(ItemSize) {}
  int ItemSize_ = 1;
  int Count_ = 0;
  int Capacity_ = 0;
  std::unique_ptr<uint8_t[]> Items_;
  TPxListChanges ChangeFlags_ = 0;
};

template <typename T>
class TPxValueList : public TPxList {
 public:
  TPxValueList() : TPxList(sizeof(T)) {}
  void Clear() override {
    TPxList::Clear();
    ItemSize_ = sizeof(T);
    RangeMin_ = RangeMax_ = RangeStep_ = CurrentValue_ = T();
  }
  void Assign(const TPxList* Source) override {
    TPxList::Assign(Source);
    if (auto* s = dynamic_cast<const TPxValueList<T>*>(Source)) {
      RangeMin_ = s->RangeMin_;
      RangeMax_ = s->RangeMax_;
      RangeStep_ = s->RangeStep_;
      CurrentValue_ = s->CurrentValue_;
    }
  }
  int Add(T Value) { return TPxList::Add(&Value); }
  T GetItem(int Index) const {
    T v;
    std::memcpy(&v, GetItemPtr(Index), sizeof v);
    return v;
  }
  void SetItem(int Index, T Value) { TPxList::SetItem(Index, &Value); }
  int IndexOf(T Value) const { return TPxList::IndexOf(&Value); }
  T RangeMin() const { return RangeMin_; }
  T RangeMax() const { return RangeMax_; }
  T RangeStep() const { return RangeStep_; }
  T CurrentValue() const { return CurrentValue_; }
  void SetRangeMin(T V) { RangeMin_ = V, ChangeFlags_ |= pxlcRange; }
  void SetRangeMax(T V) { RangeMax_ = V, ChangeFlags_ |= pxlcRange; }
  void SetRangeStep(T V) { RangeStep_ = V, ChangeFlags_ |= pxlcRange; }
  void SetCurrentValue(T V) { CurrentValue_ = V, ChangeFlags_ |= pxlcCurrent; }

 private:
  T RangeMin_{}, RangeMax_{}, RangeStep_{}, CurrentValue_{};
};

using TPxDoubleList = TPxValueList<double>;
using TPxIntegerList = TPxValueList<int32_t>;

class TPxRecordList : public TPxList {
 public:
  explicit TPxRecordList(int RecordSize) : TPxList(RecordSize > 0 ? RecordSize : 1) {}
  void Clear() override {
    int size = ItemSize_;
    TPxList::Clear();
    ItemSize_ = size;
  }
  void* GetRecord(int Index) { return GetItemPtr(Index); }
  int AddRecord(const void* Rec) { return Add(Rec); }
};

}  // namespace vindral

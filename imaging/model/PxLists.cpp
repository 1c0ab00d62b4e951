#include "imaging/model/PxLists.h"

#include <algorithm>

namespace vindral {

void TPxList::SetCount(int N) {
  if (N < 0) N = 0;
  if (Capacity_ < N) {
    int capacity = std::max(2 * Capacity_, N);
    std::unique_ptr<uint8_t[]> items(new uint8_t[static_cast<size_t>(capacity) * ItemSize_]());
    if (Items_) std::memcpy(items.get(), Items_.get(), static_cast<size_t>(std::min(Count_, N)) * ItemSize_);
    Items_ = std::move(items);
    Capacity_ = capacity;
  }
  Count_ = N;
  ChangeFlags_ |= pxlcItems;
}

void TPxList::Delete(int Index) {
  if (Index < 0 || Index >= Count_) return;
  std::unique_ptr<uint8_t[]> items;
  if (Count_ > 1) {
    items.reset(new uint8_t[static_cast<size_t>(Count_ - 1) * ItemSize_]);
    size_t before = static_cast<size_t>(Index) * ItemSize_;
    std::memcpy(items.get(), Items_.get(), before);
    std::memcpy(items.get() + before, Items_.get() + before + ItemSize_,
                static_cast<size_t>(Count_ - 1 - Index) * ItemSize_);
  }
  Items_ = std::move(items);
  Count_ = Capacity_ = Count_ - 1;
  ChangeFlags_ |= pxlcItems;
}

void TPxList::Clear() {
  Capacity_ = Count_ = 0;
  Items_.reset();
  ChangeFlags_ = 0;
}

void TPxList::Assign(const TPxList* Source) {
  if (!Source || Source == this) return;
  Count_ = Source->Count_;
  ItemSize_ = Source->ItemSize_;
  ChangeFlags_ = Source->ChangeFlags_;
  Items_.reset(Count_ > 0 ? new uint8_t[static_cast<size_t>(Count_) * ItemSize_] : nullptr);
  if (Count_ > 0) std::memcpy(Items_.get(), Source->Items_.get(), static_cast<size_t>(Count_) * ItemSize_);
  Capacity_ = Count_;
}

int TPxList::Add(const void* Item) {
  SetCount(Count_ + 1);
  std::memcpy(GetItemPtr(Count_ - 1), Item, static_cast<size_t>(ItemSize_));
  ChangeFlags_ |= pxlcItems;
  return Count_ - 1;
}

int TPxList::IndexOf(const void* Item) const {
  for (int i = 0; i < Count_; ++i)
    if (std::memcmp(GetItemPtr(i), Item, static_cast<size_t>(ItemSize_)) == 0) return i;
  return -1;
}

void TPxList::SetItem(int Index, const void* Item) {
  if (Index < 0 || Index >= Count_) return;
  std::memcpy(GetItemPtr(Index), Item, static_cast<size_t>(ItemSize_));
  ChangeFlags_ |= pxlcItems;
}

}  // namespace vindral

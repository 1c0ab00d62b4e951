/*
 * Stores fixed-size items as raw bytes in one heap block and copies them with memcpy, so items
 * must be plain data. Add grows through SetCount, while Delete and Assign swap in a block of
 * exactly the new size. Edits set pxlcItems, which stays until Clear, Assign or the caller
 * replaces the flags.
 */
#include "imaging/model/PxLists.h"

#include <algorithm>

namespace vindral {

void TPxList::SetCount(int N) {
  if (N < 0) N = 0;
  if (FCapacity < N) {
    // Doubling keeps repeated Add calls cheap: a full list of 4 moves to 8 on the next Add. A new
    // block starts zeroed, but shrinking keeps the block, so growing again within it shows the old
    // bytes.
    int Capacity = std::max(2 * FCapacity, N);
    std::unique_ptr<uint8_t[]> Items(new uint8_t[static_cast<size_t>(Capacity) * FItemSize]());
    if (FItems) std::memcpy(Items.get(), FItems.get(), static_cast<size_t>(std::min(FCount, N)) * FItemSize);
    FItems = std::move(Items);
    FCapacity = Capacity;
  }
  FCount = N;
  FChangeFlags |= pxlcItems;
}

void TPxList::Delete(int Index) {
  if (Index < 0 || Index >= FCount) return;
  std::unique_ptr<uint8_t[]> Items;
  if (FCount > 1) {
    Items.reset(new uint8_t[static_cast<size_t>(FCount - 1) * FItemSize]);
    size_t Before = static_cast<size_t>(Index) * FItemSize;
    std::memcpy(Items.get(), FItems.get(), Before);
    std::memcpy(Items.get() + Before, FItems.get() + Before + FItemSize,
                static_cast<size_t>(FCount - 1 - Index) * FItemSize);
  }
  FItems = std::move(Items);
  FCount = FCapacity = FCount - 1;
  FChangeFlags |= pxlcItems;
}

void TPxList::Clear() {
  FCapacity = FCount = 0;
  FItems.reset();
  FChangeFlags = 0;
}

void TPxList::Assign(const TPxList* Source) {
  if (!Source || Source == this) return;
  FCount = Source->FCount;
  FItemSize = Source->FItemSize;
  FChangeFlags = Source->FChangeFlags;
  FItems.reset(FCount > 0 ? new uint8_t[static_cast<size_t>(FCount) * FItemSize] : nullptr);
  if (FCount > 0) std::memcpy(FItems.get(), Source->FItems.get(), static_cast<size_t>(FCount) * FItemSize);
  FCapacity = FCount;
}

int TPxList::Add(const void* Item) {
  SetCount(FCount + 1);
  std::memcpy(GetItemPtr(FCount - 1), Item, static_cast<size_t>(FItemSize));
  FChangeFlags |= pxlcItems;
  return FCount - 1;
}

// Compares bytes, not values: in a list of doubles 0.0 does not find -0.0.
int TPxList::IndexOf(const void* Item) const {
  for (int I = 0; I < FCount; ++I)
    if (std::memcmp(GetItemPtr(I), Item, static_cast<size_t>(FItemSize)) == 0) return I;
  return -1;
}

void TPxList::SetItem(int Index, const void* Item) {
  if (Index < 0 || Index >= FCount) return;
  std::memcpy(GetItemPtr(Index), Item, static_cast<size_t>(FItemSize));
  FChangeFlags |= pxlcItems;
}

}  // namespace vindral

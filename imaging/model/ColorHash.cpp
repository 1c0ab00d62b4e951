/*
 * Counts distinct 32-bit values: the low bits of a value pick a bucket, whose state says whether
 * it is empty, holds one value in place or owns a linked chain.
 */
#include "imaging/model/ColorHash.h"

namespace vindral {

THash1::THash1(int Bits) {
  if (Bits < 0) Bits = 0;
  if (Bits > 24) Bits = 24;
  FBuckets.resize(size_t(1) << Bits);
  FStates.resize(size_t(1) << Bits, kEmpty);
  // 13 bits give 8192 buckets and mask 0x1FFF; 0 bits give one bucket that takes all values.
  FMask = (uint32_t(1) << Bits) - 1;
}

THash1::~THash1() {
  // First is non-null only in chained buckets, so the others have nothing to delete.
  for (auto& ABucket : FBuckets) {
    for (THash1Item* Item = ABucket.First; Item;) {
      THash1Item* Next = Item->Next;
      delete Item;
      Item = Next;
    }
  }
}

bool THash1::Insert(uint32_t Value) {
  uint32_t Index = Value & FMask;
  Bucket& ABucket = FBuckets[Index];
  switch (FStates[Index]) {
    case kEmpty:
      ABucket.Value = Value;
      FStates[Index] = kSingle;
      ++FCount;
      return true;
    case kSingle:
      if (ABucket.Value == Value) return false;
      // The value held in place moves to the head of the chain, because later lookups in this
      // bucket read only the chain.
      ABucket.First = new THash1Item{ABucket.Value, new THash1Item{Value, nullptr}};
      FStates[Index] = kChain;
      ++FCount;
      return true;
    default: {
      THash1Item* Item = ABucket.First;
      for (;;) {
        if (Item->Value == Value) return false;
        if (!Item->Next) break;
        Item = Item->Next;
      }
      Item->Next = new THash1Item{Value, nullptr};
      ++FCount;
      return true;
    }
  }
}

}  // namespace vindral

#include "imaging/model/ColorHash.h"

namespace vindral {

THash1::THash1(int Bits) {
  if (Bits < 0) Bits = 0;
  if (Bits > 24) Bits = 24;
  Buckets_.resize(size_t(1) << Bits);
  States_.resize(size_t(1) << Bits, kEmpty);
  Mask_ = (uint32_t(1) << Bits) - 1;
}

THash1::~THash1() {
  for (auto& bucket : Buckets_) {
    for (THash1Item* item = bucket.First; item;) {
      THash1Item* next = item->Next;
      delete item;
      item = next;
    }
  }
}

bool THash1::Insert(uint32_t Value) {
  uint32_t index = Value & Mask_;
  Bucket& bucket = Buckets_[index];
  switch (States_[index]) {
    case kEmpty:
      bucket.Value = Value;
      States_[index] = kSingle;
      ++Count_;
      return true;
    case kSingle:
      if (bucket.Value == Value) return false;
      bucket.First = new THash1Item{bucket.Value, new THash1Item{Value, nullptr}};
      States_[index] = kChain;
      ++Count_;
      return true;
    default: {
      THash1Item* item = bucket.First;
      for (;;) {
        if (item->Value == Value) return false;
        if (!item->Next) break;
        item = item->Next;
      }
      item->Next = new THash1Item{Value, nullptr};
      ++Count_;
      return true;
    }
  }
}

}  // namespace vindral

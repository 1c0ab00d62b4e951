#pragma once
// THash1: a set of 32-bit values in 1 shl Bits buckets, used to count the
// distinct colours of an image (red shl 16 or green shl 8 or blue per pixel,
// 13 bits). Single values live in their bucket; only collisions allocate.

#include <cstdint>
#include <memory>
#include <vector>

namespace vindral {

class THash1 {
 public:
  explicit THash1(int Bits);
  ~THash1();
  THash1(const THash1&) = delete;
  THash1& operator=(const THash1&) = delete;
  // True (and Count grows) when Value was new.
  bool Insert(uint32_t Value);
  int Count() const { return FCount; }

 private:
  struct THash1Item {
    uint32_t Value;
    THash1Item* Next;
  };
  enum : uint8_t { kEmpty = 0, kSingle = 1, kChain = 2 };
  struct Bucket {
    uint32_t Value = 0;
    THash1Item* First = nullptr;
  };
  std::vector<Bucket> FBuckets;
  std::vector<uint8_t> FStates;
  uint32_t FMask;
  int FCount = 0;
};

}  // namespace vindral

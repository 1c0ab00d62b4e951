/*
 * Stores caller-keyed items in singly linked bucket chains and doubles the bucket array as the
 * count passes a threshold. The typed wrappers allocate an item for each Put and hand it to the
 * base, which caches its hash and frees it on removal or destruction. Lookups go through a probe
 * item kept in the wrapper, so they allocate no item but do write to the table. Within a table the
 * items and the probe must be of one type, because Equals casts without checking.
 */
#include "script/engine/vsHashtables.h"

#include "script/engine/vsAnsiText.h"
#include "script/engine/vsErrors.h"

namespace vindral::vsHashtables {

// Find compares hashes before it calls Equals, so keys that Equals accepts must hash alike.
// Folding more letters here than Equals does costs only shared hashes, as Equals has the last
// word.
int32_t TStringHashItem::HashCode() const {
  // FNV-1a over the whole key in upper case: keys that share a prefix still
  // spread over the buckets.
  const char* AUpper = AnsiUpperTable();
  uint32_t H = 2166136261u;
  for (char C : Key) {
    H ^= uint8_t(AUpper[uint8_t(C)]);
    H *= 16777619u;
  }
  // Clearing the top bit keeps the promise that a hash code is not negative.
  return int32_t(H & 0x7FFFFFFF);
}

bool TStringHashItem::Equals(const THashItem& Item) const {
  const std::string& AOther = static_cast<const TStringHashItem&>(Item).Key;
  // The equal length also keeps the index into AOther within range in the loop below.
  if (AOther.size() != Key.size()) return false;
  for (size_t I = 0; I < Key.size(); ++I)
    if (AsciiUpper(Key[I]) != AsciiUpper(AOther[I])) return false;
  return true;
}

THashTable::THashTable(int32_t InitCapacity, int32_t ALoadFactor) {
  if (InitCapacity < 1 || InitCapacity > 536870910) throw EHostError(Format("Invalid InitCapacity: %d", InitCapacity));
  if (ALoadFactor < 1 || ALoadFactor > 100) throw EHostError(Format("Invalid LoadFactor: %d", ALoadFactor));
  // Must be set before Rehash, which derives the threshold from it. With no old buckets, Rehash
  // only allocates the array.
  FLoadFactor = ALoadFactor;
  Rehash(InitCapacity);
}

THashTable::~THashTable() {
  for (THashItem* AHead : FBuckets)
    while (AHead) {
      THashItem* ANext = AHead->Next;
      delete AHead;
      AHead = ANext;
    }
}

void THashTable::Put(THashItem* Item) {
  ++FCount;
  // Doubling stops where the capacity would leave 32 bits.
  if (FCount > FThreshold && FCapacity <= 0x3FFFFFFF) Rehash(FCapacity * 2);
  Item->Hash = Item->HashCode();
  THashItem*& AHead = FBuckets[BucketOf(Item->Hash)];
  Item->Next = AHead;
  AHead = Item;
}

THashItem* THashTable::Find(const THashItem& Probe) const {
  const int32_t AHash = Probe.HashCode();
  for (THashItem* I = FBuckets[BucketOf(AHash)]; I; I = I->Next)
    if (I->Hash == AHash && I->Equals(Probe)) return I;
  return nullptr;
}

// A result of 0 means either a missing key or a stored 0; HasKey tells them apart.
int32_t THashTable::Get(const THashItem& Probe) const {
  const THashItem* I = Find(Probe);
  return I ? I->Value : 0;
}

bool THashTable::HasKey(const THashItem& Probe) const {
  return Find(Probe) != nullptr;
}

int32_t THashTable::RemoveKey(const THashItem& Probe) {
  const int32_t AHash = Probe.HashCode();
  // ALink points at the link that leads to the item, so the head of a chain and an inner item are
  // unlinked by the same assignment. An older item with an equal key becomes visible again
  // afterwards.
  for (THashItem** ALink = &FBuckets[BucketOf(AHash)]; *ALink; ALink = &(*ALink)->Next)
    if ((*ALink)->Hash == AHash && (*ALink)->Equals(Probe)) {
      THashItem* AItem = *ALink;
      *ALink = AItem->Next;
      const int32_t AValue = AItem->Value;
      delete AItem;
      --FCount;
      return AValue;
    }
  return 0;
}

void THashTable::Rehash(int32_t NewCapacity) {
  std::vector<THashItem*> AOld = std::move(FBuckets);
  const size_t AOldCapacity = AOld.size();
  FBuckets.assign(size_t(NewCapacity), nullptr);
  FCapacity = NewCapacity;
  // Each chain keeps its order (items are appended at the tails), so the
  // newest of equal keys stays in front. When the table doubles, the items
  // of old bucket B go to B or B + the old capacity only.
  const bool ADoubling = size_t(NewCapacity) == 2 * AOldCapacity;
  // Doubling from 4 to 8 sends hash 9 from bucket 1 to 1 and hash 13 from 1 to 5. No other old
  // bucket feeds those two, so two tails per chain suffice; any other growth needs a tail for each
  // new bucket.
  std::vector<THashItem*> ATails(ADoubling ? 0 : size_t(NewCapacity), nullptr);
  for (size_t AOldBucket = 0; AOldBucket < AOldCapacity; ++AOldBucket) {
    THashItem* ALowTail = nullptr;
    THashItem* AHighTail = nullptr;
    for (THashItem* AItem = AOld[AOldBucket]; AItem;) {
      THashItem* ANext = AItem->Next;
      AItem->Next = nullptr;
      const size_t B = BucketOf(AItem->Hash);
      THashItem*& ATail = ADoubling ? (B == AOldBucket ? ALowTail : AHighTail) : ATails[B];
      if (ATail)
        ATail->Next = AItem;
      else
        FBuckets[B] = AItem;
      ATail = AItem;
      AItem = ANext;
    }
  }
  // The division comes first, so 250 at load factor 75 gives 2 * 75 = 150, and a capacity below
  // 100 gives 0. Starting from 16, the first three insertions therefore double the table to 32, 64
  // and 128, where the threshold becomes 75.
  FThreshold = int32_t((int64_t(NewCapacity) / 100) * FLoadFactor);
}

void TStringHashTable::Put(const std::string& AKey, int32_t AValue) {
  auto* AItem = new TStringHashItem;
  AItem->Key = AKey;
  AItem->Value = AValue;
  THashTable::Put(AItem);
}
int32_t TStringHashTable::Get(const std::string& AKey) {
  FProbe.Key = AKey;
  return THashTable::Get(FProbe);
}
bool TStringHashTable::HasKey(const std::string& AKey) {
  FProbe.Key = AKey;
  return THashTable::HasKey(FProbe);
}
int32_t TStringHashTable::RemoveKey(const std::string& AKey) {
  FProbe.Key = AKey;
  return THashTable::RemoveKey(FProbe);
}

// The hash drops the sign bit, so -1 and 2147483647 share a hash; Equals compares the full keys
// and keeps them apart.
void TIntegerHashTable::Put(int32_t AKey, int32_t AValue) {
  auto* AItem = new TIntegerHashItem;
  AItem->Key = AKey;
  AItem->Value = AValue;
  THashTable::Put(AItem);
}
int32_t TIntegerHashTable::Get(int32_t AKey) {
  FProbe.Key = AKey;
  return THashTable::Get(FProbe);
}
bool TIntegerHashTable::HasKey(int32_t AKey) {
  FProbe.Key = AKey;
  return THashTable::HasKey(FProbe);
}
int32_t TIntegerHashTable::RemoveKey(int32_t AKey) {
  FProbe.Key = AKey;
  return THashTable::RemoveKey(FProbe);
}

}  // namespace vindral::vsHashtables

/*
 * Maps integer keys to counted references to script objects through chained buckets. Removed nodes
 * go to a bounded free list that Put draws on before allocating. The table knows one enumeration,
 * the latest created, and Remove adjusts it so that its current node can be removed during the
 * walk.
 */
#include "script/engine/vsIntegerHashtable.h"

#include "script/engine/vsErrors.h"

namespace vindral {

TIntegerHashTable::TIntegerHashTable(int InitCapacity, int ALoadFactor) {
  if (InitCapacity < 1 || InitCapacity > 536870910) throw EHostError(Format("Invalid InitCapacity: %d", InitCapacity));
  if (ALoadFactor < 0 || ALoadFactor > 100) throw EHostError(Format("Invalid LoadFactor: %d", ALoadFactor));
  FCapacity = InitCapacity;
  FLoadFactor = ALoadFactor;
  FThreshold = FCapacity / 100 * FLoadFactor;
  FBuckets.assign(size_t(FCapacity), nullptr);
  // The mask is the capacity less one for a power of two and 0 otherwise: 16 gives 15, 24 gives 0.
  FMask = (FCapacity & (FCapacity - 1)) == 0 ? size_t(FCapacity - 1) : 0;
}

TIntegerHashTable::~TIntegerHashTable() {
  Clear();
  // Clear reaches only nodes in the buckets; those on the free list need their own loop.
  while (FFree) {
    Node* ANext = FFree->Next;
    delete FFree;
    FFree = ANext;
  }
}

void TIntegerHashTable::Clear() {
  for (Node*& Head : FBuckets) {
    while (Head) {
      Node* ANext = Head->Next;
      delete Head;
      Head = ANext;
    }
  }
  FCount = 0;
}

void TIntegerHashTable::Rehash(int NewCapacity) {
  std::vector<Node*> Old;
  Old.swap(FBuckets);
  FBuckets.assign(size_t(NewCapacity), nullptr);
  // Capacity and mask must be updated before Bucket is called below. The nodes themselves are
  // relinked, so no reference count changes.
  FCapacity = NewCapacity;
  FMask = (FCapacity & (FCapacity - 1)) == 0 ? size_t(FCapacity - 1) : 0;
  FThreshold = FCapacity / 100 * FLoadFactor;
  for (Node* Head : Old) {
    while (Head) {
      Node* ANext = Head->Next;
      const size_t B = Bucket(Head->Key);
      Head->Next = FBuckets[B];
      FBuckets[B] = Head;
      Head = ANext;
    }
  }
}

void TIntegerHashTable::Put(int AKey, TScriptObj* AValue) {
  ++FCount;
  // The limit keeps a doubled capacity within the constructor's maximum: 268435455 * 2 =
  // 536870910.
  if (FCount > FThreshold && FCapacity <= 536870910 / 2) Rehash(FCapacity * 2);
  const size_t B = Bucket(AKey);
  if (Node* N = FFree) {
    FFree = N->Next;
    --FFreeCount;
    N->Key = AKey;
    N->Value = TRef<TScriptObj>(AValue);
    N->Next = FBuckets[B];
    FBuckets[B] = N;
    return;
  }
  FBuckets[B] = new Node{AKey, TRef<TScriptObj>(AValue), FBuckets[B]};
}

// The pointer is borrowed: the table keeps its reference. HasKey separates a missing key from a
// stored null.
TScriptObj* TIntegerHashTable::Get(int AKey) const {
  for (Node* N = FBuckets[Bucket(AKey)]; N; N = N->Next)
    if (N->Key == AKey) return N->Value.Get();
  return nullptr;
}

bool TIntegerHashTable::HasKey(int AKey) const {
  for (Node* N = FBuckets[Bucket(AKey)]; N; N = N->Next)
    if (N->Key == AKey) return true;
  return false;
}

TRef<TScriptObj> TIntegerHashTable::Remove(int AKey) {
  Node** Link = &FBuckets[Bucket(AKey)];
  for (Node* N = *Link; N; Link = &N->Next, N = N->Next) {
    if (N->Key != AKey) continue;
    if (FEnumeration && FEnumeration->FNode == N) {
      // The enumeration goes on after the removed node.
      FEnumeration->FResume = N->Next;
      // The flag is needed because FResume is null when the removed node ended its chain.
      FEnumeration->FResumePending = true;
      FEnumeration->FNode = nullptr;
    }
    *Link = N->Next;
    // Taking the value out first keeps the object alive while the node is recycled or freed; the
    // caller receives that reference.
    TRef<TScriptObj> AValue = std::move(N->Value);
    if (FFreeCount < kMaxFree) {
      N->Value = TRef<TScriptObj>();
      N->Next = FFree;
      FFree = N;
      ++FFreeCount;
    } else {
      delete N;
    }
    --FCount;
    return AValue;
  }
  return {};
}

std::unique_ptr<THashEnumeration> TIntegerHashTable::GetEnumeration() {
  return std::make_unique<THashEnumeration>(this);
}

THashEnumeration::THashEnumeration(TIntegerHashTable* ATable) : FTable(ATable) {
  FTable->FEnumeration = this;
}

THashEnumeration::~THashEnumeration() {
  // A newer enumeration may have taken the slot, and its registration must survive. The table has
  // to outlive its enumerations, as this reads it.
  if (FTable->FEnumeration == this) FTable->FEnumeration = nullptr;
}

bool THashEnumeration::Next() {
  // After a removal FNode already is the successor, so stepping to its Next would skip an entry.
  // When the chain is exhausted, the walk goes on to the next non-empty bucket.
  if (FResumePending) {
    FResumePending = false;
    FNode = FResume;
    if (FNode) return true;
  } else if (FNode) {
    FNode = FNode->Next;
    if (FNode) return true;
  }
  while (++FBucket < FTable->FCapacity) {
    FNode = FTable->FBuckets[size_t(FBucket)];
    if (FNode) return true;
  }
  FNode = nullptr;
  return false;
}

}  // namespace vindral

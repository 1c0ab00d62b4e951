#pragma once
// The program's table of live script objects: chained buckets from object
// id to object, growing by doubling when the load factor is passed.

#include <memory>
#include <vector>

#include "script/engine/vsSymbols.h"

namespace vindral {

class THashEnumeration;

class TIntegerHashTable {
 public:
  TIntegerHashTable(int InitCapacity, int ALoadFactor);
  ~TIntegerHashTable();
  TIntegerHashTable(const TIntegerHashTable&) = delete;
  TIntegerHashTable& operator=(const TIntegerHashTable&) = delete;

  // Links a new entry at the head of its bucket (no duplicate check).
  void Put(int AKey, TScriptObj* AValue);
  // The first entry's value for Key, or null (also for an entry without object).
  TScriptObj* Get(int AKey) const;
  bool HasKey(int AKey) const;
  // Unlinks the first entry with Key; returns its value, still referenced.
  TRef<TScriptObj> Remove(int AKey);
  void Clear();

  int Capacity() const { return FCapacity; }
  int Count() const { return FCount; }
  int LoadFactor() const { return FLoadFactor; }
  int Threshold() const { return FThreshold; }

  std::unique_ptr<THashEnumeration> GetEnumeration();

 private:
  friend class THashEnumeration;
  struct Node {
    int Key;
    TRef<TScriptObj> Value;
    Node* Next;
  };
  size_t Bucket(int AKey) const {
    const auto K = size_t(unsigned(AKey));
    return FMask ? (K & FMask) : (K % size_t(FCapacity));
  }
  void Rehash(int NewCapacity);

  std::vector<Node*> FBuckets;
  int FCapacity;
  int FCount = 0;
  int FLoadFactor;
  int FThreshold;
  size_t FMask = 0;  // Capacity - 1 while Capacity is a power of two
  THashEnumeration* FEnumeration = nullptr;
  // Nodes of removed entries, kept for the next objects: scripts that
  // create and free objects in a loop do not allocate a node for each.
  Node* FFree = nullptr;
  int FFreeCount = 0;
  static constexpr int kMaxFree = 1024;
};

// Walks bucket 0 upward and each chain from its head.
class THashEnumeration {
 public:
  explicit THashEnumeration(TIntegerHashTable* ATable);
  ~THashEnumeration();
  // Moves to the next entry; false at the end.
  bool Next();
  int Key() const { return FNode ? FNode->Key : 0; }
  TScriptObj* Value() const { return FNode ? FNode->Value.Get() : nullptr; }

 private:
  friend class TIntegerHashTable;
  TIntegerHashTable* FTable;
  int FBucket = -1;
  TIntegerHashTable::Node* FNode = nullptr;
  // After a removal of the current node: continue with this one.
  TIntegerHashTable::Node* FResume = nullptr;
  bool FResumePending = false;
};

}  // namespace vindral

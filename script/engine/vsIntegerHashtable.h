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
  TIntegerHashTable(int initCapacity, int loadFactor);
  ~TIntegerHashTable();
  TIntegerHashTable(const TIntegerHashTable&) = delete;
  TIntegerHashTable& operator=(const TIntegerHashTable&) = delete;

  // Links a new entry at the head of its bucket (no duplicate check).
  void Put(int key, TScriptObj* value);
  // The first entry's value for Key, or null (also for an entry without object).
  TScriptObj* Get(int key) const;
  bool HasKey(int key) const;
  // Unlinks the first entry with Key; returns its value, still referenced.
  TRef<TScriptObj> Remove(int key);
  void Clear();

  int Capacity() const { return capacity_; }
  int Count() const { return count_; }
  int LoadFactor() const { return loadFactor_; }
  int Threshold() const { return threshold_; }

  std::unique_ptr<THashEnumeration> GetEnumeration();

 private:
  friend class THashEnumeration;
  struct Node {
    int Key;
    TRef<TScriptObj> Value;
    Node* Next;
  };
  size_t Bucket(int key) const {
    const auto k = size_t(unsigned(key));
    return mask_ ? (k & mask_) : (k % size_t(capacity_));
  }
  void Rehash(int newCapacity);

  std::vector<Node*> buckets_;
  int capacity_;
  int count_ = 0;
  int loadFactor_;
  int threshold_;
  size_t mask_ = 0;  // Capacity - 1 while Capacity is a power of two
  THashEnumeration* enumeration_ = nullptr;
};

// Walks bucket 0 upward and each chain from its head.
class THashEnumeration {
 public:
  explicit THashEnumeration(TIntegerHashTable* table);
  ~THashEnumeration();
  // Moves to the next entry; false at the end.
  bool Next();
  int Key() const { return node_ ? node_->Key : 0; }
  TScriptObj* Value() const { return node_ ? node_->Value.Get() : nullptr; }

 private:
  friend class TIntegerHashTable;
  TIntegerHashTable* table_;
  int bucket_ = -1;
  TIntegerHashTable::Node* node_ = nullptr;
  // After a removal of the current node: continue with this one.
  TIntegerHashTable::Node* resume_ = nullptr;
  bool resumePending_ = false;
};

}  // namespace vindral

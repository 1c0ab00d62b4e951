#include "script/engine/vsIntegerHashtable.h"

#include "script/engine/vsErrors.h"

namespace vindral {

TIntegerHashTable::TIntegerHashTable(int initCapacity, int loadFactor) {
  if (initCapacity < 1 || initCapacity > 536870910)
    throw EHostError(Format("Invalid InitCapacity: %d", initCapacity));
  if (loadFactor < 0 || loadFactor > 100) throw EHostError(Format("Invalid LoadFactor: %d", loadFactor));
  capacity_ = initCapacity;
  loadFactor_ = loadFactor;
  threshold_ = capacity_ / 100 * loadFactor_;
  buckets_.assign(size_t(capacity_), nullptr);
  mask_ = (capacity_ & (capacity_ - 1)) == 0 ? size_t(capacity_ - 1) : 0;
}

TIntegerHashTable::~TIntegerHashTable() { Clear(); }

void TIntegerHashTable::Clear() {
  for (Node*& head : buckets_) {
    while (head) {
      Node* next = head->Next;
      delete head;
      head = next;
    }
  }
  count_ = 0;
}

void TIntegerHashTable::Rehash(int newCapacity) {
  std::vector<Node*> old;
  old.swap(buckets_);
  buckets_.assign(size_t(newCapacity), nullptr);
  capacity_ = newCapacity;
  mask_ = (capacity_ & (capacity_ - 1)) == 0 ? size_t(capacity_ - 1) : 0;
  threshold_ = capacity_ / 100 * loadFactor_;
  for (Node* head : old) {
    while (head) {
      Node* next = head->Next;
      const size_t b = Bucket(head->Key);
      head->Next = buckets_[b];
      buckets_[b] = head;
      head = next;
    }
  }
}

void TIntegerHashTable::Put(int key, TScriptObj* value) {
  ++count_;
  if (count_ > threshold_ && capacity_ <= 536870910 / 2) Rehash(capacity_ * 2);
  const size_t b = Bucket(key);
  buckets_[b] = new Node{key, TRef<TScriptObj>(value), buckets_[b]};
}

TScriptObj* TIntegerHashTable::Get(int key) const {
  for (Node* n = buckets_[Bucket(key)]; n; n = n->Next)
    if (n->Key == key) return n->Value.Get();
  return nullptr;
}

bool TIntegerHashTable::HasKey(int key) const {
  for (Node* n = buckets_[Bucket(key)]; n; n = n->Next)
    if (n->Key == key) return true;
  return false;
}

TRef<TScriptObj> TIntegerHashTable::Remove(int key) {
  Node** link = &buckets_[Bucket(key)];
  for (Node* n = *link; n; link = &n->Next, n = n->Next) {
    if (n->Key != key) continue;
    if (enumeration_ && enumeration_->node_ == n) {
      // The enumeration goes on after the removed node.
      enumeration_->resume_ = n->Next;
      enumeration_->resumePending_ = true;
      enumeration_->node_ = nullptr;
    }
    *link = n->Next;
    TRef<TScriptObj> value = std::move(n->Value);
    delete n;
    --count_;
    return value;
  }
  return {};
}

std::unique_ptr<THashEnumeration> TIntegerHashTable::GetEnumeration() {
  return std::make_unique<THashEnumeration>(this);
}

THashEnumeration::THashEnumeration(TIntegerHashTable* table) : table_(table) { table_->enumeration_ = this; }

THashEnumeration::~THashEnumeration() {
  if (table_->enumeration_ == this) table_->enumeration_ = nullptr;
}

bool THashEnumeration::Next() {
  if (resumePending_) {
    resumePending_ = false;
    node_ = resume_;
    if (node_) return true;
  } else if (node_) {
    node_ = node_->Next;
    if (node_) return true;
  }
  while (++bucket_ < table_->capacity_) {
    node_ = table_->buckets_[size_t(bucket_)];
    if (node_) return true;
  }
  node_ = nullptr;
  return false;
}

}  // namespace vindral

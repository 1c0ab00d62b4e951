#pragma once
// Chained hash tables with string or integer keys and untyped 32-bit values,
// as the Classes library's TStringHashtable and TIntegerHashtable keep them.
// Distinct from the object table of the same name in vsIntegerHashtable.h,
// hence a namespace of their own.
//
// Putting a key twice stores two items; lookups find the newer one, also
// after the table has grown.

#include <cstdint>
#include <string>
#include <vector>

namespace vindral::vsHashtables {

class THashItem {
 public:
  virtual ~THashItem() = default;
  // Not negative.
  virtual int32_t HashCode() const = 0;
  virtual bool Equals(const THashItem& Item) const = 0;
  THashItem* Next = nullptr;
  int32_t Value = 0;
  int32_t Hash = 0;  // HashCode, kept while the item is in a table
};

// Keys compare ignoring the case of "A".."Z"; other bytes compare exactly.
class TStringHashItem : public THashItem {
 public:
  int32_t HashCode() const override;
  bool Equals(const THashItem& Item) const override;
  std::string Key;  // Windows-1252
};

class TIntegerHashItem : public THashItem {
 public:
  int32_t HashCode() const override { return Key & 0x7FFFFFFF; }
  bool Equals(const THashItem& Item) const override { return static_cast<const TIntegerHashItem&>(Item).Key == Key; }
  int32_t Key = 0;
};

class THashTable {
 public:
  // Raises "Invalid InitCapacity: %d" unless 1 <= InitCapacity <= 536870910
  // and "Invalid LoadFactor: %d" unless 1 <= LoadFactor <= 100 (with 0 every
  // insertion would double the table).
  THashTable(int32_t InitCapacity, int32_t ALoadFactor);
  virtual ~THashTable();
  THashTable(const THashTable&) = delete;
  THashTable& operator=(const THashTable&) = delete;

  // The table owns Item from now on.
  void Put(THashItem* Item);
  int32_t Get(const THashItem& Probe) const;
  bool HasKey(const THashItem& Probe) const;
  // Unlinks and frees the newest equal item; its value, or 0 when none.
  int32_t RemoveKey(const THashItem& Probe);
  void Rehash(int32_t NewCapacity);

  int32_t Capacity() const { return FCapacity; }
  int32_t Count() const { return FCount; }
  int32_t Threshold() const { return FThreshold; }
  int32_t LoadFactor() const { return FLoadFactor; }

 private:
  THashItem* Find(const THashItem& Probe) const;
  size_t BucketOf(int32_t AHash) const { return uint32_t(AHash) % uint32_t(FCapacity); }
  std::vector<THashItem*> FBuckets;
  int32_t FCapacity = 0;
  int32_t FCount = 0;
  int32_t FThreshold = 0;
  int32_t FLoadFactor = 0;
};

class TStringHashTable : public THashTable {
 public:
  using THashTable::THashTable;
  void Put(const std::string& AKey, int32_t AValue);
  int32_t Get(const std::string& AKey);
  bool HasKey(const std::string& AKey);
  int32_t RemoveKey(const std::string& AKey);

 private:
  TStringHashItem FProbe;
};

class TIntegerHashTable : public THashTable {
 public:
  using THashTable::THashTable;
  void Put(int32_t AKey, int32_t AValue);
  int32_t Get(int32_t AKey);
  bool HasKey(int32_t AKey);
  int32_t RemoveKey(int32_t AKey);

 private:
  TIntegerHashItem FProbe;
};

}  // namespace vindral::vsHashtables

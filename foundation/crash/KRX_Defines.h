#pragma once
// The three tables of the debug-information data: code segments of the
// units, procedure entry points and per-unit line tables. All addresses are
// offsets from the start of the program's code (load address + 0x1000).
//
// The main program's data hold some 400,000 segments of a few thousand
// source files, so the tables are kept flat: every unit name once in a pool
// that segments and line tables share, procedure names in one block, line
// numbers and addresses in one array each. Items() hands out views into that
// storage; they stay valid until the list is changed.

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/files/QHExtStream.h"

namespace vindral {

struct TSegment {
  uint32_t Start = 0;
  uint32_t Length = 0;
  std::string_view UnitName;
};

struct TAdress {
  uint32_t Address = 0;
  std::string_view ProcName;
};

struct TLine {
  std::string_view UnitName;
  // Entry i of both belongs together.
  std::span<const int32_t> LineNumbers;
  std::span<const uint32_t> Addresses;
};

// Each distinct unit name once. Names are only ever added, so a number and
// a view handed out stay valid for the pool's life.
class TUnitNames {
 public:
  TUnitNames() = default;
  // The map's keys view the names of this very pool.
  TUnitNames(const TUnitNames&) = delete;
  TUnitNames& operator=(const TUnitNames&) = delete;

  uint32_t Intern(std::string_view Name);
  std::string_view Name(uint32_t Id) const { return FNames[Id]; }
  int Count() const { return static_cast<int>(FNames.size()); }

 private:
  // A deque never moves its elements, so the map's keys may view them.
  std::deque<std::string> FNames;
  std::unordered_map<std::string_view, uint32_t> FIds;
  uint32_t FLast = UINT32_MAX;
};

// Each LoadFromStream reads its tag and records and returns False on any
// error; records read before the error stay in the list.
class TSegmentList {
 public:
  int Add(uint32_t Start, uint32_t Length, std::string_view UnitName);
  TSegment Items(int Index) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear();
  bool LoadFromStream(TCompressedMemoryStream& Stream);

  // The first segment in list order that holds Key, -1 when none does.
  int IndexOf(uint32_t Key) const;

  const std::shared_ptr<TUnitNames>& UnitNames() const { return FUnitNames; }

 private:
  struct Record {
    uint32_t Start;
    uint32_t Length;
    uint32_t Unit;
  };
  std::vector<Record> FItems;
  std::shared_ptr<TUnitNames> FUnitNames = std::make_shared<TUnitNames>();
  // Whether every segment begins at or after the end of the one before: then
  // only the last segment that begins at or below a key can hold it.
  bool FDisjoint = true;
  uint64_t FEnd = 0;
};

class TAdressList {
 public:
  int Add(uint32_t Address, std::string_view ProcName);
  TAdress Items(int Index) const;
  int Count() const { return static_cast<int>(FAddresses.size()); }
  void Clear();
  bool LoadFromStream(TCompressedMemoryStream& Stream);

  // The procedure that holds Key in the ascending records: the one that
  // starts at Key, else the one before the first that starts above it;
  // -1 below the first record and beyond the last.
  int IndexOf(uint32_t Key) const;

 private:
  std::vector<uint32_t> FAddresses;
  // Whether the addresses never descend: then the scan's answer is found by
  // halving.
  bool FAscending = true;
  // Name i is FNames[FNameEnds[i - 1], FNameEnds[i]).
  std::vector<uint32_t> FNameEnds;
  std::string FNames;
};

class TLineList {
 public:
  int Add(std::string_view UnitName);
  void AddLine(int Index, int32_t LineNumber, uint32_t Address);
  TLine Items(int Index) const;
  int Count() const { return static_cast<int>(FTables.size()); }
  void Clear();
  bool LoadFromStream(TCompressedMemoryStream& Stream);

  // Clears the list; unit names are added to the pool of Segments from now
  // on, so that a path both lists know is held once.
  void ShareUnitNames(const TSegmentList& Segments);

 private:
  struct Table {
    uint32_t Unit;
    uint32_t First;  // in FLineNumbers and FAddresses
    uint32_t Count;
  };
  std::vector<Table> FTables;
  std::vector<int32_t> FLineNumbers;
  std::vector<uint32_t> FAddresses;
  std::shared_ptr<TUnitNames> FUnitNames = std::make_shared<TUnitNames>();
};

// The block tags and the magic of the payload.
inline constexpr const char* kKrxMagic = "KRX";
inline constexpr const char* kKrxSegmentTag = "SEG";
inline constexpr const char* kKrxAddressTag = "ADR";
inline constexpr const char* kKrxLineTag = "LIN";
// The trailer the build puts after the zlib stream: Int32 6 and these bytes.
inline constexpr const char* kKrxTrailer = "KRXEND";

}  // namespace vindral

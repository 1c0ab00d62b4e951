#pragma once
// The three tables of the debug-information data: code segments of the
// units, procedure entry points and per-unit line tables. All addresses are
// offsets from the start of the program's code (load address + 0x1000).

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/files/QHExtStream.h"
#include "foundation/text/IntegerList.h"

namespace vindral {

struct TSegment {
  uint32_t Start = 0;
  uint32_t Length = 0;
  std::string UnitName;
};

struct TAdress {
  uint32_t Address = 0;
  std::string ProcName;
};

struct TLine {
  std::string UnitName;
  // Entry i of both lists belongs together.
  TIntegerList LineNumbers;
  TIntegerList Addresses;
};

// Each LoadFromStream reads its tag and records and returns False on any
// error; records read before the error stay in the list.
class TSegmentList {
 public:
  int Add(uint32_t Start, uint32_t Length, const std::string& UnitName);
  const TSegment& Items(int Index) const { return FItems.at(static_cast<size_t>(Index)); }
  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear() { FItems.clear(); }
  bool LoadFromStream(TCompressedMemoryStream& Stream);

 private:
  std::vector<TSegment> FItems;
};

class TAdressList {
 public:
  int Add(uint32_t Address, const std::string& ProcName);
  const TAdress& Items(int Index) const { return FItems.at(static_cast<size_t>(Index)); }
  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear() { FItems.clear(); }
  bool LoadFromStream(TCompressedMemoryStream& Stream);

 private:
  std::vector<TAdress> FItems;
};

class TLineList {
 public:
  int Add(const std::string& UnitName);
  void AddLine(int Index, int32_t LineNumber, uint32_t Address);
  const TLine& Items(int Index) const { return FItems.at(static_cast<size_t>(Index)); }
  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear() { FItems.clear(); }
  bool LoadFromStream(TCompressedMemoryStream& Stream);

 private:
  std::vector<TLine> FItems;
};

// The block tags and the magic of the payload.
inline constexpr const char* kKrxMagic = "KRX";
inline constexpr const char* kKrxSegmentTag = "SEG";
inline constexpr const char* kKrxAddressTag = "ADR";
inline constexpr const char* kKrxLineTag = "LIN";
// The trailer the build puts after the zlib stream: Int32 6 and these bytes.
inline constexpr const char* kKrxTrailer = "KRXEND";

}  // namespace vindral

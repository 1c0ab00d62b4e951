#include "foundation/crash/KRX_Defines.h"

#include <algorithm>
#include <stdexcept>

namespace vindral {

namespace {

// The text of a record as a view into the inflated data: the names are
// copied once into the lists' own blocks, never into a string of their own.
std::string_view ReadText(TCompressedMemoryStream& stream) {
  int32_t length = stream.ReadInt32();
  int64_t position = stream.Position();
  if (length < 0 || length > stream.Size() - position) throw std::runtime_error("Lesefehler: ungültige Textlänge");
  std::string_view text(reinterpret_cast<const char*>(stream.Data().data() + position), static_cast<size_t>(length));
  stream.SetPosition(position + length);
  return text;
}

bool ReadTag(TCompressedMemoryStream& stream, const char* tag) {
  return ReadText(stream) == tag;
}

// A count read from the data is never trusted for an allocation beyond what
// the rest of the data can hold; the loops below still end at the first
// record that runs past the end.
size_t Plausible(const TCompressedMemoryStream& stream, int32_t count, int64_t minRecordSize) {
  if (count <= 0) return 0;
  return static_cast<size_t>(std::min<int64_t>(count, (stream.Size() - stream.Position()) / minRecordSize));
}

// Looks ahead over the records without moving the stream, so that the
// lists' blocks are sized once: the steps of growing blocks, freed on the
// loader thread, would stay resident. Stops at the first record that runs
// past the end, as the read itself does.
class TLookAhead {
 public:
  explicit TLookAhead(const TCompressedMemoryStream& stream)
      : FData(stream.Data().data()), FLeft(stream.Size() - stream.Position()), FAt(FData + stream.Position()) {}
  bool Skip(int64_t count) {
    if (count < 0 || count > FLeft) return false;
    FAt += count;
    FLeft -= count;
    return true;
  }
  int64_t Left() const { return FLeft; }
  bool Int(int32_t& value) {
    if (FLeft < 4) return false;
    value = static_cast<int32_t>(uint32_t(FAt[0]) | uint32_t(FAt[1]) << 8 | uint32_t(FAt[2]) << 16 |
                                 uint32_t(FAt[3]) << 24);
    return Skip(4);
  }

 private:
  const uint8_t* FData;
  int64_t FLeft;
  const uint8_t* FAt;
};

// The bytes of the procedure names of count records.
size_t ProcedureNameBytes(const TCompressedMemoryStream& stream, int32_t count) {
  TLookAhead ahead(stream);
  size_t bytes = 0;
  int32_t length = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!ahead.Skip(4) || !ahead.Int(length) || !ahead.Skip(length)) break;
    bytes += static_cast<size_t>(length);
  }
  return bytes;
}

// The line entries of count tables.
size_t LineEntries(const TCompressedMemoryStream& stream, int32_t count) {
  TLookAhead ahead(stream);
  size_t entries = 0;
  int32_t length = 0, n = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!ahead.Int(length) || !ahead.Skip(length) || !ahead.Int(n)) break;
    if (n <= 0) continue;
    // Never more than the rest of the data holds.
    int64_t fit = std::min<int64_t>(n, ahead.Left() / 8);
    entries += static_cast<size_t>(fit);
    if (fit < n) break;
    ahead.Skip(fit * 8);
  }
  return entries;
}

std::shared_ptr<TUnitNames>& Pool(std::shared_ptr<TUnitNames>& pool) {
  // A list that was moved from has lost its pool.
  if (!pool) pool = std::make_shared<TUnitNames>();
  return pool;
}

template <typename T>
void Release(std::vector<T>& items) {
  std::vector<T>().swap(items);
}

}  // namespace

uint32_t TUnitNames::Intern(std::string_view Name) {
  // Neighbouring segments mostly belong to the same unit.
  if (FLast != UINT32_MAX && FNames[FLast] == Name) return FLast;
  auto found = FIds.find(Name);
  if (found != FIds.end()) return FLast = found->second;
  uint32_t id = static_cast<uint32_t>(FNames.size());
  FNames.emplace_back(Name);
  FIds.emplace(FNames.back(), id);
  return FLast = id;
}

// --- segments ----------------------------------------------------------------

int TSegmentList::Add(uint32_t Start, uint32_t Length, std::string_view UnitName) {
  FItems.push_back({Start, Length, Pool(FUnitNames)->Intern(UnitName)});
  FDisjoint = FDisjoint && Start >= FEnd;
  FEnd = uint64_t(Start) + Length;
  return Count() - 1;
}

TSegment TSegmentList::Items(int Index) const {
  const Record& record = FItems.at(static_cast<size_t>(Index));
  return {record.Start, record.Length, FUnitNames->Name(record.Unit)};
}

void TSegmentList::Clear() {
  Release(FItems);
  FDisjoint = true;
  FEnd = 0;
  // The line tables may still hold names of the old pool.
  FUnitNames = std::make_shared<TUnitNames>();
}

int TSegmentList::IndexOf(uint32_t Key) const {
  if (FDisjoint) {
    auto above = std::upper_bound(FItems.begin(), FItems.end(), Key,
                                  [](uint32_t key, const Record& record) { return key < record.Start; });
    if (above == FItems.begin()) return -1;
    const Record& candidate = *(above - 1);
    return Key - candidate.Start < candidate.Length ? static_cast<int>(above - 1 - FItems.begin()) : -1;
  }
  for (size_t i = 0; i < FItems.size(); ++i) {
    // Unsigned and half-open: Key = Start + Length belongs to the next segment.
    if (FItems[i].Start <= Key && Key - FItems[i].Start < FItems[i].Length) return static_cast<int>(i);
  }
  return -1;
}

bool TSegmentList::LoadFromStream(TCompressedMemoryStream& Stream) {
  bool complete = false;
  try {
    if (!ReadTag(Stream, kKrxSegmentTag)) return false;
    int32_t count = Stream.ReadInt32();
    FItems.reserve(FItems.size() + Plausible(Stream, count, 12));
    for (int32_t i = 0; i < count; ++i) {
      uint32_t start = static_cast<uint32_t>(Stream.ReadInt32());
      uint32_t length = static_cast<uint32_t>(Stream.ReadInt32());
      Add(start, length, ReadText(Stream));
    }
    complete = true;
  } catch (...) {
  }
  FItems.shrink_to_fit();
  return complete;
}

// --- procedures --------------------------------------------------------------

int TAdressList::Add(uint32_t Address, std::string_view ProcName) {
  FAscending = FAscending && (FAddresses.empty() || Address >= FAddresses.back());
  FAddresses.push_back(Address);
  FNames.append(ProcName);
  FNameEnds.push_back(static_cast<uint32_t>(FNames.size()));
  return Count() - 1;
}

TAdress TAdressList::Items(int Index) const {
  size_t i = static_cast<size_t>(Index);
  uint32_t address = FAddresses.at(i);
  uint32_t begin = i == 0 ? 0 : FNameEnds[i - 1];
  return {address, std::string_view(FNames).substr(begin, FNameEnds[i] - begin)};
}

void TAdressList::Clear() {
  Release(FAddresses);
  Release(FNameEnds);
  FAscending = true;
  std::string().swap(FNames);
}

int TAdressList::IndexOf(uint32_t Key) const {
  if (FAscending) {
    // The scan stops at the first address at or above Key.
    auto first = std::lower_bound(FAddresses.begin(), FAddresses.end(), Key);
    if (first == FAddresses.end()) return -1;
    int index = static_cast<int>(first - FAddresses.begin());
    return *first == Key ? index : index - 1;
  }
  for (size_t i = 0; i < FAddresses.size(); ++i) {
    if (FAddresses[i] == Key) return static_cast<int>(i);
    if (FAddresses[i] > Key) return static_cast<int>(i) - 1;
  }
  return -1;
}

bool TAdressList::LoadFromStream(TCompressedMemoryStream& Stream) {
  bool complete = false;
  try {
    if (!ReadTag(Stream, kKrxAddressTag)) return false;
    int32_t count = Stream.ReadInt32();
    size_t expected = Plausible(Stream, count, 8);
    FAddresses.reserve(FAddresses.size() + expected);
    FNameEnds.reserve(FNameEnds.size() + expected);
    FNames.reserve(FNames.size() + ProcedureNameBytes(Stream, count));
    for (int32_t i = 0; i < count; ++i) {
      uint32_t address = static_cast<uint32_t>(Stream.ReadInt32());
      Add(address, ReadText(Stream));
    }
    complete = true;
  } catch (...) {
  }
  FNames.shrink_to_fit();
  return complete;
}

// --- line tables -------------------------------------------------------------

int TLineList::Add(std::string_view UnitName) {
  FTables.push_back({Pool(FUnitNames)->Intern(UnitName), static_cast<uint32_t>(FLineNumbers.size()), 0});
  return Count() - 1;
}

void TLineList::AddLine(int Index, int32_t LineNumber, uint32_t Address) {
  Table& table = FTables.at(static_cast<size_t>(Index));
  size_t end = table.First + table.Count;
  if (end == FLineNumbers.size()) {
    FLineNumbers.push_back(LineNumber);
    FAddresses.push_back(Address);
  } else {
    // An earlier table grows: the entries of the later ones move up by one.
    FLineNumbers.insert(FLineNumbers.begin() + static_cast<ptrdiff_t>(end), LineNumber);
    FAddresses.insert(FAddresses.begin() + static_cast<ptrdiff_t>(end), Address);
    for (size_t t = static_cast<size_t>(Index) + 1; t < FTables.size(); ++t) ++FTables[t].First;
  }
  ++table.Count;
}

TLine TLineList::Items(int Index) const {
  const Table& table = FTables.at(static_cast<size_t>(Index));
  return {FUnitNames->Name(table.Unit), std::span<const int32_t>(FLineNumbers).subspan(table.First, table.Count),
          std::span<const uint32_t>(FAddresses).subspan(table.First, table.Count)};
}

void TLineList::Clear() {
  Release(FTables);
  Release(FLineNumbers);
  Release(FAddresses);
  FUnitNames = std::make_shared<TUnitNames>();
}

void TLineList::ShareUnitNames(const TSegmentList& Segments) {
  Clear();
  FUnitNames = Segments.UnitNames();
}

bool TLineList::LoadFromStream(TCompressedMemoryStream& Stream) {
  bool complete = false;
  try {
    if (!ReadTag(Stream, kKrxLineTag)) return false;
    int32_t count = Stream.ReadInt32();
    FTables.reserve(FTables.size() + Plausible(Stream, count, 8));
    size_t total = LineEntries(Stream, count);
    FLineNumbers.reserve(FLineNumbers.size() + total);
    FAddresses.reserve(FAddresses.size() + total);
    for (int32_t i = 0; i < count; ++i) {
      int index = Add(ReadText(Stream));
      int32_t entries = Stream.ReadInt32();
      for (int32_t j = 0; j < entries; ++j) {
        int32_t line = Stream.ReadInt32();
        AddLine(index, line, static_cast<uint32_t>(Stream.ReadInt32()));
      }
    }
    complete = true;
  } catch (...) {
  }
  FLineNumbers.shrink_to_fit();
  FAddresses.shrink_to_fit();
  return complete;
}

}  // namespace vindral

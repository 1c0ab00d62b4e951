#include "imaging/formats/tiff/TIFFDirectory.h"

#include <cstring>

#include "foundation/Utf8Text.h"

namespace vindral {

namespace {
constexpr uint32_t kMaxStringCount = 0xFFFFF;
}  // namespace

int TIFFTypeSize(uint16_t Type) {
  switch (Type) {
    case ttBYTE:
    case ttASCII:
    case ttSBYTE:
    case ttUNDEFINED:
      return 1;
    case ttSHORT:
    case ttSSHORT:
      return 2;
    case ttLONG:
    case ttSLONG:
    case ttFLOAT:
    case ttIFD:
      return 4;
    case ttRATIONAL:
    case ttSRATIONAL:
    case ttDOUBLE:
      return 8;
    default:
      return 0;
  }
}

uint64_t TIFFDirectory::DataSize(const TIFFEntry& E) {
  return uint64_t(E.Count) * uint64_t(TIFFTypeSize(E.Type));
}

int64_t TIFFDirectory::StreamSize() const {
  if (FStreamSize < 0) FStreamSize = Stream ? Stream->Size() : 0;
  return FStreamSize;
}

bool TIFFDirectory::ReadAt(int64_t At, void* Buffer, int64_t Count) const {
  if (!Stream || At < 0 || Count < 0) return false;
  int64_t pos = Base + At;
  if (pos < 0 || pos > StreamSize() || Count > StreamSize() - pos) return false;
  if (Count == 0) return true;
  Stream->Seek(pos, soBeginning);
  return Stream->Read(Buffer, Count) == Count;
}

bool TIFFDirectory::Load(TStream& Source, int64_t FileBase, uint32_t DirOffset, bool IsLittleEndian,
                         uint32_t* NextOffset) {
  Stream = &Source;
  Base = FileBase;
  LittleEndian = IsLittleEndian;
  Offset = DirOffset;
  FStreamSize = -1;
  Entries.clear();
  if (NextOffset) *NextOffset = 0;
  uint16_t count = 0;
  if (!ReadAt(DirOffset, &count, 2)) return false;
  count = Swap16(count);
  if (count == 0) return false;
  std::vector<uint8_t> raw(size_t(count) * 12);
  if (!ReadAt(int64_t(DirOffset) + 2, raw.data(), static_cast<int64_t>(raw.size()))) return false;
  Entries.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = raw.data() + i * 12;
    TIFFEntry& e = Entries[i];
    std::memcpy(&e.Tag, p, 2);
    std::memcpy(&e.Type, p + 2, 2);
    std::memcpy(&e.Count, p + 4, 4);
    std::memcpy(&e.Value, p + 8, 4);
    e.Tag = Swap16(e.Tag);
    e.Type = Swap16(e.Type);
    e.Count = Swap32(e.Count);
    e.Value = Swap32(e.Value);
  }
  if (NextOffset) {
    uint32_t next = 0;
    if (ReadAt(int64_t(DirOffset) + 2 + int64_t(raw.size()), &next, 4)) *NextOffset = Swap32(next);
  }
  return true;
}

int TIFFDirectory::FindTag(uint16_t Tag) const {
  for (size_t i = 0; i < Entries.size(); ++i)
    if (Entries[i].Tag == Tag) return static_cast<int>(i);
  return -1;
}

const TIFFEntry* TIFFDirectory::Entry(uint16_t Tag) const {
  int i = FindTag(Tag);
  return i < 0 ? nullptr : &Entries[static_cast<size_t>(i)];
}

bool TIFFDirectory::TagData(const TIFFEntry& E, std::string& Out) const {
  uint64_t size = DataSize(E);
  Out.clear();
  if (size <= 4) {
    uint32_t v = E.Value;
    uint8_t b[4];
    if (LittleEndian) {
      b[0] = uint8_t(v), b[1] = uint8_t(v >> 8), b[2] = uint8_t(v >> 16), b[3] = uint8_t(v >> 24);
    } else {
      b[0] = uint8_t(v >> 24), b[1] = uint8_t(v >> 16), b[2] = uint8_t(v >> 8), b[3] = uint8_t(v);
    }
    Out.assign(reinterpret_cast<const char*>(b), static_cast<size_t>(size));
    return true;
  }
  if (size > static_cast<uint64_t>(StreamSize())) return false;
  Out.resize(static_cast<size_t>(size));
  if (!ReadAt(E.Value, Out.data(), static_cast<int64_t>(size))) {
    Out.clear();
    return false;
  }
  return true;
}

namespace {
// Value Index of integer type Type from file-order bytes.
bool DecodeInteger(const uint8_t* P, uint16_t Type, bool Little, int64_t& Out) {
  switch (Type) {
    case ttBYTE:
      Out = P[0];
      return true;
    case ttSBYTE:
      Out = static_cast<int8_t>(P[0]);
      return true;
    case ttSHORT:
    case ttSSHORT: {
      uint16_t v = Little ? uint16_t(P[0] | (P[1] << 8)) : uint16_t((P[0] << 8) | P[1]);
      Out = Type == ttSSHORT ? int64_t(static_cast<int16_t>(v)) : int64_t(v);
      return true;
    }
    case ttLONG:
    case ttSLONG:
    case ttIFD: {
      uint32_t v = Little ? uint32_t(P[0] | (P[1] << 8) | (P[2] << 16) | (uint32_t(P[3]) << 24))
                          : uint32_t((uint32_t(P[0]) << 24) | (P[1] << 16) | (P[2] << 8) | P[3]);
      Out = Type == ttSLONG ? int64_t(static_cast<int32_t>(v)) : int64_t(v);
      return true;
    }
    default:
      return false;
  }
}
}  // namespace

int64_t TIFFDirectory::GetInteger(uint16_t Tag, int64_t Default) const {
  return GetIntegerItem(Tag, 0, Default);
}

int64_t TIFFDirectory::GetIntegerItem(uint16_t Tag, uint32_t Index, int64_t Default) const {
  const TIFFEntry* e = Entry(Tag);
  if (!e || Index >= e->Count) return Default;
  int size = TIFFTypeSize(e->Type);
  uint8_t b[4];
  if (DataSize(*e) <= 4) {
    std::string data;
    TagData(*e, data);
    if (size == 0 || size > 4) return Default;
    std::memcpy(b, data.data() + size_t(Index) * size_t(size), static_cast<size_t>(size));
  } else {
    if (size == 0 || size > 4) return Default;
    if (!ReadAt(int64_t(e->Value) + int64_t(Index) * size, b, size)) return Default;
  }
  int64_t v = 0;
  return DecodeInteger(b, e->Type, LittleEndian, v) ? v : Default;
}

double TIFFDirectory::GetRational(uint16_t Tag, double Default) const {
  return GetRationalItem(Tag, 0, Default);
}

double TIFFDirectory::GetRationalItem(uint16_t Tag, uint32_t Index, double Default) const {
  const TIFFEntry* e = Entry(Tag);
  if (!e || Index >= e->Count) return Default;
  if (e->Type == ttRATIONAL || e->Type == ttSRATIONAL) {
    uint8_t b[8];
    if (!ReadAt(int64_t(e->Value) + int64_t(Index) * 8, b, 8)) return Default;
    int64_t num = 0, den = 0;
    uint16_t t = e->Type == ttRATIONAL ? ttLONG : ttSLONG;
    DecodeInteger(b, t, LittleEndian, num);
    DecodeInteger(b + 4, t, LittleEndian, den);
    if (den == 0) den = 1;
    return double(num) / double(den);
  }
  if (e->Type == ttFLOAT || e->Type == ttDOUBLE) {
    std::string data;
    if (!TagData(*e, data)) return Default;
    size_t size = size_t(TIFFTypeSize(e->Type));
    std::string v = data.substr(size_t(Index) * size, size);
    if (!LittleEndian) v.assign(v.rbegin(), v.rend());
    if (size == 4) {
      float f;
      std::memcpy(&f, v.data(), 4);
      return f;
    }
    double d;
    std::memcpy(&d, v.data(), 8);
    return d;
  }
  int64_t v = GetIntegerItem(Tag, Index, INT64_MIN);
  return v == INT64_MIN ? Default : double(v);
}

std::vector<uint32_t> TIFFDirectory::ReadIntegerArray(uint16_t Tag) const {
  std::vector<uint32_t> out;
  const TIFFEntry* e = Entry(Tag);
  if (!e || e->Count == 0) return out;
  int size = TIFFTypeSize(e->Type);
  if (size == 0 || size > 4 || e->Type == ttASCII || e->Type == ttUNDEFINED) return out;
  if (e->Count > static_cast<uint64_t>(StreamSize()) && DataSize(*e) > 4) return out;
  std::string data;
  if (!TagData(*e, data)) return out;
  out.resize(e->Count);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(data.data());
  for (uint32_t i = 0; i < e->Count; ++i) {
    int64_t v = 0;
    DecodeInteger(p + size_t(i) * size_t(size), e->Type, LittleEndian, v);
    out[i] = static_cast<uint32_t>(v);
  }
  return out;
}

std::string TIFFDirectory::ReadRaw(uint16_t Tag) const {
  std::string out;
  const TIFFEntry* e = Entry(Tag);
  if (e) TagData(*e, out);
  return out;
}

std::string TIFFDirectory::ReadString(uint16_t Tag, bool StopAtNul) const {
  const TIFFEntry* e = Entry(Tag);
  if (!e || e->Count > kMaxStringCount) return {};
  std::string out;
  if (e->Count <= 4) {
    out = ReadInlineString(Tag);
  } else {
    TIFFEntry bytes = *e;
    bytes.Type = ttBYTE;  // a text is its count of bytes, whatever the type says
    if (!TagData(bytes, out)) return {};
  }
  if (StopAtNul) {
    size_t nul = out.find('\0');
    if (nul != std::string::npos) out.resize(nul);
  }
  return out;
}

std::string TIFFDirectory::ReadInlineString(uint16_t Tag) const {
  const TIFFEntry* e = Entry(Tag);
  if (!e || e->Count == 0) return {};
  if (e->Count > 4) {
    // Malformed for a tag read this way: take the text from the offset.
    TIFFEntry bytes = *e;
    bytes.Type = ttBYTE;
    std::string out;
    if (e->Count > kMaxStringCount || !TagData(bytes, out)) return {};
    return out;
  }
  TIFFEntry bytes = *e;
  bytes.Type = ttBYTE;
  std::string out;
  TagData(bytes, out);
  return out;
}

std::string TIFFDirectory::ReadWideString(uint16_t Tag) const {
  const TIFFEntry* e = Entry(Tag);
  if (!e || e->Count == 0) return {};
  std::string out;
  if (e->Count <= 4) {
    std::string raw;
    TIFFEntry bytes = *e;
    bytes.Type = ttBYTE;
    bytes.Count = 4;
    TagData(bytes, raw);
    // Little-endian like the longer texts, whatever the file's byte order.
    uint16_t c = uint16_t(uint8_t(raw[0]) | (uint8_t(raw[1]) << 8));
    if (c) AppendUtf8(out, c);
    return out;
  }
  if (e->Count > kMaxStringCount) return {};
  uint32_t chars = (e->Count - 2) / 2;
  std::string raw;
  raw.resize(size_t(chars) * 2);
  if (!ReadAt(e->Value, raw.data(), static_cast<int64_t>(raw.size()))) return {};
  // XP texts are stored little-endian whatever the file's byte order.
  for (uint32_t i = 0; i < chars; ++i) {
    uint32_t c = uint8_t(raw[2 * i]) | (uint8_t(raw[2 * i + 1]) << 8);
    if (c == 0) break;
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < chars) {
      uint32_t lo = uint8_t(raw[2 * i + 2]) | (uint8_t(raw[2 * i + 3]) << 8);
      if (lo >= 0xDC00 && lo < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        ++i;
      }
    }
    AppendUtf8(out, c);
  }
  return out;
}

}  // namespace vindral

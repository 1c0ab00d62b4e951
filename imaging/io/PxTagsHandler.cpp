#include "imaging/io/PxTagsHandler.h"

#include <algorithm>
#include <cstring>

namespace vindral {
namespace {

constexpr int kMaxEntries = 256;
constexpr int64_t kMaxWrittenNote = 65001;

// Bytes of one element. Types outside 1..12 count as bytes.
int ElementSize(uint16_t Type) {
  static const int sizes[13] = {1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return Type <= 12 ? sizes[Type] : 1;
}
// How the bytes of one element are swapped: rationals are two 4-byte words.
int SwapUnit(uint16_t Type) {
  int size = ElementSize(Type);
  return (Type == 5 || Type == 10) ? 4 : size;
}

uint16_t Get16(const uint8_t* P, bool Little) {
  return Little ? static_cast<uint16_t>(P[0] | P[1] << 8) : static_cast<uint16_t>(P[0] << 8 | P[1]);
}
uint32_t Get32(const uint8_t* P, bool Little) {
  return Little ? (uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24)
                : (uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | uint32_t(P[3]));
}
void Put16(uint8_t* P, uint16_t V, bool Little) {
  if (Little) {
    P[0] = uint8_t(V), P[1] = uint8_t(V >> 8);
  } else {
    P[0] = uint8_t(V >> 8), P[1] = uint8_t(V);
  }
}
void Put32(uint8_t* P, uint32_t V, bool Little) {
  for (int i = 0; i < 4; ++i) P[Little ? i : 3 - i] = uint8_t(V >> (8 * i));
}
// Reverses each Unit-sized element of the bytes (between byte orders).
void SwapElements(uint8_t* P, size_t Size, int Unit) {
  if (Unit <= 1) return;
  for (size_t i = 0; i + static_cast<size_t>(Unit) <= Size; i += static_cast<size_t>(Unit))
    std::reverse(P + i, P + i + Unit);
}

TPxEXIFMakerNoteDeviceInfo Device(const char* Signature, size_t Length, int Mode, int Kind, int Order) {
  TPxEXIFMakerNoteDeviceInfo d;
  d.Signature.assign(Signature, Length);
  d.OffsetMode = Mode;
  d.HeaderKind = Kind;
  d.ByteOrder = Order;
  return d;
}

// Where a device's offsets count from, relative to the note's start.
int64_t HeaderPosition(const TPxEXIFMakerNoteDeviceInfo& D) {
  return D.HeaderKind == 1 ? static_cast<int64_t>(D.Signature.size()) : 0;
}

// The byte order the note is written in; the reader uses the same rule
// (rule 0 follows the EXIF block, which this library writes little-endian).
bool WritesLittleEndian(const TPxEXIFMakerNoteDeviceInfo& D) {
  switch (D.ByteOrder) {
    case 1:
      return !(D.Header[0] == 'M' && D.Header[1] == 'M');
    case 3:
      return false;
    default:
      return true;
  }
}

}  // namespace

const std::vector<TPxEXIFMakerNoteDeviceInfo>& TPxTagsHandler::Devices() {
  static const std::vector<TPxEXIFMakerNoteDeviceInfo> devices = {
      Device("SONY CAM \0\0\0", 12, 0, 0, 0),     Device("SONY DSC \0\0\0", 12, 0, 0, 0),
      Device("Nikon\0\x02\x10\0\0", 10, 1, 1, 1), Device("QVC\0\0\0", 6, 0, 0, 3),
      Device("EPSON\0\x01\0", 8, 0, 0, 0),        Device("Nikon\0\x01\0", 8, 0, 0, 0),
      Device("Panasonic\0\0\0", 12, 0, 0, 0),     Device("FUJIFILM", 8, 1, 2, 2),
  };
  return devices;
}

void TPxTagsHandler::Clear() {
  FRaw.clear();
  FDevice = TPxEXIFMakerNoteDeviceInfo();
  FDirectory.clear();
  FEntries.clear();
}

void TPxTagsHandler::Assign(const TPxTagsHandler* Source) {
  if (!Source || Source == this) return;
  FRaw = Source->FRaw;
  FDevice = Source->FDevice;
  FDirectory = Source->FDirectory;
  FEntries = Source->FEntries;
}

void TPxTagsHandler::ReadFromStream(TStream& Stream, int64_t Size, bool LittleEndian) {
  Clear();
  const int64_t notePos = Stream.Position();
  // The size comes from the file: never more than the stream holds.
  if (Size <= 1 || Size > Stream.Size() - notePos || Size > 0x7FFFFFFF) return;
  FRaw.resize(static_cast<size_t>(Size));
  if (Stream.Read(FRaw.data(), Size) != Size) {
    Clear();
    return;
  }
  const size_t size = FRaw.size();

  for (const auto& d : Devices()) {
    size_t n = std::min(size, d.Signature.size());
    if (std::memcmp(FRaw.data(), d.Signature.data(), n) == 0) {
      FDevice = d;
      break;
    }
  }
  size_t dirPos = FDevice.Signature.size();
  if (FDevice.HeaderKind == 1) {
    if (dirPos + 8 > size) return Clear();
    std::memcpy(FDevice.Header, FRaw.data() + dirPos, 8);
    dirPos += 8;
  } else if (FDevice.HeaderKind == 2) {
    if (dirPos + 4 > size) return Clear();
    dirPos = Get32(FRaw.data() + dirPos, true);
  }
  bool little = LittleEndian;
  switch (FDevice.ByteOrder) {
    case 1:
      little = FDevice.Header[0] == 'I' && FDevice.Header[1] == 'I';
      break;
    case 2:
      little = true;
      break;
    case 3:
      little = false;
      break;
    default:
      break;
  }
  if (dirPos + 2 > size) return Clear();
  const uint32_t count = Get16(FRaw.data() + dirPos, little);
  if (count > kMaxEntries || dirPos + 2 + count * 12ull > size) return Clear();

  // The rebuilt directory: count, entries, then the values that do not fit in place.
  FDirectory.assign(2 + count * 12, 0);
  Put16(FDirectory.data(), static_cast<uint16_t>(count), true);
  const int64_t headerPos = HeaderPosition(FDevice);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = FRaw.data() + dirPos + 2 + i * 12;
    uint16_t tag = Get16(e, little), type = Get16(e + 2, little);
    uint32_t n = Get32(e + 4, little);
    uint64_t length = static_cast<uint64_t>(n) * ElementSize(type);
    uint8_t value[4];
    std::memcpy(value, e + 8, 4);
    if (length > 4) {
      uint32_t offset = Get32(e + 8, little);
      int64_t at = FDevice.OffsetMode == 0 ? static_cast<int64_t>(offset) - notePos : offset + headerPos;
      if (at >= 0 && static_cast<uint64_t>(at) + length <= size) {
        if (FDirectory.size() & 1) FDirectory.push_back(0);
        size_t where = FDirectory.size();
        FDirectory.insert(FDirectory.end(), FRaw.begin() + at, FRaw.begin() + at + static_cast<ptrdiff_t>(length));
        if (!little) SwapElements(FDirectory.data() + where, length, SwapUnit(type));
        Put32(value, static_cast<uint32_t>(where), true);
      } else {
        // A value outside the note cannot travel with it.
        n = 0;
        std::memset(value, 0, 4);
      }
    } else if (!little) {
      SwapElements(value, static_cast<size_t>(length), SwapUnit(type));
    }
    uint8_t* out = FDirectory.data() + 2 + i * 12;
    Put16(out, tag, true);
    Put16(out + 2, type, true);
    Put32(out + 4, n, true);
    std::memcpy(out + 8, value, 4);
  }
  LoadEntries();
}

void TPxTagsHandler::LoadEntries() {
  FEntries.clear();
  if (FDirectory.size() < 2) return;
  uint32_t count = Get16(FDirectory.data(), true);
  for (uint32_t i = 0; i < count && 2 + (i + 1) * 12ull <= FDirectory.size(); ++i) {
    const uint8_t* e = FDirectory.data() + 2 + i * 12;
    FEntries.push_back({Get16(e, true), Get16(e + 2, true), Get32(e + 4, true), Get32(e + 8, true)});
  }
}

int TPxTagsHandler::IndexOf(uint16_t Tag) const {
  for (size_t i = 0; i < FEntries.size(); ++i)
    if (FEntries[i].Tag == Tag) return static_cast<int>(i);
  return -1;
}

std::vector<uint8_t> TPxTagsHandler::EntryData(int Index) const {
  if (Index < 0 || Index >= EntryCount()) return {};
  const TPxMakerNoteEntry& e = FEntries[static_cast<size_t>(Index)];
  uint64_t length = static_cast<uint64_t>(e.Count) * ElementSize(e.Type);
  if (length <= 4) {
    std::vector<uint8_t> v(4);
    Put32(v.data(), e.Value, true);
    v.resize(static_cast<size_t>(length));
    return v;
  }
  if (e.Value + length > FDirectory.size()) return {};
  return std::vector<uint8_t>(FDirectory.begin() + e.Value,
                              FDirectory.begin() + e.Value + static_cast<ptrdiff_t>(length));
}

int64_t TPxTagsHandler::GetInteger(uint16_t Tag, uint32_t Index, int64_t Default) const {
  int i = IndexOf(Tag);
  if (i < 0) return Default;
  const TPxMakerNoteEntry& e = FEntries[static_cast<size_t>(i)];
  if (Index >= e.Count) return Default;
  std::vector<uint8_t> data = EntryData(i);
  size_t unit = static_cast<size_t>(ElementSize(e.Type));
  if ((Index + 1) * unit > data.size()) return Default;
  const uint8_t* p = data.data() + Index * unit;
  switch (e.Type) {
    case 1:
    case 2:
    case 7:
      return p[0];
    case 6:
      return static_cast<int8_t>(p[0]);
    case 3:
      return Get16(p, true);
    case 8:
      return static_cast<int16_t>(Get16(p, true));
    case 4:
      return Get32(p, true);
    case 9:
      return static_cast<int32_t>(Get32(p, true));
    case 5: {
      uint32_t d = Get32(p + 4, true);
      return d ? Get32(p, true) / d : Default;
    }
    case 10: {
      int32_t d = static_cast<int32_t>(Get32(p + 4, true));
      return d ? static_cast<int32_t>(Get32(p, true)) / d : Default;
    }
    default:
      return Default;
  }
}

std::string TPxTagsHandler::GetString(uint16_t Tag) const {
  std::vector<uint8_t> data = EntryData(IndexOf(Tag));
  std::string s(data.begin(), data.end());
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

void TPxTagsHandler::MoveNote(std::vector<uint8_t>& Note, int64_t From, int64_t To, bool LittleEndian) {
  const size_t size = Note.size();
  if (From == To || size <= 1) return;
  const TPxEXIFMakerNoteDeviceInfo* device = nullptr;
  for (const auto& d : Devices())
    if (std::memcmp(Note.data(), d.Signature.data(), std::min(size, d.Signature.size())) == 0) {
      device = &d;
      break;
    }
  TPxEXIFMakerNoteDeviceInfo none;
  const TPxEXIFMakerNoteDeviceInfo& d = device ? *device : none;
  if (d.OffsetMode != 0) return;
  // Where the directory is, and its byte order, as ReadFromStream finds them.
  size_t dirPos = d.Signature.size();
  uint8_t header[8] = {};
  if (d.HeaderKind == 1) {
    if (dirPos + 8 > size) return;
    std::memcpy(header, Note.data() + dirPos, 8);
    dirPos += 8;
  } else if (d.HeaderKind == 2) {
    if (dirPos + 4 > size) return;
    dirPos = Get32(Note.data() + dirPos, true);
  }
  bool little = LittleEndian;
  switch (d.ByteOrder) {
    case 1:
      little = header[0] == 'I' && header[1] == 'I';
      break;
    case 2:
      little = true;
      break;
    case 3:
      little = false;
      break;
    default:
      break;
  }
  if (dirPos + 2 > size) return;
  const uint32_t count = Get16(Note.data() + dirPos, little);
  if (count > kMaxEntries || dirPos + 2 + count * 12ull > size) return;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* e = Note.data() + dirPos + 2 + i * 12;
    const uint64_t length = static_cast<uint64_t>(Get32(e + 4, little)) * ElementSize(Get16(e + 2, little));
    if (length <= 4) continue;
    const int64_t offset = Get32(e + 8, little);
    const int64_t at = offset - From, moved = offset + (To - From);
    if (at < 0 || static_cast<uint64_t>(at) + length > size || moved < 0 || moved > 0xFFFFFFFFll) continue;
    Put32(e + 8, static_cast<uint32_t>(moved), little);
  }
}

int TPxTagsHandler::WriteToStream(TStream& Stream) {
  const int64_t start = Stream.Position();
  const bool little = WritesLittleEndian(FDevice);
  std::vector<uint8_t> out(FDevice.Signature.begin(), FDevice.Signature.end());
  if (FDevice.HeaderKind == 1) {
    uint8_t header[8];
    std::memcpy(header, FDevice.Header, 8);
    bool headerLittle = !(header[0] == 'M' && header[1] == 'M');
    Put32(header + 4, 8, headerLittle);  // the directory right after the header
    out.insert(out.end(), header, header + 8);
  } else if (FDevice.HeaderKind == 2) {
    // The offset of the directory from the note's start, as the reader expects it.
    uint8_t offset[4];
    Put32(offset, static_cast<uint32_t>(out.size() + 4), true);
    out.insert(out.end(), offset, offset + 4);
  }
  const uint32_t count = FEntries.size() <= kMaxEntries ? static_cast<uint32_t>(FEntries.size()) : 0;
  const size_t dirAt = out.size();
  out.resize(dirAt + 2 + count * 12 + 4, 0);  // entries and the zero next-directory link
  Put16(out.data() + dirAt, static_cast<uint16_t>(count), little);
  const int64_t headerPos = HeaderPosition(FDevice);
  for (uint32_t i = 0; i < count; ++i) {
    const TPxMakerNoteEntry& e = FEntries[i];
    uint64_t length = static_cast<uint64_t>(e.Count) * ElementSize(e.Type);
    uint8_t value[4];
    Put32(value, e.Value, true);
    if (length > 4) {
      std::vector<uint8_t> data = EntryData(static_cast<int>(i));
      if (out.size() & 1) out.push_back(0);
      size_t where = out.size();
      if (!little) SwapElements(data.data(), data.size(), SwapUnit(e.Type));
      out.insert(out.end(), data.begin(), data.end());
      int64_t offset =
          FDevice.OffsetMode == 0 ? start + static_cast<int64_t>(where) : static_cast<int64_t>(where) - headerPos;
      Put32(value, static_cast<uint32_t>(offset), little);
    } else if (!little) {
      SwapElements(value, static_cast<size_t>(length), SwapUnit(e.Type));
    }
    uint8_t* slot = out.data() + dirAt + 2 + i * 12;
    Put16(slot, e.Tag, little);
    Put16(slot + 2, e.Type, little);
    Put32(slot + 4, e.Count, little);
    std::memcpy(slot + 8, value, 4);
  }
  if (static_cast<int64_t>(out.size()) >= kMaxWrittenNote) {
    Stream.SetPosition(start);
    return 0;
  }
  Stream.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
  return static_cast<int>(out.size());
}

}  // namespace vindral

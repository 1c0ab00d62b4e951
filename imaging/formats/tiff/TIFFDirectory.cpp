/*
 * Loads one TIFF image file directory and hands out its tag values as integers, real numbers,
 * arrays and texts. Load comes first: it keeps the stream, the base position and the byte order
 * that the getters rely on. Values of up to 4 bytes sit in the entry itself and longer ones at an
 * offset, a difference that TagData hides from most readers. Longer values are fetched only when
 * asked for, so the stream must outlive its use here, and the const getters can move its position.
 * Stream access goes through the range check in ReadAt, and a failed read ends in the caller's
 * default or an empty result.
 */
#include "imaging/formats/tiff/TIFFDirectory.h"

#include <cstring>

#include "foundation/text/Utf8Text.h"

namespace vindral {

namespace {
// Longest text in bytes, 1048575, that the string readers accept; a damaged count above it gives
// an empty text instead of a huge allocation.
constexpr uint32_t kMaxStringCount = 0xFFFFF;
}  // namespace

// Bytes per item of a field type. An unknown type gives 0, which the numeric getters take as
// having no value.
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

// The product is taken in 64 bits: 0x20000001 rationals of 8 bytes would wrap to 8 in 32 bits and
// pass the size checks.
uint64_t TIFFDirectory::DataSize(const TIFFEntry& E) {
  return uint64_t(E.Count) * uint64_t(TIFFTypeSize(E.Type));
}

// The size is asked for once and cached, with -1 meaning not yet known; Load resets it for the new
// stream.
int64_t TIFFDirectory::StreamSize() const {
  if (FStreamSize < 0) FStreamSize = Stream ? Stream->Size() : 0;
  return FStreamSize;
}

// Reads exactly Count bytes at a position relative to Base, or returns false.
bool TIFFDirectory::ReadAt(int64_t At, void* Buffer, int64_t Count) const {
  if (!Stream || At < 0 || Count < 0) return false;
  int64_t APos = Base + At;
  // Comparing Count with the bytes left, not APos + Count with the size, keeps the sum from
  // overflowing.
  if (APos < 0 || APos > StreamSize() || Count > StreamSize() - APos) return false;
  if (Count == 0) return true;
  Stream->Seek(APos, soBeginning);
  return Stream->Read(Buffer, Count) == Count;
}

// Replaces the previous directory. A false return leaves no entries and a next offset of 0; an
// empty directory counts as a failure.
bool TIFFDirectory::Load(TStream& Source, int64_t FileBase, uint32_t DirOffset, bool IsLittleEndian,
                         uint32_t* NextOffset) {
  Stream = &Source;
  Base = FileBase;
  // Set before the first Swap16, since the fields below are converted by the file's byte order.
  LittleEndian = IsLittleEndian;
  Offset = DirOffset;
  FStreamSize = -1;
  Entries.clear();
  if (NextOffset) *NextOffset = 0;
  uint16_t ACount = 0;
  if (!ReadAt(DirOffset, &ACount, 2)) return false;
  ACount = Swap16(ACount);
  if (ACount == 0) return false;
  std::vector<uint8_t> ARaw(size_t(ACount) * 12);
  // The 12-byte records are read as one block, so a truncated directory is rejected whole.
  if (!ReadAt(int64_t(DirOffset) + 2, ARaw.data(), static_cast<int64_t>(ARaw.size()))) return false;
  Entries.resize(ACount);
  for (size_t AI = 0; AI < ACount; ++AI) {
    const uint8_t* AP = ARaw.data() + AI * 12;
    TIFFEntry& AE = Entries[AI];
    std::memcpy(&AE.Tag, AP, 2);
    std::memcpy(&AE.Type, AP + 2, 2);
    std::memcpy(&AE.Count, AP + 4, 4);
    std::memcpy(&AE.Value, AP + 8, 4);
    AE.Tag = Swap16(AE.Tag);
    AE.Type = Swap16(AE.Type);
    AE.Count = Swap32(AE.Count);
    // Value is swapped as one 32-bit number, which suits an offset; for inline data TagData undoes
    // the swap to get the file's bytes back.
    AE.Value = Swap32(AE.Value);
  }
  if (NextOffset) {
    uint32_t ANext = 0;
    // An unreadable link is not an error: the entries stay valid and the chain ends with 0.
    if (ReadAt(int64_t(DirOffset) + 2 + int64_t(ARaw.size()), &ANext, 4)) *NextOffset = Swap32(ANext);
  }
  return true;
}

// Linear search that does not depend on sorted tags; of duplicates the first one wins.
int TIFFDirectory::FindTag(uint16_t Tag) const {
  for (size_t AI = 0; AI < Entries.size(); ++AI)
    if (Entries[AI].Tag == Tag) return static_cast<int>(AI);
  return -1;
}

// The pointer goes into Entries, so it is valid only until the next Load.
const TIFFEntry* TIFFDirectory::Entry(uint16_t Tag) const {
  int AI = FindTag(Tag);
  return AI < 0 ? nullptr : &Entries[static_cast<size_t>(AI)];
}

// Gives the value's bytes in file order, whether inline or at the offset. An unknown type has size
// 0 and succeeds with an empty Out, so callers check the type size themselves.
bool TIFFDirectory::TagData(const TIFFEntry& E, std::string& Out) const {
  uint64_t ASize = DataSize(E);
  Out.clear();
  if (ASize <= 4) {
    uint32_t AV = E.Value;
    uint8_t AB[4];
    // Big-endian example: a SHORT 5 is stored as 00 05 00 00 and held as 0x00050000; taking the
    // high byte first restores 00 05 for DecodeInteger.
    if (LittleEndian) {
      AB[0] = uint8_t(AV), AB[1] = uint8_t(AV >> 8), AB[2] = uint8_t(AV >> 16), AB[3] = uint8_t(AV >> 24);
    } else {
      AB[0] = uint8_t(AV >> 24), AB[1] = uint8_t(AV >> 16), AB[2] = uint8_t(AV >> 8), AB[3] = uint8_t(AV);
    }
    Out.assign(reinterpret_cast<const char*>(AB), static_cast<size_t>(ASize));
    return true;
  }
  // Checked before the resize, so that a damaged count cannot ask for gigabytes.
  if (ASize > static_cast<uint64_t>(StreamSize())) return false;
  Out.resize(static_cast<size_t>(ASize));
  if (!ReadAt(E.Value, Out.data(), static_cast<int64_t>(ASize))) {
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
      uint16_t AV = Little ? uint16_t(P[0] | (P[1] << 8)) : uint16_t((P[0] << 8) | P[1]);
      // Signed types are sign-extended: 0xFFFE gives -2 as SSHORT but 65534 as SHORT.
      Out = Type == ttSSHORT ? int64_t(static_cast<int16_t>(AV)) : int64_t(AV);
      return true;
    }
    case ttLONG:
    case ttSLONG:
    case ttIFD: {
      // The top byte is widened to unsigned before the shift, as shifting it by 24 in an int could
      // reach the sign bit.
      uint32_t AV = Little ? uint32_t(P[0] | (P[1] << 8) | (P[2] << 16) | (uint32_t(P[3]) << 24))
                           : uint32_t((uint32_t(P[0]) << 24) | (P[1] << 16) | (P[2] << 8) | P[3]);
      Out = Type == ttSLONG ? int64_t(static_cast<int32_t>(AV)) : int64_t(AV);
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

// Reads just the one item: three SHORTs take 6 bytes, so item 2 comes from Value + 4. Types
// without an integer reading, such as ASCII or RATIONAL, give Default.
int64_t TIFFDirectory::GetIntegerItem(uint16_t Tag, uint32_t Index, int64_t Default) const {
  const TIFFEntry* AE = Entry(Tag);
  if (!AE || Index >= AE->Count) return Default;
  int ASize = TIFFTypeSize(AE->Type);
  uint8_t AB[4];
  if (DataSize(*AE) <= 4) {
    std::string AData;
    TagData(*AE, AData);
    if (ASize == 0 || ASize > 4) return Default;
    std::memcpy(AB, AData.data() + size_t(Index) * size_t(ASize), static_cast<size_t>(ASize));
  } else {
    if (ASize == 0 || ASize > 4) return Default;
    if (!ReadAt(int64_t(AE->Value) + int64_t(Index) * ASize, AB, ASize)) return Default;
  }
  int64_t AV = 0;
  return DecodeInteger(AB, AE->Type, LittleEndian, AV) ? AV : Default;
}

double TIFFDirectory::GetRational(uint16_t Tag, double Default) const {
  return GetRationalItem(Tag, 0, Default);
}

double TIFFDirectory::GetRationalItem(uint16_t Tag, uint32_t Index, double Default) const {
  const TIFFEntry* AE = Entry(Tag);
  if (!AE || Index >= AE->Count) return Default;
  if (AE->Type == ttRATIONAL || AE->Type == ttSRATIONAL) {
    uint8_t AB[8];
    // A rational takes 8 bytes and so is never inline; Value is always an offset here.
    if (!ReadAt(int64_t(AE->Value) + int64_t(Index) * 8, AB, 8)) return Default;
    int64_t Num = 0, Den = 0;
    uint16_t AT = AE->Type == ttRATIONAL ? ttLONG : ttSLONG;
    DecodeInteger(AB, AT, LittleEndian, Num);
    DecodeInteger(AB + 4, AT, LittleEndian, Den);
    // A zero denominator counts as 1, so 72/0 reads as 72 and no division by zero occurs.
    if (Den == 0) Den = 1;
    return double(Num) / double(Den);
  }
  if (AE->Type == ttFLOAT || AE->Type == ttDOUBLE) {
    std::string AData;
    if (!TagData(*AE, AData)) return Default;
    size_t ASize = size_t(TIFFTypeSize(AE->Type));
    std::string AV = AData.substr(size_t(Index) * ASize, ASize);
    // Big-endian bytes are reversed to little-endian order before being copied into the float or
    // double.
    if (!LittleEndian) AV.assign(AV.rbegin(), AV.rend());
    if (ASize == 4) {
      float AF;
      std::memcpy(&AF, AV.data(), 4);
      return AF;
    }
    double AD;
    std::memcpy(&AD, AV.data(), 8);
    return AD;
  }
  // INT64_MIN can mark a missing value because the integer types decoded here have at most 32
  // bits.
  int64_t AV = GetIntegerItem(Tag, Index, INT64_MIN);
  return AV == INT64_MIN ? Default : double(AV);
}

// Returns all items or an empty vector. Negative items wrap to unsigned: an SSHORT of -1 becomes
// 0xFFFFFFFF.
std::vector<uint32_t> TIFFDirectory::ReadIntegerArray(uint16_t Tag) const {
  std::vector<uint32_t> AOut;
  const TIFFEntry* AE = Entry(Tag);
  if (!AE || AE->Count == 0) return AOut;
  int ASize = TIFFTypeSize(AE->Type);
  if (ASize == 0 || ASize > 4 || AE->Type == ttASCII || AE->Type == ttUNDEFINED) return AOut;
  if (AE->Count > static_cast<uint64_t>(StreamSize()) && DataSize(*AE) > 4) return AOut;
  std::string AData;
  if (!TagData(*AE, AData)) return AOut;
  AOut.resize(AE->Count);
  const uint8_t* AP = reinterpret_cast<const uint8_t*>(AData.data());
  for (uint32_t AI = 0; AI < AE->Count; ++AI) {
    int64_t AV = 0;
    DecodeInteger(AP + size_t(AI) * size_t(ASize), AE->Type, LittleEndian, AV);
    AOut[AI] = static_cast<uint32_t>(AV);
  }
  return AOut;
}

std::string TIFFDirectory::ReadRaw(uint16_t Tag) const {
  std::string AOut;
  const TIFFEntry* AE = Entry(Tag);
  if (AE) TagData(*AE, AOut);
  return AOut;
}

std::string TIFFDirectory::ReadString(uint16_t Tag, bool StopAtNul) const {
  const TIFFEntry* AE = Entry(Tag);
  if (!AE || AE->Count > kMaxStringCount) return {};
  std::string AOut;
  if (AE->Count <= 4) {
    AOut = ReadInlineString(Tag);
  } else {
    TIFFEntry ABytes = *AE;
    ABytes.Type = ttBYTE;  // a text is its count of bytes, whatever the type says
    if (!TagData(ABytes, AOut)) return {};
  }
  // Without StopAtNul the text keeps its terminator and whatever follows it.
  if (StopAtNul) {
    size_t Nul = AOut.find('\0');
    if (Nul != std::string::npos) AOut.resize(Nul);
  }
  return AOut;
}

std::string TIFFDirectory::ReadInlineString(uint16_t Tag) const {
  const TIFFEntry* AE = Entry(Tag);
  if (!AE || AE->Count == 0) return {};
  if (AE->Count > 4) {
    // Malformed for a tag read this way: take the text from the offset.
    TIFFEntry ABytes = *AE;
    ABytes.Type = ttBYTE;
    std::string AOut;
    if (AE->Count > kMaxStringCount || !TagData(ABytes, AOut)) return {};
    return AOut;
  }
  TIFFEntry ABytes = *AE;
  ABytes.Type = ttBYTE;
  std::string AOut;
  TagData(ABytes, AOut);
  return AOut;
}

std::string TIFFDirectory::ReadWideString(uint16_t Tag) const {
  const TIFFEntry* AE = Entry(Tag);
  if (!AE || AE->Count == 0) return {};
  std::string AOut;
  if (AE->Count <= 4) {
    std::string ARaw;
    TIFFEntry ABytes = *AE;
    ABytes.Type = ttBYTE;
    // The count is raised to 4 so that ARaw[0] and ARaw[1] exist even for a count of 1.
    ABytes.Count = 4;
    TagData(ABytes, ARaw);
    // Little-endian like the longer texts, whatever the file's byte order.
    uint16_t AC = uint16_t(uint8_t(ARaw[0]) | (uint8_t(ARaw[1]) << 8));
    if (AC) AppendUtf8(AOut, AC);
    return AOut;
  }
  if (AE->Count > kMaxStringCount) return {};
  // The last two bytes are left out as the terminator: a count of 10 gives 4 characters. Counts
  // here are at least 5, so the subtraction cannot wrap.
  uint32_t Chars = (AE->Count - 2) / 2;
  std::string ARaw;
  ARaw.resize(size_t(Chars) * 2);
  if (!ReadAt(AE->Value, ARaw.data(), static_cast<int64_t>(ARaw.size()))) return {};
  // XP texts are stored little-endian whatever the file's byte order.
  for (uint32_t AI = 0; AI < Chars; ++AI) {
    uint32_t AC = uint8_t(ARaw[2 * AI]) | (uint8_t(ARaw[2 * AI + 1]) << 8);
    if (AC == 0) break;
    // A surrogate pair makes one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A
    // high surrogate without its partner is passed on by itself.
    if (AC >= 0xD800 && AC < 0xDC00 && AI + 1 < Chars) {
      uint32_t Lo = uint8_t(ARaw[2 * AI + 2]) | (uint8_t(ARaw[2 * AI + 3]) << 8);
      if (Lo >= 0xDC00 && Lo < 0xE000) {
        AC = 0x10000 + ((AC - 0xD800) << 10) + (Lo - 0xDC00);
        ++AI;
      }
    }
    AppendUtf8(AOut, AC);
  }
  return AOut;
}

}  // namespace vindral

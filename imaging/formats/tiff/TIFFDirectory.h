#pragma once
// TIFFDirectory: one loaded image file directory (IFD) of a TIFF structure
// with typed access to its tags. Every read through it is checked against the
// stream: an offset, a count or count x size that reaches past the end makes
// the tag count as absent (or yields the default).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Streams.h"

namespace vindral {

// Field types and their sizes.
enum TTIFFFieldType : uint16_t {
  ttBYTE = 1,
  ttASCII = 2,
  ttSHORT = 3,
  ttLONG = 4,
  ttRATIONAL = 5,
  ttSBYTE = 6,
  ttUNDEFINED = 7,
  ttSSHORT = 8,
  ttSLONG = 9,
  ttSRATIONAL = 10,
  ttFLOAT = 11,
  ttDOUBLE = 12,
  ttIFD = 13,
};
// Bytes of one value of the type; 0 for unknown types.
int TIFFTypeSize(uint16_t Type);

// An entry as stored, with the count and the value-or-offset word in host
// order. For a big-endian file the value word is swapped as one 32-bit
// number, so a SHORT held in its first two bytes sits in the upper 16 bits.
struct TIFFEntry {
  uint16_t Tag = 0;
  uint16_t Type = 0;
  uint32_t Count = 0;
  uint32_t Value = 0;
};

class TIFFDirectory {
 public:
  bool LittleEndian = true;
  TStream* Stream = nullptr;
  int64_t Base = 0;    // every offset of the file counts from here
  int64_t Offset = 0;  // where this directory lies (from Base)
  std::vector<TIFFEntry> Entries;

  int EntryCount() const { return static_cast<int>(Entries.size()); }

  // Loads the directory at Base + DirOffset: the 16-bit count and count x 12
  // bytes of entries. False (and no entries) when it does not fit the stream
  // or has no entries. NextOffset receives the link to the next directory
  // (0 when the stream ends after the entries).
  bool Load(TStream& Source, int64_t FileBase, uint32_t DirOffset, bool IsLittleEndian, uint32_t* NextOffset = nullptr);

  // Index of the first entry with that tag, or -1.
  int FindTag(uint16_t Tag) const;
  bool HasTag(uint16_t Tag) const { return FindTag(Tag) >= 0; }
  const TIFFEntry* Entry(uint16_t Tag) const;

  // The first value of an integer tag (BYTE, SHORT, LONG and the signed forms;
  // inline or at the offset); Default when absent.
  int64_t GetInteger(uint16_t Tag, int64_t Default) const;
  // Value Index of an integer tag; Default when absent or Index >= count.
  int64_t GetIntegerItem(uint16_t Tag, uint32_t Index, int64_t Default) const;
  // Numerator / denominator (a denominator of 0 counts as 1); an integer tag
  // gives its value.
  double GetRational(uint16_t Tag, double Default) const;
  double GetRationalItem(uint16_t Tag, uint32_t Index, double Default) const;
  // All values of an integer tag; empty when absent or when its data does
  // not fit the stream.
  std::vector<uint32_t> ReadIntegerArray(uint16_t Tag) const;
  // count x type size bytes (inline up to 4); empty when they do not fit.
  std::string ReadRaw(uint16_t Tag) const;
  // Text of an ASCII (or any byte) tag, cut before the first NUL when
  // StopAtNul; counts above 0xFFFFF give nothing.
  std::string ReadString(uint16_t Tag, bool StopAtNul) const;
  // Up to 4 characters from the value field in the file's byte order.
  std::string ReadInlineString(uint16_t Tag) const;
  // UTF-16 text (as UTF-8): count above 4 from the offset, (count - 2) / 2
  // characters; 4 or less the single character of the first two bytes.
  std::string ReadWideString(uint16_t Tag) const;

  // count x size of the tag's data, 0 for unknown types (no overflow).
  static uint64_t DataSize(const TIFFEntry& E);
  // Reads Count bytes at Base + Offset when they are all inside the stream.
  bool ReadAt(int64_t At, void* Buffer, int64_t Count) const;
  int64_t StreamSize() const;

 private:
  // The raw bytes of a tag's data, inline or from the offset.
  bool TagData(const TIFFEntry& E, std::string& Out) const;
  uint16_t Swap16(uint16_t V) const { return LittleEndian ? V : static_cast<uint16_t>((V >> 8) | (V << 8)); }
  uint32_t Swap32(uint32_t V) const { return LittleEndian ? V : __builtin_bswap32(V); }
  mutable int64_t FStreamSize = -1;
};

}  // namespace vindral

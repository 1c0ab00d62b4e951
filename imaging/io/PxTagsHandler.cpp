/*
 * Rebuilds a camera maker's note as a little-endian directory with its values behind it, answers
 * lookups from that, and lays it out again for writing. ReadFromStream picks a row of the device
 * table by signature, finds the directory and its byte order from that row, fills FDirectory and
 * lets LoadEntries derive FEntries from it. The offsets in FEntries index FDirectory, so the two
 * must change together. EntryData fetches the value bytes for GetInteger, GetString and
 * WriteToStream. MoveNote is static: it patches a note still in its maker's layout and repeats the
 * layout search for that.
 */
#include "imaging/io/PxTagsHandler.h"

#include <algorithm>
#include <cstring>

namespace vindral {
namespace {

// ReadFromStream and MoveNote give up on a directory with more entries than this, so the rebuilt
// table takes at most 2 + 256 * 12 = 3074 bytes before its values.
constexpr int kMaxEntries = 256;
// The first length WriteToStream refuses: 65000 bytes still go out. Signature, header, padding and
// values all count.
constexpr int64_t kMaxWrittenNote = 65001;

// Bytes of one element. Types outside 1..12 count as bytes.
int ElementSize(uint16_t Type) {
  static const int ASizes[13] = {1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return Type <= 12 ? ASizes[Type] : 1;
}
// How the bytes of one element are swapped: rationals are two 4-byte words.
int SwapUnit(uint16_t Type) {
  int ASize = ElementSize(Type);
  // Reversing all 8 bytes of a rational would also exchange numerator and denominator. A double
  // (type 12) is one 8-byte unit.
  return (Type == 5 || Type == 10) ? 4 : ASize;
}

// The bytes are combined one at a time, so P needs no alignment and the machine's own byte order
// does not matter.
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
  for (int AI = 0; AI < 4; ++AI) P[Little ? AI : 3 - AI] = uint8_t(V >> (8 * AI));
}
// Reverses each Unit-sized element of the bytes (between byte orders).
void SwapElements(uint8_t* P, size_t Size, int Unit) {
  if (Unit <= 1) return;
  // An incomplete element at the end stays as it is: with Unit 2 and Size 5, two pairs are swapped
  // and the last byte is left.
  for (size_t AI = 0; AI + static_cast<size_t>(Unit) <= Size; AI += static_cast<size_t>(Unit))
    std::reverse(P + AI, P + AI + Unit);
}

// The length is passed because signatures contain zero bytes: built from the pointer alone, the
// 6-byte "QVC" signature would shrink to 3.
TPxEXIFMakerNoteDeviceInfo Device(const char* Signature, size_t Length, int Mode, int Kind, int Order) {
  TPxEXIFMakerNoteDeviceInfo AD;
  AD.Signature.assign(Signature, Length);
  AD.OffsetMode = Mode;
  AD.HeaderKind = Kind;
  AD.ByteOrder = Order;
  return AD;
}

// Where a device's offsets count from, relative to the note's start.
int64_t HeaderPosition(const TPxEXIFMakerNoteDeviceInfo& D) {
  // 10 for the Nikon row with its own header, whose signature is 10 bytes long. With header kind 2
  // the offsets count from the note's first byte, hence 0.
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

// Built on first use and kept for the life of the program, so pointers to its rows stay valid. The
// searches take the first row that matches; the two Nikon rows part at the byte after "Nikon\0" (2
// or 1) and lead to different layouts.
const std::vector<TPxEXIFMakerNoteDeviceInfo>& TPxTagsHandler::Devices() {
  static const std::vector<TPxEXIFMakerNoteDeviceInfo> ADevices = {
      Device("SONY CAM \0\0\0", 12, 0, 0, 0),     Device("SONY DSC \0\0\0", 12, 0, 0, 0),
      Device("Nikon\0\x02\x10\0\0", 10, 1, 1, 1), Device("QVC\0\0\0", 6, 0, 0, 3),
      Device("EPSON\0\x01\0", 8, 0, 0, 0),        Device("Nikon\0\x01\0", 8, 0, 0, 0),
      Device("Panasonic\0\0\0", 12, 0, 0, 0),     Device("FUJIFILM", 8, 1, 2, 2),
  };
  return ADevices;
}

void TPxTagsHandler::Clear() {
  FRaw.clear();
  FDevice = TPxEXIFMakerNoteDeviceInfo();
  FDirectory.clear();
  FEntries.clear();
}

void TPxTagsHandler::Assign(const TPxTagsHandler* Source) {
  // A null Source leaves the present content in place; it does not clear it.
  if (!Source || Source == this) return;
  FRaw = Source->FRaw;
  FDevice = Source->FDevice;
  FDirectory = Source->FDirectory;
  FEntries = Source->FEntries;
}

void TPxTagsHandler::ReadFromStream(TStream& Stream, int64_t Size, bool LittleEndian) {
  Clear();
  // The position doubles as the note's offset from the TIFF header, so position 0 of the stream
  // has to be that header.
  const int64_t NotePos = Stream.Position();
  // The size comes from the file: never more than the stream holds.
  if (Size <= 1 || Size > Stream.Size() - NotePos || Size > 0x7FFFFFFF) return;
  FRaw.resize(static_cast<size_t>(Size));
  if (Stream.Read(FRaw.data(), Size) != Size) {
    Clear();
    return;
  }
  const size_t ASize = FRaw.size();

  for (const auto& AD : Devices()) {
    // A note shorter than a signature is compared over its own length. It may match that row, but
    // the size checks below then clear it, because the directory would start past its end.
    size_t AN = std::min(ASize, AD.Signature.size());
    if (std::memcmp(FRaw.data(), AD.Signature.data(), AN) == 0) {
      FDevice = AD;
      break;
    }
  }
  // Without a matching row the signature is empty and DirPos is 0: the note is read as a bare
  // directory in the byte order of the EXIF block.
  size_t DirPos = FDevice.Signature.size();
  if (FDevice.HeaderKind == 1) {
    if (DirPos + 8 > ASize) return Clear();
    // Kept for the byte order test below and for WriteToStream, which puts the header back. The
    // directory is taken to start right behind these 8 bytes.
    std::memcpy(FDevice.Header, FRaw.data() + DirPos, 8);
    DirPos += 8;
  } else if (FDevice.HeaderKind == 2) {
    if (DirPos + 4 > ASize) return Clear();
    // This position comes from the file and may point anywhere, so the check against ASize has to
    // come before a byte is read there.
    DirPos = Get32(FRaw.data() + DirPos, true);
  }
  bool ALittle = LittleEndian;
  switch (FDevice.ByteOrder) {
    case 1:
      ALittle = FDevice.Header[0] == 'I' && FDevice.Header[1] == 'I';
      break;
    case 2:
      ALittle = true;
      break;
    case 3:
      ALittle = false;
      break;
    default:
      break;
  }
  if (DirPos + 2 > ASize) return Clear();
  const uint32_t ACount = Get16(FRaw.data() + DirPos, ALittle);
  // Covers the whole entry table, so the loop below can read its entries without further checks.
  if (ACount > kMaxEntries || DirPos + 2 + ACount * 12ull > ASize) return Clear();

  // The rebuilt directory: count, entries, then the values that do not fit in place.
  FDirectory.assign(2 + ACount * 12, 0);
  Put16(FDirectory.data(), static_cast<uint16_t>(ACount), true);
  const int64_t HeaderPos = HeaderPosition(FDevice);
  for (uint32_t AI = 0; AI < ACount; ++AI) {
    const uint8_t* AE = FRaw.data() + DirPos + 2 + AI * 12;
    uint16_t ATag = Get16(AE, ALittle), AType = Get16(AE + 2, ALittle);
    uint32_t AN = Get32(AE + 4, ALittle);
    // Multiplied in 64 bits: 0x20000000 rationals of 8 bytes would wrap to 0 in 32 bits and pass
    // for an inline value.
    uint64_t ALength = static_cast<uint64_t>(AN) * ElementSize(AType);
    uint8_t AValue[4];
    std::memcpy(AValue, AE + 8, 4);
    if (ALength > 4) {
      uint32_t AOffset = Get32(AE + 8, ALittle);
      // AAt is the value's index in FRaw. With mode 0, offset 1500 in a note at 1000 gives 500;
      // with mode 1 and a header at 10, offset 200 gives 210.
      int64_t AAt = FDevice.OffsetMode == 0 ? static_cast<int64_t>(AOffset) - NotePos : AOffset + HeaderPos;
      if (AAt >= 0 && static_cast<uint64_t>(AAt) + ALength <= ASize) {
        // Values start at even offsets, as TIFF asks; the pad byte belongs to no entry.
        if (FDirectory.size() & 1) FDirectory.push_back(0);
        size_t Where = FDirectory.size();
        FDirectory.insert(FDirectory.end(), FRaw.begin() + AAt, FRaw.begin() + AAt + static_cast<ptrdiff_t>(ALength));
        if (!ALittle) SwapElements(FDirectory.data() + Where, ALength, SwapUnit(AType));
        // From here on the offset counts from the start of FDirectory: with a single entry the
        // first value lies at 2 + 12 = 14.
        Put32(AValue, static_cast<uint32_t>(Where), true);
      } else {
        // A value outside the note cannot travel with it.
        AN = 0;
        // The entry itself stays, with count 0: IndexOf still finds the tag, while EntryData
        // returns nothing and GetInteger the default.
        std::memset(AValue, 0, 4);
      }
    } else if (!ALittle) {
      // A short value sits at the front of the 4-byte field, so just its own bytes are swapped:
      // the big-endian short 5, stored as 00 05 00 00, becomes 05 00 00 00.
      SwapElements(AValue, static_cast<size_t>(ALength), SwapUnit(AType));
    }
    // Taken after the insert above, which may reallocate FDirectory and would leave an earlier
    // pointer dangling.
    uint8_t* AOut = FDirectory.data() + 2 + AI * 12;
    Put16(AOut, ATag, true);
    Put16(AOut + 2, AType, true);
    Put32(AOut + 4, AN, true);
    std::memcpy(AOut + 8, AValue, 4);
  }
  LoadEntries();
}

void TPxTagsHandler::LoadEntries() {
  FEntries.clear();
  if (FDirectory.size() < 2) return;
  uint32_t ACount = Get16(FDirectory.data(), true);
  // Entries that do not fit completely into FDirectory are left out, whatever the count says.
  for (uint32_t AI = 0; AI < ACount && 2 + (AI + 1) * 12ull <= FDirectory.size(); ++AI) {
    const uint8_t* AE = FDirectory.data() + 2 + AI * 12;
    FEntries.push_back({Get16(AE, true), Get16(AE + 2, true), Get32(AE + 4, true), Get32(AE + 8, true)});
  }
}

// Where a tag occurs twice, the first entry wins. GetString hands the -1 straight to EntryData,
// which answers it with no bytes.
int TPxTagsHandler::IndexOf(uint16_t Tag) const {
  for (size_t AI = 0; AI < FEntries.size(); ++AI)
    if (FEntries[AI].Tag == Tag) return static_cast<int>(AI);
  return -1;
}

std::vector<uint8_t> TPxTagsHandler::EntryData(int Index) const {
  if (Index < 0 || Index >= EntryCount()) return {};
  const TPxMakerNoteEntry& AE = FEntries[static_cast<size_t>(Index)];
  uint64_t ALength = static_cast<uint64_t>(AE.Count) * ElementSize(AE.Type);
  if (ALength <= 4) {
    // Value was read as a little-endian number, so writing it back that way restores the bytes in
    // their stored order; the resize then drops the unused ones.
    std::vector<uint8_t> AV(4);
    Put32(AV.data(), AE.Value, true);
    AV.resize(static_cast<size_t>(ALength));
    return AV;
  }
  if (AE.Value + ALength > FDirectory.size()) return {};
  return std::vector<uint8_t>(FDirectory.begin() + AE.Value,
                              FDirectory.begin() + AE.Value + static_cast<ptrdiff_t>(ALength));
}

int64_t TPxTagsHandler::GetInteger(uint16_t Tag, uint32_t Index, int64_t Default) const {
  int AI = IndexOf(Tag);
  if (AI < 0) return Default;
  const TPxMakerNoteEntry& AE = FEntries[static_cast<size_t>(AI)];
  if (Index >= AE.Count) return Default;
  std::vector<uint8_t> AData = EntryData(AI);
  size_t AUnit = static_cast<size_t>(ElementSize(AE.Type));
  // EntryData returns nothing for a value that reaches past FDirectory, so the count alone does
  // not prove that the element is there.
  if ((Index + 1) * AUnit > AData.size()) return Default;
  const uint8_t* AP = AData.data() + Index * AUnit;
  switch (AE.Type) {
    case 1:
    case 2:
    case 7:
      return AP[0];
    case 6:
      return static_cast<int8_t>(AP[0]);
    case 3:
      return Get16(AP, true);
    case 8:
      return static_cast<int16_t>(Get16(AP, true));
    case 4:
      return Get32(AP, true);
    case 9:
      return static_cast<int32_t>(Get32(AP, true));
    case 5: {
      uint32_t AD = Get32(AP + 4, true);
      // The quotient drops its fraction: 7/2 gives 3. A zero denominator gives Default.
      return AD ? Get32(AP, true) / AD : Default;
    }
    case 10: {
      int32_t AD = static_cast<int32_t>(Get32(AP + 4, true));
      return AD ? static_cast<int32_t>(Get32(AP, true)) / AD : Default;
    }
    // Floating-point entries (types 11 and 12) end here too and are not converted.
    default:
      return Default;
  }
}

std::string TPxTagsHandler::GetString(uint16_t Tag) const {
  std::vector<uint8_t> AData = EntryData(IndexOf(Tag));
  std::string AS(AData.begin(), AData.end());
  while (!AS.empty() && AS.back() == '\0') AS.pop_back();
  return AS;
}

void TPxTagsHandler::MoveNote(std::vector<uint8_t>& Note, int64_t From, int64_t To, bool LittleEndian) {
  const size_t ASize = Note.size();
  if (From == To || ASize <= 1) return;
  const TPxEXIFMakerNoteDeviceInfo* ADevice = nullptr;
  for (const auto& AD : Devices())
    if (std::memcmp(Note.data(), AD.Signature.data(), std::min(ASize, AD.Signature.size())) == 0) {
      ADevice = &AD;
      break;
    }
  TPxEXIFMakerNoteDeviceInfo None;
  // A note that matches no row gets the default layout, offset mode 0 with no signature, so the
  // offsets of a bare directory are moved as well.
  const TPxEXIFMakerNoteDeviceInfo& AD = ADevice ? *ADevice : None;
  // Offsets that count from the note's own header stay right wherever the note lands.
  if (AD.OffsetMode != 0) return;
  // Where the directory is, and its byte order, as ReadFromStream finds them.
  size_t DirPos = AD.Signature.size();
  uint8_t AHeader[8] = {};
  if (AD.HeaderKind == 1) {
    if (DirPos + 8 > ASize) return;
    std::memcpy(AHeader, Note.data() + DirPos, 8);
    DirPos += 8;
  } else if (AD.HeaderKind == 2) {
    if (DirPos + 4 > ASize) return;
    DirPos = Get32(Note.data() + DirPos, true);
  }
  bool ALittle = LittleEndian;
  switch (AD.ByteOrder) {
    case 1:
      ALittle = AHeader[0] == 'I' && AHeader[1] == 'I';
      break;
    case 2:
      ALittle = true;
      break;
    case 3:
      ALittle = false;
      break;
    default:
      break;
  }
  if (DirPos + 2 > ASize) return;
  const uint32_t ACount = Get16(Note.data() + DirPos, ALittle);
  if (ACount > kMaxEntries || DirPos + 2 + ACount * 12ull > ASize) return;
  for (uint32_t AI = 0; AI < ACount; ++AI) {
    uint8_t* AE = Note.data() + DirPos + 2 + AI * 12;
    const uint64_t ALength = static_cast<uint64_t>(Get32(AE + 4, ALittle)) * ElementSize(Get16(AE + 2, ALittle));
    if (ALength <= 4) continue;
    const int64_t AOffset = Get32(AE + 8, ALittle);
    // For a note moved from 1000 to 1400, offset 1200 points 200 bytes into the note and becomes
    // 1600.
    const int64_t AAt = AOffset - From, Moved = AOffset + (To - From);
    // An offset to data outside the note keeps its value, since that data does not move along; so
    // does one whose new value would not fit 32 bits.
    if (AAt < 0 || static_cast<uint64_t>(AAt) + ALength > ASize || Moved < 0 || Moved > 0xFFFFFFFFll) continue;
    Put32(AE + 8, static_cast<uint32_t>(Moved), ALittle);
  }
}

// Lays out the whole note in AOut before touching the stream, so the final size is known in time
// to refuse it. A cleared handler still gives 6 bytes: a zero count and a zero link.
int TPxTagsHandler::WriteToStream(TStream& Stream) {
  const int64_t AStart = Stream.Position();
  const bool ALittle = WritesLittleEndian(FDevice);
  std::vector<uint8_t> AOut(FDevice.Signature.begin(), FDevice.Signature.end());
  if (FDevice.HeaderKind == 1) {
    uint8_t AHeader[8];
    std::memcpy(AHeader, FDevice.Header, 8);
    bool HeaderLittle = !(AHeader[0] == 'M' && AHeader[1] == 'M');
    Put32(AHeader + 4, 8, HeaderLittle);  // the directory right after the header
    AOut.insert(AOut.end(), AHeader, AHeader + 8);
  } else if (FDevice.HeaderKind == 2) {
    // The offset of the directory from the note's start, as the reader expects it.
    uint8_t AOffset[4];
    Put32(AOffset, static_cast<uint32_t>(AOut.size() + 4), true);
    AOut.insert(AOut.end(), AOffset, AOffset + 4);
  }
  const uint32_t ACount = FEntries.size() <= kMaxEntries ? static_cast<uint32_t>(FEntries.size()) : 0;
  const size_t ADirAt = AOut.size();
  AOut.resize(ADirAt + 2 + ACount * 12 + 4, 0);  // entries and the zero next-directory link
  Put16(AOut.data() + ADirAt, static_cast<uint16_t>(ACount), ALittle);
  const int64_t HeaderPos = HeaderPosition(FDevice);
  for (uint32_t AI = 0; AI < ACount; ++AI) {
    const TPxMakerNoteEntry& AE = FEntries[AI];
    uint64_t ALength = static_cast<uint64_t>(AE.Count) * ElementSize(AE.Type);
    uint8_t AValue[4];
    // Right as it stands for an inline value in little-endian order; a longer value has these
    // bytes replaced by its offset below.
    Put32(AValue, AE.Value, true);
    if (ALength > 4) {
      std::vector<uint8_t> AData = EntryData(static_cast<int>(AI));
      if (AOut.size() & 1) AOut.push_back(0);
      size_t Where = AOut.size();
      if (!ALittle) SwapElements(AData.data(), AData.size(), SwapUnit(AE.Type));
      AOut.insert(AOut.end(), AData.begin(), AData.end());
      // Undoes the reader's mapping: a value 200 bytes into the note gets offset 1200 in mode 0
      // when the note starts at 1000, and 190 in mode 1 with a header at 10.
      int64_t AOffset =
          FDevice.OffsetMode == 0 ? AStart + static_cast<int64_t>(Where) : static_cast<int64_t>(Where) - HeaderPos;
      Put32(AValue, static_cast<uint32_t>(AOffset), ALittle);
    } else if (!ALittle) {
      SwapElements(AValue, static_cast<size_t>(ALength), SwapUnit(AE.Type));
    }
    uint8_t* Slot = AOut.data() + ADirAt + 2 + AI * 12;
    Put16(Slot, AE.Tag, ALittle);
    Put16(Slot + 2, AE.Type, ALittle);
    Put32(Slot + 4, AE.Count, ALittle);
    std::memcpy(Slot + 8, AValue, 4);
  }
  if (static_cast<int64_t>(AOut.size()) >= kMaxWrittenNote) {
    Stream.SetPosition(AStart);
    return 0;
  }
  Stream.WriteBuffer(AOut.data(), static_cast<int64_t>(AOut.size()));
  return static_cast<int>(AOut.size());
}

}  // namespace vindral

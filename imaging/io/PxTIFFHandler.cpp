/*
 * Loads a TIFF into memory as one tag list per page, lets callers look up, set, delete and copy
 * tags, and writes the pages back as a newly laid-out file. Reading follows the chain of
 * directories from the header and pulls sub-directories and image data out of the file into the
 * tags that pointed at them. Writing does the reverse: it appends directories and data to one byte
 * block and fills in fresh offsets. Tag values stay in the byte order of the file in between, so
 * the reader, the editing methods and the writer must all work with the same FBigEndian. Edits
 * touch only memory until WriteStream or WriteFile is called.
 */
#include "imaging/io/PxTIFFHandler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

#include "imaging/io/PxTagsHandler.h"

namespace vindral {

namespace {

// A float tag read as an integer: truncated, limited to the range of the
// result (a NaN is 0).
int64_t ClampedToInt64(double Value) {
  // Only a NaN differs from itself. It has to go first, because it would fail both range checks
  // and reach the cast, which is undefined for it.
  if (!(Value == Value)) return 0;
  // The bound lies a little under 2^63 (about 9.223e18), since casting a double outside the
  // int64_t range is undefined. Values from 9.2e18 upwards therefore all give INT64_MAX.
  if (Value >= 9.2e18) return INT64_MAX;
  if (Value <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(Value);
}

}  // namespace
namespace {

constexpr uint16_t kExifIFD = 34665, kGpsIFD = 34853, kInteropIFD = 40965;
constexpr uint16_t kMakerNote = 37500;
constexpr uint16_t kCompression = 259, kStripOffsets = 273, kJPEGIF = 513, kJPEGIFLength = 514;
// Pages are read at depth 0, so sub-directories nest down to depth 4; a link found at depth 4 is
// dropped together with its tag.
constexpr int kMaxDepth = 4;
constexpr int kMaxPages = 65535;

bool IsSubIFDTag(uint16_t Tag) {
  return Tag == kExifIFD || Tag == kGpsIFD || Tag == kInteropIFD;
}

// Two tags that belong together: one lists where data blocks start, the other how long each is.
// Only offsets listed in such a pair are followed and rewritten as data.
struct TBlockPair {
  uint16_t Offsets, Counts;
};

std::vector<TBlockPair> BlockPairs(uint16_t Version) {
  std::vector<TBlockPair> Pairs = {{273, 279}, {324, 325}, {kJPEGIF, kJPEGIFLength}};
  // These ids count as block pairs only under this header version. Elsewhere they stay ordinary
  // tags whose numbers are copied unchanged.
  if (Version == 444) {
    Pairs.push_back({48320, 48321});
    Pairs.push_back({48322, 48323});
  }
  return Pairs;
}

// Reads and writes integers byte by byte in the order of the file, so neither the byte order of
// the machine nor the alignment of P matters. Nothing here checks bounds; the caller must have
// made sure that the bytes exist.
class TByteOrder {
 public:
  explicit TByteOrder(bool Big) : FBig(Big) {}
  uint16_t U16(const uint8_t* P) const {
    return FBig ? static_cast<uint16_t>(P[0] << 8 | P[1]) : static_cast<uint16_t>(P[1] << 8 | P[0]);
  }
  uint32_t U32(const uint8_t* P) const {
    return FBig ? (uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3])
                : (uint32_t(P[3]) << 24 | uint32_t(P[2]) << 16 | uint32_t(P[1]) << 8 | P[0]);
  }
  void Put16(uint8_t* P, uint16_t V) const {
    if (FBig) {
      P[0] = uint8_t(V >> 8), P[1] = uint8_t(V);
    } else {
      P[0] = uint8_t(V), P[1] = uint8_t(V >> 8);
    }
  }
  void Put32(uint8_t* P, uint32_t V) const {
    // Byte AI counts from the least significant end. For V = 0x01020304, AI = 0 stores 04 at P[3]
    // in a big-endian file and at P[0] in a little-endian one.
    for (int AI = 0; AI < 4; ++AI) P[FBig ? 3 - AI : AI] = uint8_t(V >> (8 * AI));
  }
  void Put64(uint8_t* P, uint64_t V) const {
    for (int AI = 0; AI < 8; ++AI) P[FBig ? 7 - AI : AI] = uint8_t(V >> (8 * AI));
  }
  uint64_t U64(const uint8_t* P) const {
    uint64_t AV = 0;
    for (int AI = 0; AI < 8; ++AI) AV |= uint64_t(P[FBig ? 7 - AI : AI]) << (8 * AI);
    return AV;
  }

 private:
  bool FBig;
};

// Reads the pages of a TIFF held in memory; every access is bounds-checked.
class TPageReader {
 public:
  // The reader holds a reference to File, not a copy, so the buffer must outlive it. Tags get
  // copies of their bytes and may be kept afterwards.
  TPageReader(const std::vector<uint8_t>& File, bool Big, uint16_t Version)
      : FFile(File), FOrder(Big), FVersion(Version) {}

  // The size is compared with what is left after Offset, so the sum cannot wrap round. With a file
  // of 100 bytes, offset 90 and size 20, 20 exceeds the remaining 10 and the answer is False.
  bool Fits(uint64_t Offset, uint64_t Size) const { return Offset <= FFile.size() && Size <= FFile.size() - Offset; }

  // Reads the directory at Offset into Tags; returns the next-IFD link (0
  // when there is none or the directory breaks off).
  uint32_t ReadIFD(uint32_t Offset, TPxTIFFTagList& Tags, int Depth) {
    // Recording the offset before the entries are read is what stops directories that link to each
    // other from recursing without end. The set is shared by all pages, so a directory is read
    // once at most.
    if (!Fits(Offset, 2) || !FVisited.insert(Offset).second) return 0;
    const uint8_t* AP = FFile.data() + Offset;
    uint32_t ACount = FOrder.U16(AP);
    // A count larger than the file can hold is cut to the whole entries present. For 100 bytes, a
    // directory at 40 and a count of 10, (100 - 40 - 2) / 12 leaves 4 entries.
    if (!Fits(Offset + 2ull, ACount * 12ull)) ACount = static_cast<uint32_t>((FFile.size() - Offset - 2) / 12);
    for (uint32_t AI = 0; AI < ACount; ++AI) {
      const uint8_t* AE = AP + 2 + AI * 12;
      TPxTIFFTag ATag;
      ATag.Tag = FOrder.U16(AE);
      ATag.Type = FOrder.U16(AE + 2);
      ATag.Count = FOrder.U32(AE + 4);
      // Kept even when the value lies elsewhere: Inline then holds the old file offset, which
      // WriteIFD needs to move a maker note.
      std::memcpy(ATag.Inline, AE + 8, 4);
      int AUnit = TPxTIFFHandler::TypeSize(ATag.Type);
      // A type of unknown size is taken as one byte per value. The product is formed in 64 bits,
      // so a large Count cannot overflow it.
      uint64_t ASize = static_cast<uint64_t>(ATag.Count) * static_cast<uint64_t>(AUnit ? AUnit : 1);
      if (ASize > 4) {
        uint32_t AAt = FOrder.U32(AE + 8);
        // A value as long as the whole file, or one outside it, ends this directory.
        if (ASize >= FFile.size() || !Fits(AAt, ASize)) return 0;
        ATag.Data.assign(FFile.begin() + AAt, FFile.begin() + AAt + static_cast<ptrdiff_t>(ASize));
      }
      // Type 13 has no size in TypeSize, so it is measured as one byte per value and passes the
      // size test here. Both accepted types are stored as a single LONG from here on.
      if (IsSubIFDTag(ATag.Tag) && ATag.Count >= 1 && (ATag.Type == 4 || ATag.Type == 13) && ASize <= 4) {
        if (Depth >= kMaxDepth) continue;
        uint32_t AAt = FOrder.U32(AE + 8);
        if (FVisited.count(AAt)) continue;  // a link back: the directory was read already
        ATag.IsSubIFD = true;
        ATag.Type = 4;
        ATag.Count = 1;
        ReadIFD(AAt, ATag.SubIFD, Depth + 1);
        // A sub-directory that yielded no tags is left out, link and all, so that no empty
        // directory is written for it.
        if (ATag.SubIFD.empty()) continue;
      }
      Tags.push_back(std::move(ATag));
    }
    // The link follows the last entry. When the count was cut short above, fewer than four bytes
    // may remain, and the chain ends here.
    if (!Fits(Offset + 2ull + ACount * 12ull, 4)) return 0;
    return FOrder.U32(AP + 2 + ACount * 12);
  }

  // Loads the data blocks of the page and turns their offset tags into lists.
  void LoadBlocks(TPxTIFFTagList& Tags) {
    // Runs once the page's directory is complete, because the offsets and the counts are separate
    // tags and both are needed to cut out a block.
    for (const TBlockPair& Pair : BlockPairs(FVersion)) {
      auto AOffsets = Find(Tags, Pair.Offsets), ACounts = Find(Tags, Pair.Counts);
      if (AOffsets == Tags.end() || ACounts == Tags.end()) continue;
      std::vector<uint32_t> AAt = Values(*AOffsets), ALength = Values(*ACounts);
      // Only positions that have both an offset and a length can be loaded; surplus entries of the
      // longer list are ignored.
      size_t AN = std::min(AAt.size(), ALength.size());
      AOffsets->Blocks.clear();
      for (size_t AI = 0; AI < AN; ++AI) {
        // A block outside the file becomes an empty one rather than being skipped, so the blocks
        // after it keep their index and still match their entry in the counts tag.
        if (Fits(AAt[AI], ALength[AI]))
          AOffsets->Blocks.emplace_back(FFile.begin() + AAt[AI], FFile.begin() + AAt[AI] + ALength[AI]);
        else
          AOffsets->Blocks.emplace_back();
      }
      AOffsets->IsDataBlock = true;
      AOffsets->Type = 4;
      AOffsets->Count = static_cast<uint32_t>(AN);
      // The old offsets mean nothing once the blocks are in memory. Zeros of the right size take
      // their place, inline for one block and in Data for more, and WriteIFD puts in the real
      // positions.
      AOffsets->Data.assign(AN > 1 ? AN * 4 : 0, 0);
      std::memset(AOffsets->Inline, 0, 4);
    }
  }

  static TPxTIFFTagList::iterator Find(TPxTIFFTagList& Tags, uint16_t Id) {
    return std::find_if(Tags.begin(), Tags.end(), [&](const TPxTIFFTag& T) { return T.Tag == Id; });
  }

  // The integer values of a SHORT or LONG tag.
  std::vector<uint32_t> Values(const TPxTIFFTag& T) const {
    std::vector<uint32_t> AOut;
    int AUnit = TPxTIFFHandler::TypeSize(T.Type);
    if (AUnit != 2 && AUnit != 4) return AOut;
    const uint8_t* AP = T.Data.empty() ? T.Inline : T.Data.data();
    size_t Available = T.Data.empty() ? 4 : T.Data.size();
    // The loop stops at the bytes actually held, whatever Count claims: an inline value gives at
    // most two SHORTs or one LONG.
    for (uint32_t AI = 0; AI < T.Count && (AI + 1) * static_cast<size_t>(AUnit) <= Available; ++AI)
      AOut.push_back(AUnit == 2 ? FOrder.U16(AP + AI * 2) : FOrder.U32(AP + AI * 4));
    return AOut;
  }

  bool Seen(uint32_t Offset) const { return FVisited.count(Offset) != 0; }

 private:
  const std::vector<uint8_t>& FFile;
  TByteOrder FOrder;
  uint16_t FVersion;
  std::set<uint32_t> FVisited;
};

// TIFF wants directory entries in ascending tag order. The sort is stable, so entries with the
// same id keep their relative order, and it descends into sub-directories as well.
void SortTags(TPxTIFFTagList& Tags) {
  std::stable_sort(Tags.begin(), Tags.end(), [](const TPxTIFFTag& A, const TPxTIFFTag& B) { return A.Tag < B.Tag; });
  for (TPxTIFFTag& AT : Tags)
    if (AT.IsSubIFD) SortTags(AT.SubIFD);
}

// Lays out directories into one byte block.
class TWriter {
 public:
  explicit TWriter(bool Big) : FOrder(Big), FBig(Big) {}
  std::vector<uint8_t> Out;

  // Pads to an even length, since TIFF offsets must fall on word boundaries.
  void Align() {
    if (Out.size() & 1) Out.push_back(0);
  }
  // Returns the position after padding, which is the offset to store. Out may reallocate here, so
  // a pointer into it taken before the call must not be used after it.
  size_t Append(const void* Data, size_t Size) {
    Align();
    size_t AAt = Out.size();
    const auto* AP = static_cast<const uint8_t*>(Data);
    Out.insert(Out.end(), AP, AP + Size);
    return AAt;
  }

  // Writes the directory at the (even) end; returns where its next-IFD field is.
  size_t WriteIFD(const TPxTIFFTagList& Source, size_t& DirAt) {
    // Works on a copy, since sorting and the added strip must not alter the caller's page.
    TPxTIFFTagList ATags = Source;
    SortTags(ATags);
    bool AddedStrip = AddStripForJPEG(ATags);
    Align();
    DirAt = Out.size();
    size_t AN = ATags.size();
    // The whole directory is reserved, zeroed, before any value is appended, so values land behind
    // it and entries are filled in by index. Three tags at position 8 take 2 + 36 + 4 = 42 bytes,
    // with the next-IFD field at 46. That field stays 0, the end of the chain, unless SetNext
    // fills it.
    Out.resize(Out.size() + 2 + AN * 12 + 4, 0);
    FOrder.Put16(&Out[DirAt], static_cast<uint16_t>(AN));
    for (size_t AI = 0; AI < AN; ++AI) {
      const TPxTIFFTag& AT = ATags[AI];
      uint8_t AValue[4];
      std::memcpy(AValue, AT.Inline, 4);
      uint32_t ACount = AT.Count;
      uint16_t AType = AT.Type;
      if (AT.IsDataBlock) {
        std::vector<uint32_t> Positions;
        for (const auto& ABlock : AT.Blocks)
          Positions.push_back(static_cast<uint32_t>(Append(ABlock.data(), ABlock.size())));
        // Count and type come from the blocks held now, not from the tag as it was read.
        ACount = static_cast<uint32_t>(Positions.size());
        AType = 4;
        std::memset(AValue, 0, 4);
        // One LONG fits into the entry, so a single position is stored there directly. Two
        // positions need 8 bytes, so the list is appended and the entry points at it.
        if (Positions.size() == 1) {
          FOrder.Put32(AValue, Positions[0]);
        } else if (Positions.size() > 1) {
          std::vector<uint8_t> AList(Positions.size() * 4);
          for (size_t AK = 0; AK < Positions.size(); ++AK) FOrder.Put32(&AList[AK * 4], Positions[AK]);
          FOrder.Put32(AValue, static_cast<uint32_t>(Append(AList.data(), AList.size())));
        }
      } else if (AT.IsSubIFD) {
        size_t SubAt = 0;
        WriteIFD(AT.SubIFD, SubAt);  // its next-IFD field stays 0
        AType = 4;
        ACount = 1;
        FOrder.Put32(AValue, static_cast<uint32_t>(SubAt));
      } else if (AT.Tag == kMakerNote && AT.Data.size() > 4 && FOrder.U32(AT.Inline) != 0) {
        // The note's own offsets count from the TIFF header: they move with it.
        std::vector<uint8_t> ANote = AT.Data;
        // Padding first makes Out.size() the very position Append will return, so the note is
        // shifted to where it really lands. A note whose Inline is 0, as SetValueBytes leaves it,
        // has no known old position and takes the plain branch below.
        Align();
        TPxTagsHandler::MoveNote(ANote, FOrder.U32(AT.Inline), static_cast<int64_t>(Out.size()), !FBig);
        FOrder.Put32(AValue, static_cast<uint32_t>(Append(ANote.data(), ANote.size())));
      } else if (!AT.Data.empty()) {
        FOrder.Put32(AValue, static_cast<uint32_t>(Append(AT.Data.data(), AT.Data.size())));
      }
      // Taken only after the value has been appended, because the appends and the nested WriteIFD
      // can move the buffer.
      uint8_t* AE = &Out[DirAt + 2 + AI * 12];
      FOrder.Put16(AE, AT.Tag);
      FOrder.Put16(AE + 2, AType);
      FOrder.Put32(AE + 4, ACount);
      std::memcpy(AE + 8, AValue, 4);
    }
    // Has to wait for the end of the loop: the strip entry (273) is written before the JPEG entry
    // (513), whose data position is not known until then.
    if (AddedStrip) ResolveJPEGStrip(ATags, DirAt);
    return DirAt + 2 + AN * 12;
  }

  void SetNext(size_t NextField, uint32_t Value) { FOrder.Put32(&Out[NextField], Value); }

 private:
  // An old-style JPEG page (tag 513 without strips) gets a strip offset that
  // points at the start of scan inside its interchange data.
  bool AddStripForJPEG(TPxTIFFTagList& Tags) {
    bool Jpeg = false, Strips = false;
    for (const TPxTIFFTag& AT : Tags) {
      Jpeg |= AT.Tag == kJPEGIF;
      Strips |= AT.Tag == kStripOffsets;
    }
    if (!Jpeg || Strips) return false;
    TPxTIFFTag AStrip;
    AStrip.Tag = kStripOffsets;
    AStrip.Type = 4;
    AStrip.Count = 1;
    // The binary search relies on the tags having been sorted by WriteIFD. Inserting in place
    // keeps that order, and the strip's value stays 0 until ResolveJPEGStrip fills it in.
    auto AAt = std::lower_bound(Tags.begin(), Tags.end(), AStrip,
                                [](const TPxTIFFTag& A, const TPxTIFFTag& B) { return A.Tag < B.Tag; });
    Tags.insert(AAt, AStrip);
    return true;
  }

  void ResolveJPEGStrip(const TPxTIFFTagList& Tags, size_t DirAt) {
    size_t StripIndex = 0, JpegIndex = 0;
    for (size_t AI = 0; AI < Tags.size(); ++AI) {
      if (Tags[AI].Tag == kStripOffsets) StripIndex = AI;
      if (Tags[AI].Tag == kJPEGIF) JpegIndex = AI;
    }
    const uint8_t* Je = &Out[DirAt + 2 + JpegIndex * 12];
    // Read back from the finished entry, which now holds the new position of the JPEG data.
    uint32_t AStart = FOrder.U32(Je + 8);
    uint32_t ALength = 0;
    for (const TPxTIFFTag& AT : Tags)
      if (AT.Tag == kJPEGIFLength) ALength = InlineValue(AT);
    uint32_t Sos = AStart;
    // Looks for the bytes FF DA, the start-of-scan marker, within the JPEG data only. With data at
    // 100 and the marker 623 bytes in, the strip offset becomes 723; without a marker, or with a
    // length of 0, it stays at the start of the data.
    for (uint64_t AP = AStart; AP + 1 < Out.size() && AP + 1 < static_cast<uint64_t>(AStart) + ALength; ++AP)
      if (Out[AP] == 0xFF && Out[AP + 1] == 0xDA) {
        Sos = static_cast<uint32_t>(AP);
        break;
      }
    FOrder.Put32(&Out[DirAt + 2 + StripIndex * 12 + 8], Sos);
  }

  uint32_t InlineValue(const TPxTIFFTag& T) const {
    if (T.Type == 3) return FOrder.U16(T.Inline);
    if (T.Type == 4) return FOrder.U32(T.Inline);
    return 0;
  }

  TByteOrder FOrder;
  bool FBig;
};

// Keeps the rule the other code reads values by: up to 4 bytes sit in Inline with Data empty,
// anything longer sits in Data. Clearing Inline also removes an old file offset that no longer
// applies.
void SetValueBytes(TPxTIFFTag& Tag, const std::vector<uint8_t>& Bytes) {
  std::memset(Tag.Inline, 0, 4);
  Tag.Data.clear();
  if (Bytes.size() <= 4)
    std::memcpy(Tag.Inline, Bytes.data(), Bytes.size());
  else
    Tag.Data = Bytes;
}

}  // namespace

// Bytes per value for the TIFF types 1 to 12. 0 stands for an unknown type, and callers must
// handle it before dividing up or indexing a value.
int TPxTIFFHandler::TypeSize(uint16_t Type) {
  static const int ASizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return Type <= 12 ? ASizes[Type] : 0;
}

// A stream error is swallowed and leaves a handler without pages, so a caller has to look at the
// page count. CreateFromStream lets such errors through.
TPxTIFFHandler TPxTIFFHandler::CreateFromFile(const std::string& FileName) {
  TPxTIFFHandler Handler;
  try {
    TFileStream AFile(FileName, fmOpenRead | fmShareDenyWrite);
    Handler.ReadStream(AFile);
  } catch (const EStreamError&) {
  }
  return Handler;
}

TPxTIFFHandler TPxTIFFHandler::CreateFromStream(TStream& Stream) {
  TPxTIFFHandler Handler;
  Handler.ReadStream(Stream);
  return Handler;
}

bool TPxTIFFHandler::ReadStream(TStream& Stream) {
  FPages.clear();
  int64_t ASize = Stream.Size() - Stream.Position();
  if (ASize < 8) return false;
  // Offsets in the file are 32 bits wide, so nothing beyond 4 GiB could be addressed. They count
  // from the stream's position at the call, which need not be 0.
  std::vector<uint8_t> AFile(static_cast<size_t>(std::min<int64_t>(ASize, 0xFFFFFFFFll)));
  AFile.resize(
      static_cast<size_t>(std::max<int64_t>(Stream.Read(AFile.data(), static_cast<int64_t>(AFile.size())), 0)));
  if (AFile.size() < 8) return false;
  if (AFile[0] == 'M' && AFile[1] == 'M')
    FBigEndian = true;
  else if (AFile[0] == 'I' && AFile[1] == 'I')
    FBigEndian = false;
  else
    return false;
  TByteOrder AOrder(FBigEndian);
  // The version is not checked, only kept: it selects the block pairs and is written back to the
  // header.
  FVersion = AOrder.U16(&AFile[2]);
  uint32_t AOffset = AOrder.U32(&AFile[4]);
  TPageReader Reader(AFile, FBigEndian, FVersion);
  // The chain ends at a zero link, a link outside the file, a directory already read, or the page
  // limit.
  while (AOffset != 0 && Reader.Fits(AOffset, 2) && !Reader.Seen(AOffset) && PageCount() < kMaxPages) {
    TPxTIFFTagList APage;
    uint32_t ANext = Reader.ReadIFD(AOffset, APage, 0);
    Reader.LoadBlocks(APage);
    // An old-style JPEG page keeps its interchange data; the strip and the
    // tables that point into it are made anew on writing.
    auto ACompression = TPageReader::Find(APage, kCompression);
    // Compression 6 is old-style JPEG. This comes after LoadBlocks, so the interchange data is
    // already held in the tag's blocks when the offsets into it are removed.
    if (ACompression != APage.end() && GetInteger(APage, kCompression, 0) == 6 &&
        TPageReader::Find(APage, kStripOffsets) != APage.end() && TPageReader::Find(APage, kJPEGIF) != APage.end())
      APage.erase(std::remove_if(APage.begin(), APage.end(),
                                 [](const TPxTIFFTag& T) {
                                   return T.Tag == kStripOffsets || T.Tag == 519 || T.Tag == 520 || T.Tag == 521;
                                 }),
                  APage.end());
    SortTags(APage);
    FPages.push_back(std::move(APage));
    if (ANext == AOffset) break;
    AOffset = ANext;
  }
  return true;
}

// The index is valid only until the list changes: SetTag and CopyTag remove old entries and append
// the new one at the end.
int TPxTIFFHandler::FindTag(int PageIndex, uint16_t TagId) const {
  if (PageIndex < 0 || PageIndex >= PageCount()) return -1;
  const TPxTIFFTagList& ATags = FPages[static_cast<size_t>(PageIndex)];
  for (size_t AI = 0; AI < ATags.size(); ++AI)
    if (ATags[AI].Tag == TagId) return static_cast<int>(AI);
  return -1;
}

// Only the first tag with this id is looked at. 0 is returned for a missing tag, an index past the
// end or an unknown type, so it cannot be told from a stored 0; use FindTag to ask whether a tag
// exists.
int64_t TPxTIFFHandler::GetInteger(const TPxTIFFTagList& Tags, uint16_t TagId, uint32_t Index) const {
  for (const TPxTIFFTag& AT : Tags) {
    if (AT.Tag != TagId) continue;
    if (Index >= AT.Count) return 0;
    int AUnit = TypeSize(AT.Type);
    if (AUnit == 0) return 0;
    const uint8_t* AP = AT.Data.empty() ? AT.Inline : AT.Data.data();
    size_t Available = AT.Data.empty() ? 4 : AT.Data.size();
    // Count comes from the file and may promise more than is held, so the bytes present are
    // checked too.
    if ((Index + 1ull) * static_cast<uint64_t>(AUnit) > Available) return 0;
    AP += Index * static_cast<size_t>(AUnit);
    TByteOrder AO(FBigEndian);
    switch (AT.Type) {
      case 1:
      case 2:
      case 7:
        return AP[0];
      case 6:
        return static_cast<int8_t>(AP[0]);
      case 3:
        return AO.U16(AP);
      case 8:
        return static_cast<int16_t>(AO.U16(AP));
      case 4:
        return AO.U32(AP);
      case 9:
        return static_cast<int32_t>(AO.U32(AP));
      case 5: {
        uint32_t AD = AO.U32(AP + 4);
        // Rationals are cut to whole numbers, 72009/1000 giving 72, and a zero denominator gives 0
        // instead of a division by zero.
        return AD ? AO.U32(AP) / AD : 0;
      }
      case 10: {
        int32_t AD = static_cast<int32_t>(AO.U32(AP + 4));
        return AD ? static_cast<int64_t>(static_cast<int32_t>(AO.U32(AP))) / AD : 0;
      }
      case 11: {
        uint32_t ABits = AO.U32(AP);
        float AF;
        std::memcpy(&AF, &ABits, 4);
        return ClampedToInt64(AF);
      }
      case 12: {
        uint64_t ABits = AO.U64(AP);
        double AD;
        std::memcpy(&AD, &ABits, 8);
        return ClampedToInt64(AD);
      }
      default:
        return 0;
    }
  }
  return 0;
}

// Replaces every entry with this id by one holding a single value, so a tag that had several
// values keeps only this one. Type 2 goes to the text overload, which in turn sends other types
// here; each handles what the other passes on, so they cannot call each other endlessly.
void TPxTIFFHandler::SetTag(TPxTIFFTagList& Tags, uint16_t TagId, double Value, uint16_t Type) {
  if (Type == 2) {
    std::ostringstream AText;
    AText << Value;
    SetTag(Tags, TagId, AText.str(), Type);
    return;
  }
  Tags.erase(std::remove_if(Tags.begin(), Tags.end(), [&](const TPxTIFFTag& T) { return T.Tag == TagId; }), Tags.end());
  TPxTIFFTag ATag;
  ATag.Tag = TagId;
  ATag.Type = Type;
  ATag.Count = 1;
  TByteOrder AO(FBigEndian);
  std::vector<uint8_t> ABytes(static_cast<size_t>(std::max(TypeSize(Type), 1)));
  int64_t Whole = static_cast<int64_t>(std::nearbyint(Value));
  switch (Type) {
    case 3:
    case 8:
      AO.Put16(ABytes.data(), static_cast<uint16_t>(Whole));
      break;
    case 4:
    case 9:
      AO.Put32(ABytes.data(), static_cast<uint32_t>(Whole));
      break;
    case 5:
    case 10:
      // Stored in ten-thousandths with the rest cut off: 72.5 becomes 725000/10000.
      AO.Put32(ABytes.data(), static_cast<uint32_t>(static_cast<int64_t>(Value * 10000)));
      AO.Put32(ABytes.data() + 4, 10000);
      break;
    case 11: {
      float AF = static_cast<float>(Value);
      uint32_t ABits;
      std::memcpy(&ABits, &AF, 4);
      AO.Put32(ABytes.data(), ABits);
      break;
    }
    case 12: {
      uint64_t ABits;
      std::memcpy(&ABits, &Value, 8);
      AO.Put64(ABytes.data(), ABits);
      break;
    }
    default:
      ABytes[0] = static_cast<uint8_t>(Whole);
      break;
  }
  SetValueBytes(ATag, ABytes);
  Tags.push_back(std::move(ATag));
}

void TPxTIFFHandler::SetTag(TPxTIFFTagList& Tags, uint16_t TagId, const std::string& Value, uint16_t Type) {
  if (Type != 2) {
    // Text that does not start with a number leaves this at 0, and 0 is what gets stored.
    // std::stod ignores what follows a number, so "12abc" gives 12.
    double Number = 0;
    try {
      Number = std::stod(Value);
    } catch (...) {
    }
    SetTag(Tags, TagId, Number, Type);
    return;
  }
  Tags.erase(std::remove_if(Tags.begin(), Tags.end(), [&](const TPxTIFFTag& T) { return T.Tag == TagId; }), Tags.end());
  TPxTIFFTag ATag;
  ATag.Tag = TagId;
  ATag.Type = 2;
  std::vector<uint8_t> ABytes(Value.begin(), Value.end());
  // TIFF counts the closing NUL as part of the text. "abc" thus takes 4 bytes and fits inline,
  // while "abcd" takes 5 and goes to Data.
  ABytes.push_back(0);
  ATag.Count = static_cast<uint32_t>(ABytes.size());
  SetValueBytes(ATag, ABytes);
  Tags.push_back(std::move(ATag));
}

void TPxTIFFHandler::DeleteTag(int PageIndex, int TagIndex) {
  if (PageIndex < 0 || PageIndex >= PageCount()) return;
  TPxTIFFTagList& ATags = FPages[static_cast<size_t>(PageIndex)];
  if (TagIndex < 0 || TagIndex >= static_cast<int>(ATags.size())) return;
  ATags.erase(ATags.begin() + TagIndex);
}

void TPxTIFFHandler::DeletePage(int PageIndex) {
  if (PageIndex < 0 || PageIndex >= PageCount()) return;
  FPages.erase(FPages.begin() + PageIndex);
}

void TPxTIFFHandler::CopyTag(int SrcPageIndex, int SrcTagIndex, const TPxTIFFHandler& Source, int DstPageIndex) {
  // Values are held as raw bytes in file order and are not converted here, so copying between
  // handlers of different byte order does nothing.
  if (Source.FBigEndian != FBigEndian) return;
  if (SrcPageIndex < 0 || SrcPageIndex >= Source.PageCount() || DstPageIndex < 0 || DstPageIndex >= PageCount()) return;
  const TPxTIFFTagList& AFrom = Source.FPages[static_cast<size_t>(SrcPageIndex)];
  if (SrcTagIndex < 0 || SrcTagIndex >= static_cast<int>(AFrom.size())) return;
  // Copied before the erase below, which would otherwise destroy the original when Source is this
  // handler and both pages are the same.
  TPxTIFFTag ACopy = AFrom[static_cast<size_t>(SrcTagIndex)];  // values, sub-directories and blocks copied
  TPxTIFFTagList& ATo = FPages[static_cast<size_t>(DstPageIndex)];
  ATo.erase(std::remove_if(ATo.begin(), ATo.end(), [&](const TPxTIFFTag& T) { return T.Tag == ACopy.Tag; }), ATo.end());
  ATo.push_back(std::move(ACopy));
}

void TPxTIFFHandler::WriteStream(TStream& Stream, int PageIndex) const {
  TWriter AWriter(FBigEndian);
  AWriter.Out.resize(8);
  AWriter.Out[0] = AWriter.Out[1] = FBigEndian ? 'M' : 'I';
  TByteOrder AO(FBigEndian);
  AO.Put16(&AWriter.Out[2], FVersion);
  AO.Put32(&AWriter.Out[4], 8);
  std::vector<const TPxTIFFTagList*> APages;
  // An index outside the pages, such as -1, selects all of them.
  if (PageIndex >= 0 && PageIndex < PageCount())
    APages.push_back(&FPages[static_cast<size_t>(PageIndex)]);
  else
    for (const auto& APage : FPages) APages.push_back(&APage);
  size_t PreviousNext = 4;  // the header's first-IFD field
  bool AFirst = true;
  for (const TPxTIFFTagList* APage : APages) {
    size_t ADirAt = 0;
    // Aligning first makes the size used as the link equal to the position where WriteIFD starts
    // the directory.
    AWriter.Align();
    if (!AFirst) AWriter.SetNext(PreviousNext, static_cast<uint32_t>(AWriter.Out.size()));
    size_t ANext = AWriter.WriteIFD(*APage, ADirAt);
    if (AFirst) AWriter.SetNext(4, static_cast<uint32_t>(ADirAt));
    PreviousNext = ANext;
    AFirst = false;
  }
  if (APages.empty()) AWriter.SetNext(4, 0);
  // The file is built completely in memory and written in one go. Its offsets count from the first
  // byte written here.
  Stream.WriteBuffer(AWriter.Out.data(), static_cast<int64_t>(AWriter.Out.size()));
}

void TPxTIFFHandler::WriteFile(const std::string& FileName, int PageIndex) const {
  std::string Folder = ".";
  size_t Slash = FileName.rfind('/');
  if (Slash != std::string::npos) Folder = Slash == 0 ? "/" : FileName.substr(0, Slash);
  // The temporary file sits in the target's folder because rename works only within one file
  // system. There it replaces the target in a single step.
  std::string ATemp = Folder + "/.tiffXXXXXX";
  int Fd = mkstemp(ATemp.data());
  if (Fd < 0) throw EFCreateError("Cannot create file \"" + FileName + "\". " + SysErrorMessage(errno));
  bool ADone = false;
  try {
    THandleStream AOut(Fd);
    WriteStream(AOut, PageIndex);
    // The data is flushed to disk before the rename, so the name does not come to point at
    // contents that are not stored yet.
    ADone = fsync(Fd) == 0;
  } catch (...) {
    // The target has not been touched at this point; only the temporary file has to go.
    close(Fd);
    unlink(ATemp.c_str());
    throw;
  }
  // Keep the permissions of the file being replaced.
  struct stat AOld;
  // mkstemp creates its file readable by the owner alone, so a target that does not exist yet
  // needs 0644 set explicitly.
  fchmod(Fd, stat(FileName.c_str(), &AOld) == 0 ? AOld.st_mode & 07777 : 0644);
  close(Fd);
  if (!ADone || std::rename(ATemp.c_str(), FileName.c_str()) != 0) {
    int AError = errno;
    unlink(ATemp.c_str());
    throw EFCreateError("Cannot create file \"" + FileName + "\". " + SysErrorMessage(AError));
  }
}

}  // namespace vindral

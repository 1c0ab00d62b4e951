#include "imaging/io/PxTIFFHandler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

#include "imaging/io/PxTagsHandler.h"

namespace vindral {
namespace {

constexpr uint16_t kExifIFD = 34665, kGpsIFD = 34853, kInteropIFD = 40965;
constexpr uint16_t kMakerNote = 37500;
constexpr uint16_t kCompression = 259, kStripOffsets = 273, kJPEGIF = 513, kJPEGIFLength = 514;
constexpr int kMaxDepth = 4;
constexpr int kMaxPages = 65535;

bool IsSubIFDTag(uint16_t Tag) {
  return Tag == kExifIFD || Tag == kGpsIFD || Tag == kInteropIFD;
}

struct TBlockPair {
  uint16_t Offsets, Counts;
};

std::vector<TBlockPair> BlockPairs(uint16_t Version) {
  std::vector<TBlockPair> pairs = {{273, 279}, {324, 325}, {kJPEGIF, kJPEGIFLength}};
  if (Version == 444) {
    pairs.push_back({48320, 48321});
    pairs.push_back({48322, 48323});
  }
  return pairs;
}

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
    for (int i = 0; i < 4; ++i) P[FBig ? 3 - i : i] = uint8_t(V >> (8 * i));
  }
  void Put64(uint8_t* P, uint64_t V) const {
    for (int i = 0; i < 8; ++i) P[FBig ? 7 - i : i] = uint8_t(V >> (8 * i));
  }
  uint64_t U64(const uint8_t* P) const {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(P[FBig ? 7 - i : i]) << (8 * i);
    return v;
  }

 private:
  bool FBig;
};

// Reads the pages of a TIFF held in memory; every access is bounds-checked.
class TPageReader {
 public:
  TPageReader(const std::vector<uint8_t>& File, bool Big, uint16_t Version)
      : FFile(File), FOrder(Big), FVersion(Version) {}

  bool Fits(uint64_t Offset, uint64_t Size) const { return Offset <= FFile.size() && Size <= FFile.size() - Offset; }

  // Reads the directory at Offset into Tags; returns the next-IFD link (0
  // when there is none or the directory breaks off).
  uint32_t ReadIFD(uint32_t Offset, TPxTIFFTagList& Tags, int Depth) {
    if (!Fits(Offset, 2) || !FVisited.insert(Offset).second) return 0;
    const uint8_t* p = FFile.data() + Offset;
    uint32_t count = FOrder.U16(p);
    if (!Fits(Offset + 2ull, count * 12ull)) count = static_cast<uint32_t>((FFile.size() - Offset - 2) / 12);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = p + 2 + i * 12;
      TPxTIFFTag tag;
      tag.Tag = FOrder.U16(e);
      tag.Type = FOrder.U16(e + 2);
      tag.Count = FOrder.U32(e + 4);
      std::memcpy(tag.Inline, e + 8, 4);
      int unit = TPxTIFFHandler::TypeSize(tag.Type);
      uint64_t size = static_cast<uint64_t>(tag.Count) * static_cast<uint64_t>(unit ? unit : 1);
      if (size > 4) {
        uint32_t at = FOrder.U32(e + 8);
        // A value as long as the whole file, or one outside it, ends this directory.
        if (size >= FFile.size() || !Fits(at, size)) return 0;
        tag.Data.assign(FFile.begin() + at, FFile.begin() + at + static_cast<ptrdiff_t>(size));
      }
      if (IsSubIFDTag(tag.Tag) && tag.Count >= 1 && (tag.Type == 4 || tag.Type == 13) && size <= 4) {
        if (Depth >= kMaxDepth) continue;
        uint32_t at = FOrder.U32(e + 8);
        if (FVisited.count(at)) continue;  // a link back: the directory was read already
        tag.IsSubIFD = true;
        tag.Type = 4;
        tag.Count = 1;
        ReadIFD(at, tag.SubIFD, Depth + 1);
        if (tag.SubIFD.empty()) continue;
      }
      Tags.push_back(std::move(tag));
    }
    if (!Fits(Offset + 2ull + count * 12ull, 4)) return 0;
    return FOrder.U32(p + 2 + count * 12);
  }

  // Loads the data blocks of the page and turns their offset tags into lists.
  void LoadBlocks(TPxTIFFTagList& Tags) {
    for (const TBlockPair& pair : BlockPairs(FVersion)) {
      auto offsets = Find(Tags, pair.Offsets), counts = Find(Tags, pair.Counts);
      if (offsets == Tags.end() || counts == Tags.end()) continue;
      std::vector<uint32_t> at = Values(*offsets), length = Values(*counts);
      size_t n = std::min(at.size(), length.size());
      offsets->Blocks.clear();
      for (size_t i = 0; i < n; ++i) {
        if (Fits(at[i], length[i]))
          offsets->Blocks.emplace_back(FFile.begin() + at[i], FFile.begin() + at[i] + length[i]);
        else
          offsets->Blocks.emplace_back();
      }
      offsets->IsDataBlock = true;
      offsets->Type = 4;
      offsets->Count = static_cast<uint32_t>(n);
      offsets->Data.assign(n > 1 ? n * 4 : 0, 0);
      std::memset(offsets->Inline, 0, 4);
    }
  }

  static TPxTIFFTagList::iterator Find(TPxTIFFTagList& Tags, uint16_t Id) {
    return std::find_if(Tags.begin(), Tags.end(), [&](const TPxTIFFTag& T) { return T.Tag == Id; });
  }

  // The integer values of a SHORT or LONG tag.
  std::vector<uint32_t> Values(const TPxTIFFTag& T) const {
    std::vector<uint32_t> out;
    int unit = TPxTIFFHandler::TypeSize(T.Type);
    if (unit != 2 && unit != 4) return out;
    const uint8_t* p = T.Data.empty() ? T.Inline : T.Data.data();
    size_t available = T.Data.empty() ? 4 : T.Data.size();
    for (uint32_t i = 0; i < T.Count && (i + 1) * static_cast<size_t>(unit) <= available; ++i)
      out.push_back(unit == 2 ? FOrder.U16(p + i * 2) : FOrder.U32(p + i * 4));
    return out;
  }

  bool Seen(uint32_t Offset) const { return FVisited.count(Offset) != 0; }

 private:
  const std::vector<uint8_t>& FFile;
  TByteOrder FOrder;
  uint16_t FVersion;
  std::set<uint32_t> FVisited;
};

void SortTags(TPxTIFFTagList& Tags) {
  std::stable_sort(Tags.begin(), Tags.end(), [](const TPxTIFFTag& A, const TPxTIFFTag& B) { return A.Tag < B.Tag; });
  for (TPxTIFFTag& t : Tags)
    if (t.IsSubIFD) SortTags(t.SubIFD);
}

// Lays out directories into one byte block.
class TWriter {
 public:
  explicit TWriter(bool Big) : FOrder(Big), FBig(Big) {}
  std::vector<uint8_t> Out;

  void Align() {
    if (Out.size() & 1) Out.push_back(0);
  }
  size_t Append(const void* Data, size_t Size) {
    Align();
    size_t at = Out.size();
    const auto* p = static_cast<const uint8_t*>(Data);
    Out.insert(Out.end(), p, p + Size);
    return at;
  }

  // Writes the directory at the (even) end; returns where its next-IFD field is.
  size_t WriteIFD(const TPxTIFFTagList& Source, size_t& DirAt) {
    TPxTIFFTagList tags = Source;
    SortTags(tags);
    bool addedStrip = AddStripForJPEG(tags);
    Align();
    DirAt = Out.size();
    size_t n = tags.size();
    Out.resize(Out.size() + 2 + n * 12 + 4, 0);
    FOrder.Put16(&Out[DirAt], static_cast<uint16_t>(n));
    for (size_t i = 0; i < n; ++i) {
      const TPxTIFFTag& t = tags[i];
      uint8_t value[4];
      std::memcpy(value, t.Inline, 4);
      uint32_t count = t.Count;
      uint16_t type = t.Type;
      if (t.IsDataBlock) {
        std::vector<uint32_t> positions;
        for (const auto& block : t.Blocks)
          positions.push_back(static_cast<uint32_t>(Append(block.data(), block.size())));
        count = static_cast<uint32_t>(positions.size());
        type = 4;
        std::memset(value, 0, 4);
        if (positions.size() == 1) {
          FOrder.Put32(value, positions[0]);
        } else if (positions.size() > 1) {
          std::vector<uint8_t> list(positions.size() * 4);
          for (size_t k = 0; k < positions.size(); ++k) FOrder.Put32(&list[k * 4], positions[k]);
          FOrder.Put32(value, static_cast<uint32_t>(Append(list.data(), list.size())));
        }
      } else if (t.IsSubIFD) {
        size_t subAt = 0;
        WriteIFD(t.SubIFD, subAt);  // its next-IFD field stays 0
        type = 4;
        count = 1;
        FOrder.Put32(value, static_cast<uint32_t>(subAt));
      } else if (t.Tag == kMakerNote && t.Data.size() > 4 && FOrder.U32(t.Inline) != 0) {
        // The note's own offsets count from the TIFF header: they move with it.
        std::vector<uint8_t> note = t.Data;
        Align();
        TPxTagsHandler::MoveNote(note, FOrder.U32(t.Inline), static_cast<int64_t>(Out.size()), !FBig);
        FOrder.Put32(value, static_cast<uint32_t>(Append(note.data(), note.size())));
      } else if (!t.Data.empty()) {
        FOrder.Put32(value, static_cast<uint32_t>(Append(t.Data.data(), t.Data.size())));
      }
      uint8_t* e = &Out[DirAt + 2 + i * 12];
      FOrder.Put16(e, t.Tag);
      FOrder.Put16(e + 2, type);
      FOrder.Put32(e + 4, count);
      std::memcpy(e + 8, value, 4);
    }
    if (addedStrip) ResolveJPEGStrip(tags, DirAt);
    return DirAt + 2 + n * 12;
  }

  void SetNext(size_t NextField, uint32_t Value) { FOrder.Put32(&Out[NextField], Value); }

 private:
  // An old-style JPEG page (tag 513 without strips) gets a strip offset that
  // points at the start of scan inside its interchange data.
  bool AddStripForJPEG(TPxTIFFTagList& Tags) {
    bool jpeg = false, strips = false;
    for (const TPxTIFFTag& t : Tags) {
      jpeg |= t.Tag == kJPEGIF;
      strips |= t.Tag == kStripOffsets;
    }
    if (!jpeg || strips) return false;
    TPxTIFFTag strip;
    strip.Tag = kStripOffsets;
    strip.Type = 4;
    strip.Count = 1;
    auto at = std::lower_bound(Tags.begin(), Tags.end(), strip,
                               [](const TPxTIFFTag& A, const TPxTIFFTag& B) { return A.Tag < B.Tag; });
    Tags.insert(at, strip);
    return true;
  }

  void ResolveJPEGStrip(const TPxTIFFTagList& Tags, size_t DirAt) {
    size_t stripIndex = 0, jpegIndex = 0;
    for (size_t i = 0; i < Tags.size(); ++i) {
      if (Tags[i].Tag == kStripOffsets) stripIndex = i;
      if (Tags[i].Tag == kJPEGIF) jpegIndex = i;
    }
    const uint8_t* je = &Out[DirAt + 2 + jpegIndex * 12];
    uint32_t start = FOrder.U32(je + 8);
    uint32_t length = 0;
    for (const TPxTIFFTag& t : Tags)
      if (t.Tag == kJPEGIFLength) length = InlineValue(t);
    uint32_t sos = start;
    for (uint64_t p = start; p + 1 < Out.size() && p + 1 < static_cast<uint64_t>(start) + length; ++p)
      if (Out[p] == 0xFF && Out[p + 1] == 0xDA) {
        sos = static_cast<uint32_t>(p);
        break;
      }
    FOrder.Put32(&Out[DirAt + 2 + stripIndex * 12 + 8], sos);
  }

  uint32_t InlineValue(const TPxTIFFTag& T) const {
    if (T.Type == 3) return FOrder.U16(T.Inline);
    if (T.Type == 4) return FOrder.U32(T.Inline);
    return 0;
  }

  TByteOrder FOrder;
  bool FBig;
};

void SetValueBytes(TPxTIFFTag& Tag, const std::vector<uint8_t>& Bytes) {
  std::memset(Tag.Inline, 0, 4);
  Tag.Data.clear();
  if (Bytes.size() <= 4)
    std::memcpy(Tag.Inline, Bytes.data(), Bytes.size());
  else
    Tag.Data = Bytes;
}

}  // namespace

int TPxTIFFHandler::TypeSize(uint16_t Type) {
  static const int sizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return Type <= 12 ? sizes[Type] : 0;
}

TPxTIFFHandler TPxTIFFHandler::CreateFromFile(const std::string& FileName) {
  TPxTIFFHandler handler;
  try {
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    handler.ReadStream(file);
  } catch (const EStreamError&) {
  }
  return handler;
}

TPxTIFFHandler TPxTIFFHandler::CreateFromStream(TStream& Stream) {
  TPxTIFFHandler handler;
  handler.ReadStream(Stream);
  return handler;
}

bool TPxTIFFHandler::ReadStream(TStream& Stream) {
  FPages.clear();
  int64_t size = Stream.Size() - Stream.Position();
  if (size < 8) return false;
  std::vector<uint8_t> file(static_cast<size_t>(std::min<int64_t>(size, 0xFFFFFFFFll)));
  file.resize(static_cast<size_t>(std::max<int64_t>(Stream.Read(file.data(), static_cast<int64_t>(file.size())), 0)));
  if (file.size() < 8) return false;
  if (file[0] == 'M' && file[1] == 'M')
    FBigEndian = true;
  else if (file[0] == 'I' && file[1] == 'I')
    FBigEndian = false;
  else
    return false;
  TByteOrder order(FBigEndian);
  FVersion = order.U16(&file[2]);
  uint32_t offset = order.U32(&file[4]);
  TPageReader reader(file, FBigEndian, FVersion);
  while (offset != 0 && reader.Fits(offset, 2) && !reader.Seen(offset) && PageCount() < kMaxPages) {
    TPxTIFFTagList page;
    uint32_t next = reader.ReadIFD(offset, page, 0);
    reader.LoadBlocks(page);
    // An old-style JPEG page keeps its interchange data; the strip and the
    // tables that point into it are made anew on writing.
    auto compression = TPageReader::Find(page, kCompression);
    if (compression != page.end() && GetInteger(page, kCompression, 0) == 6 &&
        TPageReader::Find(page, kStripOffsets) != page.end() && TPageReader::Find(page, kJPEGIF) != page.end())
      page.erase(std::remove_if(page.begin(), page.end(),
                                [](const TPxTIFFTag& T) {
                                  return T.Tag == kStripOffsets || T.Tag == 519 || T.Tag == 520 || T.Tag == 521;
                                }),
                 page.end());
    SortTags(page);
    FPages.push_back(std::move(page));
    if (next == offset) break;
    offset = next;
  }
  return true;
}

int TPxTIFFHandler::FindTag(int PageIndex, uint16_t TagId) const {
  if (PageIndex < 0 || PageIndex >= PageCount()) return -1;
  const TPxTIFFTagList& tags = FPages[static_cast<size_t>(PageIndex)];
  for (size_t i = 0; i < tags.size(); ++i)
    if (tags[i].Tag == TagId) return static_cast<int>(i);
  return -1;
}

int64_t TPxTIFFHandler::GetInteger(const TPxTIFFTagList& Tags, uint16_t TagId, uint32_t Index) const {
  for (const TPxTIFFTag& t : Tags) {
    if (t.Tag != TagId) continue;
    if (Index >= t.Count) return 0;
    int unit = TypeSize(t.Type);
    if (unit == 0) return 0;
    const uint8_t* p = t.Data.empty() ? t.Inline : t.Data.data();
    size_t available = t.Data.empty() ? 4 : t.Data.size();
    if ((Index + 1ull) * static_cast<uint64_t>(unit) > available) return 0;
    p += Index * static_cast<size_t>(unit);
    TByteOrder o(FBigEndian);
    switch (t.Type) {
      case 1:
      case 2:
      case 7:
        return p[0];
      case 6:
        return static_cast<int8_t>(p[0]);
      case 3:
        return o.U16(p);
      case 8:
        return static_cast<int16_t>(o.U16(p));
      case 4:
        return o.U32(p);
      case 9:
        return static_cast<int32_t>(o.U32(p));
      case 5: {
        uint32_t d = o.U32(p + 4);
        return d ? o.U32(p) / d : 0;
      }
      case 10: {
        int32_t d = static_cast<int32_t>(o.U32(p + 4));
        return d ? static_cast<int32_t>(o.U32(p)) / d : 0;
      }
      case 11: {
        uint32_t bits = o.U32(p);
        float f;
        std::memcpy(&f, &bits, 4);
        return static_cast<int64_t>(f);
      }
      case 12: {
        uint64_t bits = o.U64(p);
        double d;
        std::memcpy(&d, &bits, 8);
        return static_cast<int64_t>(d);
      }
      default:
        return 0;
    }
  }
  return 0;
}

void TPxTIFFHandler::SetTag(TPxTIFFTagList& Tags, uint16_t TagId, double Value, uint16_t Type) {
  if (Type == 2) {
    std::ostringstream text;
    text << Value;
    SetTag(Tags, TagId, text.str(), Type);
    return;
  }
  Tags.erase(std::remove_if(Tags.begin(), Tags.end(), [&](const TPxTIFFTag& T) { return T.Tag == TagId; }), Tags.end());
  TPxTIFFTag tag;
  tag.Tag = TagId;
  tag.Type = Type;
  tag.Count = 1;
  TByteOrder o(FBigEndian);
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max(TypeSize(Type), 1)));
  int64_t whole = static_cast<int64_t>(std::nearbyint(Value));
  switch (Type) {
    case 3:
    case 8:
      o.Put16(bytes.data(), static_cast<uint16_t>(whole));
      break;
    case 4:
    case 9:
      o.Put32(bytes.data(), static_cast<uint32_t>(whole));
      break;
    case 5:
    case 10:
      o.Put32(bytes.data(), static_cast<uint32_t>(static_cast<int64_t>(Value * 10000)));
      o.Put32(bytes.data() + 4, 10000);
      break;
    case 11: {
      float f = static_cast<float>(Value);
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      o.Put32(bytes.data(), bits);
      break;
    }
    case 12: {
      uint64_t bits;
      std::memcpy(&bits, &Value, 8);
      o.Put64(bytes.data(), bits);
      break;
    }
    default:
      bytes[0] = static_cast<uint8_t>(whole);
      break;
  }
  SetValueBytes(tag, bytes);
  Tags.push_back(std::move(tag));
}

void TPxTIFFHandler::SetTag(TPxTIFFTagList& Tags, uint16_t TagId, const std::string& Value, uint16_t Type) {
  if (Type != 2) {
    double number = 0;
    try {
      number = std::stod(Value);
    } catch (...) {
    }
    SetTag(Tags, TagId, number, Type);
    return;
  }
  Tags.erase(std::remove_if(Tags.begin(), Tags.end(), [&](const TPxTIFFTag& T) { return T.Tag == TagId; }), Tags.end());
  TPxTIFFTag tag;
  tag.Tag = TagId;
  tag.Type = 2;
  std::vector<uint8_t> bytes(Value.begin(), Value.end());
  bytes.push_back(0);
  tag.Count = static_cast<uint32_t>(bytes.size());
  SetValueBytes(tag, bytes);
  Tags.push_back(std::move(tag));
}

void TPxTIFFHandler::DeleteTag(int PageIndex, int TagIndex) {
  if (PageIndex < 0 || PageIndex >= PageCount()) return;
  TPxTIFFTagList& tags = FPages[static_cast<size_t>(PageIndex)];
  if (TagIndex < 0 || TagIndex >= static_cast<int>(tags.size())) return;
  tags.erase(tags.begin() + TagIndex);
}

void TPxTIFFHandler::DeletePage(int PageIndex) {
  if (PageIndex < 0 || PageIndex >= PageCount()) return;
  FPages.erase(FPages.begin() + PageIndex);
}

void TPxTIFFHandler::CopyTag(int SrcPageIndex, int SrcTagIndex, const TPxTIFFHandler& Source, int DstPageIndex) {
  if (Source.FBigEndian != FBigEndian) return;
  if (SrcPageIndex < 0 || SrcPageIndex >= Source.PageCount() || DstPageIndex < 0 || DstPageIndex >= PageCount()) return;
  const TPxTIFFTagList& from = Source.FPages[static_cast<size_t>(SrcPageIndex)];
  if (SrcTagIndex < 0 || SrcTagIndex >= static_cast<int>(from.size())) return;
  TPxTIFFTag copy = from[static_cast<size_t>(SrcTagIndex)];  // values, sub-directories and blocks copied
  TPxTIFFTagList& to = FPages[static_cast<size_t>(DstPageIndex)];
  to.erase(std::remove_if(to.begin(), to.end(), [&](const TPxTIFFTag& T) { return T.Tag == copy.Tag; }), to.end());
  to.push_back(std::move(copy));
}

void TPxTIFFHandler::WriteStream(TStream& Stream, int PageIndex) const {
  TWriter writer(FBigEndian);
  writer.Out.resize(8);
  writer.Out[0] = writer.Out[1] = FBigEndian ? 'M' : 'I';
  TByteOrder o(FBigEndian);
  o.Put16(&writer.Out[2], FVersion);
  o.Put32(&writer.Out[4], 8);
  std::vector<const TPxTIFFTagList*> pages;
  if (PageIndex >= 0 && PageIndex < PageCount())
    pages.push_back(&FPages[static_cast<size_t>(PageIndex)]);
  else
    for (const auto& page : FPages) pages.push_back(&page);
  size_t previousNext = 4;  // the header's first-IFD field
  bool first = true;
  for (const TPxTIFFTagList* page : pages) {
    size_t dirAt = 0;
    writer.Align();
    if (!first) writer.SetNext(previousNext, static_cast<uint32_t>(writer.Out.size()));
    size_t next = writer.WriteIFD(*page, dirAt);
    if (first) writer.SetNext(4, static_cast<uint32_t>(dirAt));
    previousNext = next;
    first = false;
  }
  if (pages.empty()) writer.SetNext(4, 0);
  Stream.WriteBuffer(writer.Out.data(), static_cast<int64_t>(writer.Out.size()));
}

void TPxTIFFHandler::WriteFile(const std::string& FileName, int PageIndex) const {
  std::string folder = ".";
  size_t slash = FileName.rfind('/');
  if (slash != std::string::npos) folder = slash == 0 ? "/" : FileName.substr(0, slash);
  std::string temp = folder + "/.tiffXXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) throw EFCreateError("Cannot create file \"" + FileName + "\". " + SysErrorMessage(errno));
  bool done = false;
  try {
    THandleStream out(fd);
    WriteStream(out, PageIndex);
    done = fsync(fd) == 0;
  } catch (...) {
    close(fd);
    unlink(temp.c_str());
    throw;
  }
  // Keep the permissions of the file being replaced.
  struct stat old;
  fchmod(fd, stat(FileName.c_str(), &old) == 0 ? old.st_mode & 07777 : 0644);
  close(fd);
  if (!done || std::rename(temp.c_str(), FileName.c_str()) != 0) {
    int error = errno;
    unlink(temp.c_str());
    throw EFCreateError("Cannot create file \"" + FileName + "\". " + SysErrorMessage(error));
  }
}

}  // namespace vindral

// TPxBitmap: storage, allocation, row access, moves and the TBitmap location.
#include "imaging/model/PxBitmap.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "imaging/model/PxMemoryBlocks.h"
#include "platform/rtl/GlobalMemory.h"

namespace vindral {

int64_t DefaultMemoryThreshold = -1;
bool FallBackToFile = true;
bool UseMemorySegments = true;
int64_t PxMaxBlockSize = -1;

int GrayWeightRed = 21;
int GrayWeightGreen = 71;
int GrayWeightBlue = 8;

const char* PixelFormatName(TPxPixelFormat Format) {
  static const char* const kNames[kPixelFormatCount] = {"pxNull", "px1g",  "px8p",    "px8g",     "px16g",  "px24RGB",
                                                        "px32f",  "pxCMYK", "pxRGB48", "pxCIELab", "px32RGB"};
  return Format < kPixelFormatCount ? kNames[Format] : "?";
}

int64_t TotalPhysicalMemory() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || size <= 0) return 0;
  return static_cast<int64_t>(pages) * size;
}

namespace {

// Clears the bits of Row from bit Bit (most significant first) to its end.
void ClearBitsFrom(uint8_t* Row, int64_t Bit, int RowLen) {
  int64_t byte = Bit >> 3;
  if (byte >= RowLen) return;
  if (Bit & 7) Row[byte++] &= static_cast<uint8_t>(0xFF00 >> (Bit & 7));
  if (byte < RowLen) std::memset(Row + byte, 0, static_cast<size_t>(RowLen - byte));
}

bool BlockAllowed(int64_t Size) { return PxMaxBlockSize < 0 || Size <= PxMaxBlockSize; }

void* AllocByKind(uint8_t Kind, int64_t Size) {
  if (Size <= 0 || !BlockAllowed(Size) || static_cast<uint64_t>(Size) > SIZE_MAX / 2) return nullptr;
  switch (Kind) {
    case 0: return std::calloc(1, static_cast<size_t>(Size));
    case 1: return GlobalAllocZero(static_cast<size_t>(Size));
    default: return AllocLargeBlock(static_cast<size_t>(Size));
  }
}

void FreeByKind(uint8_t Kind, void* Block) {
  if (!Block) return;
  switch (Kind) {
    case 0: std::free(Block); break;
    case 1: GlobalFree(Block); break;
    default: FreeLargeBlock(Block); break;
  }
}

bool HoldableOnTBitmap(TPxPixelFormat Format) {
  return Format == px1g || Format == px8p || Format == px8g || Format == px16g || Format == px24RGB ||
         Format == px32RGB;
}

TPixelFormat VclFormatOf(TPxPixelFormat Format) {
  switch (Format) {
    case px1g: return pf1bit;
    case px8p:
    case px8g:
    case px16g: return pf8bit;
    case px32RGB: return pf32bit;
    default: return pf24bit;
  }
}

QList<QRgb> GrayTable() {
  QList<QRgb> table(256);
  for (int i = 0; i < 256; ++i) table[i] = qRgb(i, i, i);
  return table;
}

}  // namespace

TPxBitmap::TPxBitmap() : FileBuffer_(std::make_unique<TPxFileBuffer>()) {
  if (DefaultMemoryThreshold >= 0) {
    MemoryThreshold_ = DefaultMemoryThreshold;
  } else {
    int64_t total = TotalPhysicalMemory();
    MemoryThreshold_ = total > 0 ? static_cast<int64_t>(total / 1.3) : 33554432;
  }
}

TPxBitmap::TPxBitmap(int Width, int Height, TPxPixelFormat PixelFormat) : TPxBitmap() {
  Allocate(Width, Height, PixelFormat);
}

TPxBitmap::~TPxBitmap() { FreeImage(true); }

void TPxBitmap::UpdateRowAccess() {
  RowBase_ = nullptr;
  RowStep_ = 0;
  if (Height_ <= 0 || RowLen_ <= 0) return;
  if (Location_ == pxMemory && Memory_) {
    if (TopDown_) {
      RowBase_ = Memory_;
      RowStep_ = RowLen_;
    } else {
      RowBase_ = Memory_ + static_cast<ptrdiff_t>(RowLen_) * (Height_ - 1);
      RowStep_ = -static_cast<ptrdiff_t>(RowLen_);
    }
  } else if (Location_ == pxTBitmap && VclBitmap_ && static_cast<int>(ScanlineTable_.size()) == Height_) {
    RowBase_ = ScanlineTable_[0];
    RowStep_ = Height_ > 1 ? ScanlineTable_[1] - ScanlineTable_[0] : RowLen_;
  }
}

uint8_t* TPxBitmap::ScanlineSlow(int Row) {
  if (SegmentCount_ > 0 && RowsPerSegment_ > 0) {
    return Segments_[static_cast<size_t>(Row / RowsPerSegment_)] +
           static_cast<ptrdiff_t>(Row % RowsPerSegment_) * RowLen_;
  }
  if (Location_ == pxFile && FileBuffer_->IsOpen()) {
    for (auto& locked : LockedRows_)
      if (locked.second == Row) return locked.first;
    if (MappedRow_ && MappedIndex_ == Row && MappedAccess_ == Access_) return MappedRow_;
    if (MappedRow_) FileBuffer_->Unmap(MappedRow_);
    MappedRow_ = FileBuffer_->Map(Access_, RowLen_, static_cast<int64_t>(Row) * RowLen_);
    MappedIndex_ = MappedRow_ ? Row : -1;
    MappedAccess_ = Access_;
    return MappedRow_;
  }
  if (Location_ == pxTBitmap && static_cast<size_t>(Row) < ScanlineTable_.size()) return ScanlineTable_[Row];
  return nullptr;
}

uint8_t* TPxBitmap::LockScanline(int Row) {
  if (Location_ != pxFile || static_cast<unsigned>(Row) >= static_cast<unsigned>(Height_) ||
      !FileBuffer_->IsOpen())
    return GetScanline(Row);
  if (MappedRow_) {
    FileBuffer_->Unmap(MappedRow_);
    MappedRow_ = nullptr;
    MappedIndex_ = -1;
  }
  for (auto& locked : LockedRows_)
    if (locked.second == Row) return locked.first;
  uint8_t* row = FileBuffer_->Map(Access_, RowLen_, static_cast<int64_t>(Row) * RowLen_);
  if (row) LockedRows_.emplace_back(row, Row);
  return row;
}

void TPxBitmap::UnlockScanline(int Row) {
  for (size_t i = 0; i < LockedRows_.size(); ++i) {
    if (LockedRows_[i].second == Row) {
      FileBuffer_->Unmap(LockedRows_[i].first);
      LockedRows_.erase(LockedRows_.begin() + static_cast<ptrdiff_t>(i));
      return;
    }
  }
}

void TPxBitmap::ReleaseMappedRows() {
  if (MappedRow_) FileBuffer_->Unmap(MappedRow_);
  MappedRow_ = nullptr;
  MappedIndex_ = -1;
  for (auto& locked : LockedRows_) FileBuffer_->Unmap(locked.first);
  LockedRows_.clear();
}

void TPxBitmap::FreeSegments() {
  for (uint8_t* segment : Segments_) GlobalFree(segment);
  Segments_.clear();
  SegmentCount_ = 0;
  RowsPerSegment_ = 0;
}

void TPxBitmap::FreeImage(bool FreeAlpha) {
  if (FreeAlpha) AlphaChannel_.reset();
  Palette_.reset();
  PaletteLength_ = 0;
  ReleaseMappedRows();
  FileBuffer_->Close();
  if (MemoryBlock_ && !ExternalMemory_) FreeByKind(BlockKind_, MemoryBlock_);
  MemoryBlock_ = nullptr;
  Memory_ = nullptr;
  if (VclBitmap_ && !ExternalVclBitmap_) delete VclBitmap_;
  VclBitmap_ = nullptr;
  VclKey_ = 0;
  ScanlineTable_.clear();
  FreeSegments();
  Width_ = Height_ = RowLen_ = BitCount_ = ChannelCount_ = 0;
  Full_ = false;
  ExternalVclBitmap_ = false;
  ExternalMemory_ = false;
  TopDown_ = 0;
  RowBase_ = nullptr;
  RowStep_ = 0;
}

bool TPxBitmap::Allocate(int Width, int Height, TPxPixelFormat PixelFormat) {
  if (!NeedsRealloc_ && Width == Width_ && Height == Height_ && PixelFormat == PixelFormat_ && !IsEmpty())
    return true;
  if (!ExternalVclBitmap_) {
    FreeImage(true);
  } else {
    AlphaChannel_.reset();
    Palette_.reset();
    PaletteLength_ = 0;
  }
  Width_ = Width;
  Height_ = Height;
  PixelFormat_ = PixelFormat;
  bool ok = AllocateImage();
  if (!ok) {
    bool external = ExternalVclBitmap_;
    TBitmap* keep = external ? VclBitmap_ : nullptr;
    FreeImage(true);
    // A caller's TBitmap stays the storage even when it could not be sized.
    if (external) {
      VclBitmap_ = keep;
      ExternalVclBitmap_ = true;
    }
    Width_ = Height_ = 0;
    PixelFormat_ = PixelFormat;
  }
  NeedsRealloc_ = false;
  return ok;
}

bool TPxBitmap::AllocateBlock(int64_t Size) {
  void* block = AllocByKind(AllocKind_, Size + 128);
  if (!block) return false;
  MemoryBlock_ = block;
  BlockKind_ = AllocKind_;
  auto address = reinterpret_cast<uintptr_t>(block);
  Memory_ = reinterpret_cast<uint8_t*>((address + 63) & ~uintptr_t(63));
  return true;
}

bool TPxBitmap::AllocateSegments() {
  FreeSegments();
  if (!UseMemorySegments) return false;
  int n = 4;
  for (;;) {
    int rows = (Height_ + n - 1) / n;
    int64_t segmentSize = static_cast<int64_t>(rows) * RowLen_;
    if (segmentSize < 10485760 && n > 4) return false;
    std::vector<uint8_t*> segments;
    bool all = true;
    for (int i = 0; i < n; ++i) {
      void* segment = BlockAllowed(segmentSize) ? GlobalAlloc(GPTR, static_cast<size_t>(segmentSize)) : nullptr;
      if (!segment) {
        all = false;
        break;
      }
      segments.push_back(static_cast<uint8_t*>(segment));
    }
    if (all) {
      Segments_ = std::move(segments);
      SegmentCount_ = n;
      RowsPerSegment_ = rows;
      return true;
    }
    for (uint8_t* segment : segments) GlobalFree(segment);
    n *= 2;
    if (n >= Height_) return false;
  }
}

void TPxBitmap::BuildScanlineTable() {
  ScanlineTable_.clear();
  if (!VclBitmap_) return;
  int h = VclBitmap_->Height();
  ScanlineTable_.reserve(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) ScanlineTable_.push_back(VclBitmap_->ScanLine(y));
  VclKey_ = VclBitmap_->Image().cacheKey();
}

bool TPxBitmap::AllocateOnTBitmap() {
  int64_t total = TotalPhysicalMemory();
  if (total > 0 && total < static_cast<int64_t>(RowLen_) * Height_) return false;
  if (!HoldableOnTBitmap(PixelFormat_)) return false;
  try {
    if (!VclBitmap_) {
      VclBitmap_ = new TBitmap;
      ExternalVclBitmap_ = false;
    }
    VclBitmap_->SetSize(1, 1);
    VclBitmap_->SetPixelFormat(pfDevice);
    VclBitmap_->SetPixelFormat(VclFormatOf(PixelFormat_));
    if (PixelFormat_ == px16g) PixelFormat_ = px8g;
    BitCount_ = PixelFormatBits[PixelFormat_];
    ChannelCount_ = PixelFormatChannels[PixelFormat_];
    VclBitmap_->SetSize(Width_, Height_);
    if (PixelFormat_ == px8g || PixelFormat_ == px8p) VclBitmap_->SetColorTable(GrayTable());
    RowLen_ = VclBitmap_->BytesPerLine();
    BuildScanlineTable();
    // A QImage comes uninitialised; fresh pixels are zero in every storage.
    for (uint8_t* row : ScanlineTable_) std::memset(row, 0, static_cast<size_t>(RowLen_));
  } catch (...) {
    return false;
  }
  return static_cast<int>(ScanlineTable_.size()) == Height_;
}

bool TPxBitmap::AllocateImage() {
  if (Width_ < 1 || Height_ < 1 || PixelFormat_ == pxNull || PixelFormat_ >= kPixelFormatCount) return false;
  if (PixelFormat_ == px8p) {
    Palette_.reset(new (std::nothrow) TRGB[256]());
    if (!Palette_) return false;
    PaletteLength_ = 256;
  }
  BitCount_ = PixelFormatBits[PixelFormat_];
  ChannelCount_ = PixelFormatChannels[PixelFormat_];
  int64_t rowLen = AlignedRowLength64(Width_, BitCount_, RowAlignment_);
  if (rowLen <= 0 || rowLen > INT_MAX) return false;
  RowLen_ = static_cast<int>(rowLen);
  int64_t size = rowLen * Height_;
  if (Location_ == pxFile && size < MemoryThreshold_) Location_ = pxMemory;
  if (Location_ == pxMemory && size > MemoryThreshold_) Location_ = pxFile;
  if (Location_ == pxFile && !FileBuffer_->AllocateFile("IMG", true, size)) Location_ = pxMemory;
  if (Location_ == pxMemory && !AllocateBlock(size) && !AllocateSegments()) {
    if (!FallBackToFile) return false;
    Location_ = pxFile;
    if (!FileBuffer_->AllocateFile("IMG", true, size)) return false;
  }
  if (Location_ == pxTBitmap && !AllocateOnTBitmap()) return false;
  Full_ = false;
  UpdateRowAccess();
  return true;
}

void TPxBitmap::ResetEmpty() {
  Width_ = Height_ = RowLen_ = BitCount_ = ChannelCount_ = 0;
  PixelFormat_ = pxNull;
  Palette_.reset();
  PaletteLength_ = 0;
  AlphaChannel_.reset();
  IsAlpha_ = false;
  Memory_ = nullptr;
  MemoryBlock_ = nullptr;
  VclBitmap_ = nullptr;
  VclKey_ = 0;
  ScanlineTable_.clear();
  MappedRow_ = nullptr;
  MappedIndex_ = -1;
  Full_ = false;
  ExternalVclBitmap_ = false;
  ExternalMemory_ = false;
  Segments_.clear();
  SegmentCount_ = RowsPerSegment_ = 0;
  TopDown_ = 0;
  RowBase_ = nullptr;
  RowStep_ = 0;
  LockedRows_.clear();
  FileBuffer_ = std::make_unique<TPxFileBuffer>();
}

void TPxBitmap::MoveImageTo(TPxBitmap& Dest) {
  if (&Dest == this) return;
  Dest.FreeImage(true);
  Dest.Width_ = Width_;
  Dest.Height_ = Height_;
  Dest.BitCount_ = BitCount_;
  Dest.ChannelCount_ = ChannelCount_;
  Dest.RowLen_ = RowLen_;
  Dest.PixelFormat_ = PixelFormat_;
  Dest.Palette_ = std::move(Palette_);
  Dest.PaletteLength_ = PaletteLength_;
  Dest.AlphaChannel_ = std::move(AlphaChannel_);
  Dest.IsAlpha_ = IsAlpha_;
  Dest.Memory_ = Memory_;
  Dest.MemoryBlock_ = MemoryBlock_;
  Dest.BlockKind_ = BlockKind_;
  Dest.VclBitmap_ = VclBitmap_;
  Dest.VclKey_ = VclKey_;
  Dest.ScanlineTable_ = std::move(ScanlineTable_);
  Dest.MappedRow_ = MappedRow_;
  Dest.MappedIndex_ = MappedIndex_;
  Dest.MappedAccess_ = MappedAccess_;
  Dest.Location_ = Location_;
  Dest.Full_ = Full_;
  Dest.ExternalVclBitmap_ = ExternalVclBitmap_;
  Dest.ExternalMemory_ = ExternalMemory_;
  Dest.Segments_ = std::move(Segments_);
  Dest.SegmentCount_ = SegmentCount_;
  Dest.RowsPerSegment_ = RowsPerSegment_;
  Dest.TopDown_ = TopDown_;
  Dest.BWMethod_ = BWMethod_;
  Dest.RowAlignment_ = RowAlignment_;
  Dest.AllocKind_ = AllocKind_;
  Dest.FileBuffer_ = std::move(FileBuffer_);
  Dest.LockedRows_ = std::move(LockedRows_);
  Dest.RowBase_ = RowBase_;
  Dest.RowStep_ = RowStep_;
  TPxLocation location = Location_;
  ResetEmpty();
  Location_ = location;
}

void TPxBitmap::CopyRowsFrom(TPxBitmap& Source) {
  TPxAccess sourceAccess = Source.Access_, ownAccess = Access_;
  Source.Access_ = pxaRead;
  Access_ = pxaWrite;
  int rows = std::min(Height_, Source.Height_);
  size_t bytes = static_cast<size_t>(std::min(RowLen_, Source.RowLen_));
  int64_t clearFromBit =
      BitCount_ == Source.BitCount_ && Width_ > Source.Width_ ? static_cast<int64_t>(Source.Width_) * BitCount_ : -1;
  for (int y = 0; y < rows; ++y) {
    uint8_t* dst = GetScanline(y);
    const uint8_t* src = Source.GetScanline(y);
    if (!dst || !src) continue;
    std::memcpy(dst, src, bytes);
    // Columns beyond the source's width start at zero, not with its padding.
    if (clearFromBit >= 0) ClearBitsFrom(dst, clearFromBit, RowLen_);
  }
  Source.Access_ = sourceAccess;
  Access_ = ownAccess;
}

void TPxBitmap::SetWidth(int NewWidth) {
  if (NewWidth == Width_) return;
  if (AlphaChannel_) AlphaChannel_->SetWidth(NewWidth);
  if (Location_ == pxTBitmap) {
    if (!VclBitmap_) {
      VclBitmap_ = new TBitmap;
      ExternalVclBitmap_ = false;
    }
    VclBitmap_->SetWidth(NewWidth);
    Width_ = VclBitmap_->Width();
    RowLen_ = VclBitmap_->BytesPerLine();
    BuildScanlineTable();
    UpdateRowAccess();
    return;
  }
  if (PixelFormat_ == pxNull || Height_ <= 0) {
    Width_ = NewWidth;
    return;
  }
  TPxBitmap temp;
  MoveImageTo(temp);
  std::unique_ptr<TPxBitmap> alpha = std::move(temp.AlphaChannel_);
  Allocate(NewWidth, temp.Height_, temp.PixelFormat_);
  CopyRowsFrom(temp);
  if (temp.PaletteLength_ > 0 && PaletteLength_ > 0) temp.CopyPaletteTo(this);
  IsAlpha_ = temp.IsAlpha_;
  AlphaChannel_ = std::move(alpha);
  Full_ = false;
}

void TPxBitmap::SetHeight(int NewHeight) {
  if (NewHeight == Height_) return;
  if (AlphaChannel_) AlphaChannel_->SetHeight(NewHeight);
  if (Location_ == pxTBitmap) {
    if (!VclBitmap_) {
      VclBitmap_ = new TBitmap;
      ExternalVclBitmap_ = false;
    }
    VclBitmap_->SetHeight(NewHeight);
    Height_ = VclBitmap_->Height();
    BuildScanlineTable();
    UpdateRowAccess();
    return;
  }
  if (PixelFormat_ == pxNull || Width_ <= 0) {
    Height_ = NewHeight;
    return;
  }
  TPxBitmap temp;
  MoveImageTo(temp);
  std::unique_ptr<TPxBitmap> alpha = std::move(temp.AlphaChannel_);
  Allocate(temp.Width_, NewHeight, temp.PixelFormat_);
  CopyRowsFrom(temp);
  if (temp.PaletteLength_ > 0 && PaletteLength_ > 0) temp.CopyPaletteTo(this);
  IsAlpha_ = temp.IsAlpha_;
  AlphaChannel_ = std::move(alpha);
  Full_ = false;
}

void TPxBitmap::SetRowAlignment(int Bits) {
  if (Bits == RowAlignment_) return;
  if (Bits != 8 && Bits != 16 && Bits != 32 && Bits != 64 && Bits != 128) return;
  NeedsRealloc_ = true;
  RowAlignment_ = Bits;
  if (Location_ != pxMemory || IsEmpty()) return;
  TPxBitmap temp;
  MoveImageTo(temp);
  RowAlignment_ = Bits;
  std::unique_ptr<TPxBitmap> alpha = std::move(temp.AlphaChannel_);
  Allocate(temp.Width_, temp.Height_, temp.PixelFormat_);
  CopyRowsFrom(temp);
  if (temp.PaletteLength_ > 0 && PaletteLength_ > 0) temp.CopyPaletteTo(this);
  IsAlpha_ = temp.IsAlpha_;
  AlphaChannel_ = std::move(alpha);
  NeedsRealloc_ = true;
}

void TPxBitmap::SetLocation(TPxLocation Location) {
  if (Location == Location_) return;
  MoveToLocation(Location);
  NeedsRealloc_ = true;
}

void TPxBitmap::MoveToLocation(TPxLocation Location) {
  TPxBitmap temp;
  MoveImageTo(temp);
  RowAlignment_ = temp.RowAlignment_;
  Location_ = Location;
  if (temp.IsEmpty()) {
    Width_ = temp.Width_;
    Height_ = temp.Height_;
    PixelFormat_ = temp.PixelFormat_;
    return;
  }
  bool ok = Allocate(temp.Width_, temp.Height_, temp.PixelFormat_);
  if (!ok) {
    // The image cannot live there (a format a TBitmap cannot hold, no
    // memory): it stays where it was instead of being lost.
    temp.MoveImageTo(*this);
    return;
  }
  if (Location_ == temp.Location_) {
    temp.MoveImageTo(*this);
    return;
  }
  // A TBitmap holds px16g as px8g: the samples are converted (high bytes)
  // before the rows are copied, not lost.
  if (PixelFormat_ != temp.PixelFormat_) temp.SetPixelFormat(PixelFormat_);
  if (PixelFormat_ == temp.PixelFormat_) CopyRowsFrom(temp);
  if (temp.PaletteLength_ > 0) temp.CopyPaletteTo(this);
  SyncPalette();
  IsAlpha_ = temp.IsAlpha_;
  Full_ = temp.Full_;
  AlphaChannel_ = std::move(temp.AlphaChannel_);
}

TRGB TPxBitmap::GetPaletteEntry(int Index) {
  if (Index < 0 || Index >= PaletteLength_ || !Palette_) return TRGB{};
  return Palette_[Index];
}

void TPxBitmap::SetPaletteEntry(int Index, TRGB Color) {
  if (Index < 0 || Index >= PaletteLength_ || !Palette_) return;
  Palette_[Index] = Color;
  if (Location_ == pxTBitmap) SyncPalette();
}

void TPxBitmap::SetPalette(const TRGB* Colors, int Count) {
  if (Count <= 0 || !Colors) {
    Palette_.reset();
    PaletteLength_ = 0;
    return;
  }
  Palette_.reset(new TRGB[static_cast<size_t>(Count)]);
  std::memcpy(Palette_.get(), Colors, sizeof(TRGB) * static_cast<size_t>(Count));
  PaletteLength_ = Count;
  SyncPalette();
}

void TPxBitmap::CopyPaletteTo(TPxBaseBitmap* Dest) {
  auto* dest = dynamic_cast<TPxBitmap*>(Dest);
  if (!dest || dest == this) return;
  dest->Palette_.reset();
  dest->PaletteLength_ = 0;
  dest->PaletteUsed_ = 256;
  if (PaletteLength_ > 0 && Palette_) {
    dest->Palette_.reset(new TRGB[static_cast<size_t>(PaletteLength_)]);
    std::memcpy(dest->Palette_.get(), Palette_.get(), sizeof(TRGB) * static_cast<size_t>(PaletteLength_));
    dest->PaletteLength_ = PaletteLength_;
    dest->PaletteUsed_ = PaletteUsed_;
    dest->SyncPalette();
  }
}

void TPxBitmap::SyncPalette() {
  if (Location_ != pxTBitmap || !VclBitmap_ || !Palette_ || PaletteLength_ <= 0) return;
  if (VclBitmap_->PixelFormat() != pf8bit && VclBitmap_->PixelFormat() != pf1bit) return;
  int count = VclBitmap_->PixelFormat() == pf1bit ? std::min(PaletteLength_, 2) : std::min(PaletteLength_, 256);
  QList<QRgb> table(count);
  for (int i = 0; i < count; ++i) table[i] = qRgb(Palette_[i].r, Palette_[i].g, Palette_[i].b);
  VclBitmap_->SetColorTable(table);
  VclKey_ = VclBitmap_->Image().cacheKey();
}

void TPxBitmap::SyncFromTBitmap() {
  if (!VclBitmap_) return;
  if (VclBitmap_->Image().cacheKey() == VclKey_ && VclKey_ != 0) return;
  TBitmap& vb = *VclBitmap_;
  // Formats whose rows the image model cannot read become 24 bits, as
  // assigning such a bitmap does; reading them as 24-bit rows would run past them.
  TPixelFormat pf = vb.PixelFormat();
  if (!vb.Empty() && pf != pf1bit && pf != pf8bit && pf != pf24bit && pf != pf32bit) vb.SetPixelFormat(pf24bit);
  pf = vb.PixelFormat();
  TPxPixelFormat format = px24RGB;
  QList<QRgb> table = vb.ColorTable();
  if (pf == pf1bit) {
    format = px1g;
  } else if (pf == pf8bit) {
    bool ramp = !table.isEmpty();
    for (int i = 0; i < table.size() && ramp; ++i) ramp = (table[i] & 0xFFFFFF) == static_cast<QRgb>((i << 16) | (i << 8) | i);
    format = IsAlpha_ || ramp ? px8g : px8p;
  } else if (pf == pf32bit) {
    format = px32RGB;
  }
  bool changed = vb.Width() != Width_ || vb.Height() != Height_ || format != PixelFormat_;
  if (changed) {
    Width_ = vb.Width();
    Height_ = vb.Height();
    PixelFormat_ = format;
    BitCount_ = PixelFormatBits[format];
    ChannelCount_ = PixelFormatChannels[format];
    RowLen_ = vb.BytesPerLine();
    if (AlphaChannel_ && (AlphaChannel_->Width_ != Width_ || AlphaChannel_->Height_ != Height_))
      AlphaChannel_->Allocate(Width_, Height_, px8g);
  }
  RowLen_ = vb.BytesPerLine();
  BuildScanlineTable();
  UpdateRowAccess();
  if (format == px8p) {
    int count = static_cast<int>(table.size());
    Palette_.reset(new TRGB[256]());
    PaletteLength_ = 256;
    for (int i = 0; i < count && i < 256; ++i)
      Palette_[i] = TRGB{static_cast<uint8_t>(qBlue(table[i])), static_cast<uint8_t>(qGreen(table[i])),
                         static_cast<uint8_t>(qRed(table[i]))};
  }
  VclKey_ = vb.Image().cacheKey();
}

void TPxBitmap::EncapsulateTBitmap(TBitmap* Bitmap, bool FreeOld) {
  if (Bitmap && Bitmap == VclBitmap_) {
    TPxPixelFormat cls = PxPixelFormatFromVCL(Bitmap->PixelFormat());
    TPxPixelFormat own = PixelFormat_ == px8g ? px8p : PixelFormat_;
    if (Bitmap->Width() == Width_ && Bitmap->Height() == Height_ && cls == own) return;
  } else {
    // The old storage cannot be reached afterwards: free it, keeping the
    // alpha channel unless asked otherwise.
    FreeImage(FreeOld);
  }
  if (!Bitmap) return;
  bool own = Bitmap == VclBitmap_ && !ExternalVclBitmap_;
  VclBitmap_ = Bitmap;
  ExternalVclBitmap_ = !own;
  Width_ = Bitmap->Width();
  Height_ = Bitmap->Height();
  switch (Bitmap->PixelFormat()) {
    case pf1bit: PixelFormat_ = px1g; break;
    case pf24bit: PixelFormat_ = px24RGB; break;
    case pf32bit: PixelFormat_ = px32RGB; break;
    default: break;
  }
  if (PixelFormat_ == pxNull) PixelFormat_ = px24RGB;
  BitCount_ = PixelFormatBits[PixelFormat_];
  ChannelCount_ = PixelFormatChannels[PixelFormat_];
  RowLen_ = Bitmap->BytesPerLine();
  Location_ = pxTBitmap;
  VclKey_ = 0;
  SyncFromTBitmap();
}

void TPxBitmap::UseExternalMemory(void* Buffer, int Width, int Height, TPxPixelFormat PixelFormat, bool FreeOld,
                                  uint8_t TopDown) {
  FreeImage(FreeOld);
  if (!Buffer) return;
  Width_ = Width;
  Height_ = Height;
  PixelFormat_ = PixelFormat;
  BitCount_ = PixelFormatBits[PixelFormat];
  ChannelCount_ = PixelFormatChannels[PixelFormat];
  RowLen_ = AlignedRowLength(Width, BitCount_, RowAlignment_);
  Location_ = pxMemory;
  ExternalMemory_ = true;
  Memory_ = static_cast<uint8_t*>(Buffer);
  MemoryBlock_ = Buffer;
  TopDown_ = TopDown;
  if (PixelFormat == px8p && !Palette_) {
    Palette_.reset(new TRGB[256]());
    PaletteLength_ = 256;
  }
  NeedsRealloc_ = true;
  UpdateRowAccess();
}

TBitmap* TPxBitmap::GetVclBitmap() {
  SetLocation(pxTBitmap);
  if (Location_ != pxTBitmap) return nullptr;
  ApplyRowOrderTransform();
  return VclBitmap_;
}

TCanvas* TPxBitmap::GetCanvas() {
  if (Location_ != pxTBitmap) SetLocation(pxTBitmap);
  if (Location_ != pxTBitmap || !VclBitmap_) return nullptr;
  ApplyRowOrderTransform();
  return &VclBitmap_->Canvas();
}

void TPxBitmap::ApplyRowOrderTransform() {
  if (!VclBitmap_) return;
  VclBitmap_->Canvas().SetTransform(TopDown_ ? QTransform(1, 0, 0, -1, 0, Height_ - 1) : QTransform());
}

bool TPxBitmap::IsGrayScale() {
  TPxPixelFormat format = GetPixelFormat();
  switch (format) {
    case px8p:
      for (int i = 0; i < PaletteLength_; ++i)
        if (Palette_[i].r != Palette_[i].g || Palette_[i].g != Palette_[i].b) return false;
      return true;
    case px24RGB:
    case px32RGB: {
      int step = format == px24RGB ? 3 : 4;
      for (int y = 0; y < Height_; ++y) {
        const uint8_t* row = GetScanline(y);
        if (!row) continue;
        for (int x = 0; x < Width_; ++x, row += step)
          if (row[0] != row[1] || row[1] != row[2]) return false;
      }
      return true;
    }
    case pxRGB48:
      for (int y = 0; y < Height_; ++y) {
        const uint8_t* row = GetScanline(y);
        if (!row) continue;
        for (int x = 0; x < Width_; ++x, row += 6) {
          uint16_t r, g, b;
          std::memcpy(&r, row, 2);
          std::memcpy(&g, row + 2, 2);
          std::memcpy(&b, row + 4, 2);
          if (r != g || g != b) return false;
        }
      }
      return true;
    default: return true;
  }
}

}  // namespace vindral

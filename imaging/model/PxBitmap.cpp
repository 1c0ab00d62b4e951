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

// Bytes above which an image in memory goes to a file. A negative value lets the constructor
// derive the limit from the physical memory; 0 and above are taken as they stand.
int64_t DefaultMemoryThreshold = -1;
// Lets AllocateImage try a file once neither a single block nor segments could be had.
bool FallBackToFile = true;
bool UseMemorySegments = true;
// Negative means no limit. Otherwise it caps a single block, with its 128 spare bytes, and each
// segment on its own, so a low value pushes images into segments or a file.
int64_t PxMaxBlockSize = -1;

// Percentages: the three weights add up to 100.
int GrayWeightRed = 21;
int GrayWeightGreen = 71;
int GrayWeightBlue = 8;

const char* PixelFormatName(TPxPixelFormat Format) {
  static const char* const KNames[kPixelFormatCount] = {"pxNull", "px1g",   "px8p",    "px8g",     "px16g",  "px24RGB",
                                                        "px32f",  "pxCMYK", "pxRGB48", "pxCIELab", "px32RGB"};
  return Format < kPixelFormatCount ? KNames[Format] : "?";
}

// Returns 0 when the system does not tell. The constructor then takes a fixed threshold, and
// AllocateOnTBitmap skips its size check.
int64_t TotalPhysicalMemory() {
  long Pages = sysconf(_SC_PHYS_PAGES);
  long Size = sysconf(_SC_PAGE_SIZE);
  if (Pages <= 0 || Size <= 0) return 0;
  return static_cast<int64_t>(Pages) * Size;
}

namespace {

// Clears the bits of Row from bit Bit (most significant first) to its end.
void ClearBitsFrom(uint8_t* Row, int64_t Bit, int RowLen) {
  int64_t Byte = Bit >> 3;
  if (Byte >= RowLen) return;
  // Keeps the bits before Bit in a partly used byte. For Bit = 10 the mask is 0xFF00 >> 2, cut to
  // 0xC0, so the top two bits of byte 1 stay and the clearing goes on at byte 2.
  if (Bit & 7) Row[Byte++] &= static_cast<uint8_t>(0xFF00 >> (Bit & 7));
  if (Byte < RowLen) std::memset(Row + Byte, 0, static_cast<size_t>(RowLen - Byte));
}

bool BlockAllowed(int64_t Size) {
  return PxMaxBlockSize < 0 || Size <= PxMaxBlockSize;
}

// The kind selects the allocator, and the block must go back through FreeByKind with the same
// kind. Sizes of zero or less, above PxMaxBlockSize or above half the address range give null.
void* AllocByKind(uint8_t Kind, int64_t Size) {
  if (Size <= 0 || !BlockAllowed(Size) || static_cast<uint64_t>(Size) > SIZE_MAX / 2) return nullptr;
  switch (Kind) {
    case 0:
      return std::calloc(1, static_cast<size_t>(Size));
    case 1:
      return GlobalAllocZero(static_cast<size_t>(Size));
    default:
      return AllocLargeBlock(static_cast<size_t>(Size));
  }
}

void FreeByKind(uint8_t Kind, void* Block) {
  if (!Block) return;
  switch (Kind) {
    case 0:
      std::free(Block);
      break;
    case 1:
      GlobalFree(Block);
      break;
    default:
      FreeLargeBlock(Block);
      break;
  }
}

bool HoldableOnTBitmap(TPxPixelFormat Format) {
  return Format == px1g || Format == px8p || Format == px8g || Format == px16g || Format == px24RGB ||
         Format == px32RGB;
}

// px16g maps to 8 bits because AllocateOnTBitmap stores such images as px8g.
TPixelFormat VclFormatOf(TPxPixelFormat Format) {
  switch (Format) {
    case px1g:
      return pf1bit;
    case px8p:
    case px8g:
    case px16g:
      return pf8bit;
    case px32RGB:
      return pf32bit;
    default:
      return pf24bit;
  }
}

QList<QRgb> GrayTable() {
  QList<QRgb> Table(256);
  for (int I = 0; I < 256; ++I) Table[I] = qRgb(I, I, I);
  return Table;
}

}  // namespace

TPxBitmap::TPxBitmap() : FIleBuffer(std::make_unique<TPxFileBuffer>()) {
  if (DefaultMemoryThreshold >= 0) {
    FMemoryThreshold = DefaultMemoryThreshold;
  } else {
    int64_t Total = TotalPhysicalMemory();
    // Dividing by 1.3 allows one image about 77 percent of the physical memory; 32 MB applies when
    // its size is unknown.
    FMemoryThreshold = Total > 0 ? static_cast<int64_t>(Total / 1.3) : 33554432;
  }
}

TPxBitmap::TPxBitmap(int Width, int Height, TPxPixelFormat PixelFormat) : TPxBitmap() {
  Allocate(Width, Height, PixelFormat);
}

TPxBitmap::~TPxBitmap() {
  FreeImage(true);
}

// Describes evenly spaced rows by a base and a step, so that row Y lies at FRowBase + Y *
// FRowStep. File and segment storage leave the base null, as ScanlineSlow has to find their rows.
// Must run again whenever storage, height, row length or row order changes.
void TPxBitmap::UpdateRowAccess() {
  FRowBase = nullptr;
  FRowStep = 0;
  if (FHeight <= 0 || FRowLen <= 0) return;
  if (FLocation == pxMemory && FMemory) {
    if (FTopDown) {
      FRowBase = FMemory;
      FRowStep = FRowLen;
    } else {
      // Bottom-up storage has row 0 last in memory. With 10 rows of 12 bytes the base is FMemory +
      // 108 and the step -12.
      FRowBase = FMemory + static_cast<ptrdiff_t>(FRowLen) * (FHeight - 1);
      FRowStep = -static_cast<ptrdiff_t>(FRowLen);
    }
  } else if (FLocation == pxTBitmap && FVclBitmap && static_cast<int>(FScanlineTable.size()) == FHeight) {
    FRowBase = FScanlineTable[0];
    // The distance between the first two rows gives the step, including its sign; a single row has
    // no second one to measure.
    FRowStep = FHeight > 1 ? FScanlineTable[1] - FScanlineTable[0] : FRowLen;
  }
}

// Finds a row in storage without a common base, trying segments, then the file, then the scan line
// table. Row must be in range for segments and files. Null means that the row cannot be reached.
uint8_t* TPxBitmap::ScanlineSlow(int Row) {
  if (FSegmentCount > 0 && FRowsPerSegment > 0) {
    // With 25 rows per segment, row 60 is row 10 of segment 2.
    return FSegments[static_cast<size_t>(Row / FRowsPerSegment)] +
           static_cast<ptrdiff_t>(Row % FRowsPerSegment) * FRowLen;
  }
  // Only one unlocked row is mapped at a time: asking for another row unmaps the one before, which
  // ends the life of its pointer. Callers that need several rows at once take them with
  // LockScanline.
  if (FLocation == pxFile && FIleBuffer->IsOpen()) {
    for (auto& Locked : FLockedRows)
      if (Locked.second == Row) return Locked.first;
    // The mapping is reused only for the access it was made with; after a change of FAccess the
    // row is mapped again.
    if (FMappedRow && FMappedIndex == Row && FMappedAccess == FAccess) return FMappedRow;
    if (FMappedRow) FIleBuffer->Unmap(FMappedRow);
    FMappedRow = FIleBuffer->Map(FAccess, FRowLen, static_cast<int64_t>(Row) * FRowLen);
    FMappedIndex = FMappedRow ? Row : -1;
    FMappedAccess = FAccess;
    return FMappedRow;
  }
  if (FLocation == pxTBitmap && static_cast<size_t>(Row) < FScanlineTable.size()) return FScanlineTable[Row];
  return nullptr;
}

// Gives a file row a mapping of its own that lasts until UnlockScanline or ReleaseMappedRows.
// Other storages need no lock and return the plain row. Locks are not counted: locking a row twice
// returns the same pointer, and one unlock ends it.
uint8_t* TPxBitmap::LockScanline(int Row) {
  if (FLocation != pxFile || static_cast<unsigned>(Row) >= static_cast<unsigned>(FHeight) || !FIleBuffer->IsOpen())
    return GetScanline(Row);
  // The shared mapping is given up first, so a file row pointer got earlier from ScanlineSlow
  // without a lock is no longer valid.
  if (FMappedRow) {
    FIleBuffer->Unmap(FMappedRow);
    FMappedRow = nullptr;
    FMappedIndex = -1;
  }
  for (auto& Locked : FLockedRows)
    if (Locked.second == Row) return Locked.first;
  uint8_t* ARow = FIleBuffer->Map(FAccess, FRowLen, static_cast<int64_t>(Row) * FRowLen);
  if (ARow) FLockedRows.emplace_back(ARow, Row);
  return ARow;
}

// A row that is not locked is ignored, so the call can be paired with LockScanline in any storage.
void TPxBitmap::UnlockScanline(int Row) {
  for (size_t I = 0; I < FLockedRows.size(); ++I) {
    if (FLockedRows[I].second == Row) {
      FIleBuffer->Unmap(FLockedRows[I].first);
      FLockedRows.erase(FLockedRows.begin() + static_cast<ptrdiff_t>(I));
      return;
    }
  }
}

void TPxBitmap::ReleaseMappedRows() {
  if (FMappedRow) FIleBuffer->Unmap(FMappedRow);
  FMappedRow = nullptr;
  FMappedIndex = -1;
  for (auto& Locked : FLockedRows) FIleBuffer->Unmap(Locked.first);
  FLockedRows.clear();
}

// Segments come from GlobalAlloc whatever FAllocKind says, so they go back through GlobalFree and
// not FreeByKind.
void TPxBitmap::FreeSegments() {
  for (uint8_t* Segment : FSegments) GlobalFree(Segment);
  FSegments.clear();
  FSegmentCount = 0;
  FRowsPerSegment = 0;
}

// Releases the storage this bitmap owns and merely forgets a caller's buffer or TBitmap. Location,
// pixel format, row alignment and allocation kind survive for the next Allocate. The alpha channel
// stays when FreeAlpha is false.
void TPxBitmap::FreeImage(bool FreeAlpha) {
  if (FreeAlpha) FAlphaChannel.reset();
  FPalette.reset();
  FPaletteLength = 0;
  // The mappings belong to the file buffer and have to go before it is closed.
  ReleaseMappedRows();
  FIleBuffer->Close();
  // Frees with the kind recorded at allocation, as FAllocKind may have changed since, and passes
  // FMemoryBlock because FMemory is the aligned address inside it.
  if (FMemoryBlock && !FExternalMemory) FreeByKind(FBlockKind, FMemoryBlock);
  FMemoryBlock = nullptr;
  FMemory = nullptr;
  if (FVclBitmap && !FExternalVclBitmap) delete FVclBitmap;
  FVclBitmap = nullptr;
  FVclKey = 0;
  FScanlineTable.clear();
  FreeSegments();
  FWidth = FHeight = FRowLen = FBitCount = FChannelCount = 0;
  FUll = false;
  FExternalVclBitmap = false;
  FExternalMemory = false;
  FTopDown = 0;
  FRowBase = nullptr;
  FRowStep = 0;
}

// Makes an image of the given shape with new storage. When shape and format already match and
// FNeedsRealloc is not set, it returns at once and the old pixels stay, so callers must not count
// on a cleared image.
bool TPxBitmap::Allocate(int Width, int Height, TPxPixelFormat PixelFormat) {
  if (!FNeedsRealloc && Width == FWidth && Height == FHeight && PixelFormat == FPixelFormat && !IsEmpty()) return true;
  if (!FExternalVclBitmap) {
    FreeImage(true);
  } else {
    // A caller's TBitmap is kept as storage for AllocateOnTBitmap to resize; only the alpha
    // channel and palette of the old image go.
    FAlphaChannel.reset();
    FPalette.reset();
    FPaletteLength = 0;
  }
  FWidth = Width;
  FHeight = Height;
  FPixelFormat = PixelFormat;
  bool Ok = AllocateImage();
  if (!Ok) {
    // FreeImage forgets the caller's TBitmap without deleting it, so the pointer is saved before
    // the call and put back after it.
    bool External = FExternalVclBitmap;
    TBitmap* Keep = External ? FVclBitmap : nullptr;
    FreeImage(true);
    // A caller's TBitmap stays the storage even when it could not be sized.
    if (External) {
      FVclBitmap = Keep;
      FExternalVclBitmap = true;
    }
    FWidth = FHeight = 0;
    FPixelFormat = PixelFormat;
  }
  FNeedsRealloc = false;
  return Ok;
}

bool TPxBitmap::AllocateBlock(int64_t Size) {
  // Moving the start up to a multiple of 64 uses at most 63 of the 128 spare bytes, which leaves
  // at least 65 behind the last row. A block at 0x1010 gives rows from 0x1040.
  void* Block = AllocByKind(FAllocKind, Size + 128);
  if (!Block) return false;
  FMemoryBlock = Block;
  FBlockKind = FAllocKind;
  auto Address = reinterpret_cast<uintptr_t>(Block);
  FMemory = reinterpret_cast<uint8_t*>((Address + 63) & ~uintptr_t(63));
  return true;
}

// Splits the image into equal runs of rows when no single block could be had. It tries 4 segments,
// then 8, 16 and so on, until one division fits completely or the segments become too small or too
// many.
bool TPxBitmap::AllocateSegments() {
  FreeSegments();
  if (!UseMemorySegments) return false;
  int N = 4;
  for (;;) {
    // Rounds up so that the segments cover all rows: 10 rows in 4 segments make 3 rows each, and
    // the last segment is only partly used.
    int Rows = (FHeight + N - 1) / N;
    int64_t SegmentSize = static_cast<int64_t>(Rows) * FRowLen;
    // The first division is tried at any size; finer ones only while a segment has at least 10 MB.
    if (SegmentSize < 10485760 && N > 4) return false;
    std::vector<uint8_t*> Segments;
    bool All = true;
    for (int I = 0; I < N; ++I) {
      void* Segment = BlockAllowed(SegmentSize) ? GlobalAlloc(GPTR, static_cast<size_t>(SegmentSize)) : nullptr;
      if (!Segment) {
        All = false;
        break;
      }
      Segments.push_back(static_cast<uint8_t*>(Segment));
    }
    if (All) {
      FSegments = std::move(Segments);
      FSegmentCount = N;
      FRowsPerSegment = Rows;
      return true;
    }
    // A partly successful round is given back before the next, so its segments do not take up the
    // memory the smaller ones need.
    for (uint8_t* Segment : Segments) GlobalFree(Segment);
    N *= 2;
    if (N >= FHeight) return false;
  }
}

void TPxBitmap::BuildScanlineTable() {
  FScanlineTable.clear();
  if (!FVclBitmap) return;
  int H = FVclBitmap->Height();
  FScanlineTable.reserve(static_cast<size_t>(H));
  for (int Y = 0; Y < H; ++Y) FScanlineTable.push_back(FVclBitmap->ScanLine(Y));
  // The key is taken after the rows, since asking a QImage for writable rows can change it.
  FVclKey = FVclBitmap->Image().cacheKey();
}

// Sizes the TBitmap, the caller's or a new one, and takes row length and row addresses from it.
// FPixelFormat may change here, so callers must read it again afterwards.
bool TPxBitmap::AllocateOnTBitmap() {
  int64_t Total = TotalPhysicalMemory();
  if (Total > 0 && Total < static_cast<int64_t>(FRowLen) * FHeight) return false;
  if (!HoldableOnTBitmap(FPixelFormat)) return false;
  try {
    if (!FVclBitmap) {
      FVclBitmap = new TBitmap;
      FExternalVclBitmap = false;
    }
    // Shrinking first means that the format changes below convert one pixel and not the whole old
    // image.
    FVclBitmap->SetSize(1, 1);
    FVclBitmap->SetPixelFormat(pfDevice);
    FVclBitmap->SetPixelFormat(VclFormatOf(FPixelFormat));
    // An 8-bit bitmap cannot hold 16-bit samples, so the image becomes px8g before bit count and
    // channels are set.
    if (FPixelFormat == px16g) FPixelFormat = px8g;
    FBitCount = PixelFormatBits[FPixelFormat];
    FChannelCount = PixelFormatChannels[FPixelFormat];
    FVclBitmap->SetSize(FWidth, FHeight);
    // A px8p image starts with the gray ramp too; SyncPalette puts its own colours in later.
    if (FPixelFormat == px8g || FPixelFormat == px8p) FVclBitmap->SetColorTable(GrayTable());
    FRowLen = FVclBitmap->BytesPerLine();
    BuildScanlineTable();
    // A QImage comes uninitialised; fresh pixels are zero in every storage.
    for (uint8_t* Row : FScanlineTable) std::memset(Row, 0, static_cast<size_t>(FRowLen));
  } catch (...) {
    return false;
  }
  return static_cast<int>(FScanlineTable.size()) == FHeight;
}

// Sets up the derived fields and finds storage for the shape already in the fields. The requested
// location is a wish: size and failed attempts can lead to another, so callers check FLocation
// afterwards.
bool TPxBitmap::AllocateImage() {
  if (FWidth < 1 || FHeight < 1 || FPixelFormat == pxNull || FPixelFormat >= kPixelFormatCount) return false;
  if (FPixelFormat == px8p) {
    FPalette.reset(new (std::nothrow) TRGB[256]());
    if (!FPalette) return false;
    FPaletteLength = 256;
  }
  FBitCount = PixelFormatBits[FPixelFormat];
  FChannelCount = PixelFormatChannels[FPixelFormat];
  // 10 pixels of 24 bits at an alignment of 32 are 240 bits, rounded up to 8 double words or 32
  // bytes.
  int64_t RowLen = AlignedRowLength64(FWidth, FBitCount, FRowAlignment);
  // Row lengths are kept as int, so longer rows are refused before the value is narrowed.
  if (RowLen <= 0 || RowLen > INT_MAX) return false;
  FRowLen = static_cast<int>(RowLen);
  int64_t Size = RowLen * FHeight;
  // Small images leave the file and large ones leave memory. With a threshold of 100 MB, 60 MB
  // goes to memory and 150 MB to a file; exactly 100 MB stays where it was asked for.
  if (FLocation == pxFile && Size < FMemoryThreshold) FLocation = pxMemory;
  if (FLocation == pxMemory && Size > FMemoryThreshold) FLocation = pxFile;
  // A file that cannot be created sends the image to memory, even above the threshold.
  if (FLocation == pxFile && !FIleBuffer->AllocateFile("IMG", true, Size)) FLocation = pxMemory;
  // A single block is tried first, as it gives evenly spaced rows; segments follow only when it
  // fails.
  if (FLocation == pxMemory && !AllocateBlock(Size) && !AllocateSegments()) {
    if (!FallBackToFile) return false;
    FLocation = pxFile;
    if (!FIleBuffer->AllocateFile("IMG", true, Size)) return false;
  }
  if (FLocation == pxTBitmap && !AllocateOnTBitmap()) return false;
  FUll = false;
  UpdateRowAccess();
  return true;
}

// Forgets the storage without freeing it, so it may only run after MoveImageTo has handed the
// pointers to another bitmap. A new file buffer replaces the one moved away because other methods
// use it without a null check.
void TPxBitmap::ResetEmpty() {
  FWidth = FHeight = FRowLen = FBitCount = FChannelCount = 0;
  FPixelFormat = pxNull;
  FPalette.reset();
  FPaletteLength = 0;
  FAlphaChannel.reset();
  FIsAlpha = false;
  FMemory = nullptr;
  FMemoryBlock = nullptr;
  FVclBitmap = nullptr;
  FVclKey = 0;
  FScanlineTable.clear();
  FMappedRow = nullptr;
  FMappedIndex = -1;
  FUll = false;
  FExternalVclBitmap = false;
  FExternalMemory = false;
  FSegments.clear();
  FSegmentCount = FRowsPerSegment = 0;
  FTopDown = 0;
  FRowBase = nullptr;
  FRowStep = 0;
  FLockedRows.clear();
  FIleBuffer = std::make_unique<TPxFileBuffer>();
}

// Hands storage, palette and alpha channel to Dest without copying pixels, so row pointers stay
// valid but now belong to Dest. What Dest held before is freed, and this bitmap is left empty at
// the same location.
void TPxBitmap::MoveImageTo(TPxBitmap& Dest) {
  if (&Dest == this) return;
  Dest.FreeImage(true);
  Dest.FWidth = FWidth;
  Dest.FHeight = FHeight;
  Dest.FBitCount = FBitCount;
  Dest.FChannelCount = FChannelCount;
  Dest.FRowLen = FRowLen;
  Dest.FPixelFormat = FPixelFormat;
  Dest.FPalette = std::move(FPalette);
  Dest.FPaletteLength = FPaletteLength;
  Dest.FAlphaChannel = std::move(FAlphaChannel);
  Dest.FIsAlpha = FIsAlpha;
  Dest.FMemory = FMemory;
  Dest.FMemoryBlock = FMemoryBlock;
  Dest.FBlockKind = FBlockKind;
  Dest.FVclBitmap = FVclBitmap;
  Dest.FVclKey = FVclKey;
  Dest.FScanlineTable = std::move(FScanlineTable);
  Dest.FMappedRow = FMappedRow;
  Dest.FMappedIndex = FMappedIndex;
  Dest.FMappedAccess = FMappedAccess;
  Dest.FLocation = FLocation;
  Dest.FUll = FUll;
  Dest.FExternalVclBitmap = FExternalVclBitmap;
  Dest.FExternalMemory = FExternalMemory;
  Dest.FSegments = std::move(FSegments);
  Dest.FSegmentCount = FSegmentCount;
  Dest.FRowsPerSegment = FRowsPerSegment;
  Dest.FTopDown = FTopDown;
  Dest.FBwMethod = FBwMethod;
  Dest.FRowAlignment = FRowAlignment;
  Dest.FAllocKind = FAllocKind;
  Dest.FIleBuffer = std::move(FIleBuffer);
  Dest.FLockedRows = std::move(FLockedRows);
  Dest.FRowBase = FRowBase;
  Dest.FRowStep = FRowStep;
  TPxLocation Location = FLocation;
  ResetEmpty();
  FLocation = Location;
}

// Copies the area both bitmaps share, row by row, without converting samples, so the pixel formats
// should match. Rows that cannot be reached on either side are skipped.
void TPxBitmap::CopyRowsFrom(TPxBitmap& Source) {
  TPxAccess SourceAccess = Source.FAccess, OwnAccess = FAccess;
  // File rows are mapped with the bitmap's current access, so the source is set to reading and the
  // target to writing for the copy; both are restored at the end.
  Source.FAccess = pxaRead;
  FAccess = pxaWrite;
  int Rows = std::min(FHeight, Source.FHeight);
  size_t Bytes = static_cast<size_t>(std::min(FRowLen, Source.FRowLen));
  // Clearing applies only when the image grows wider at the same depth. Going from 10 to 20 pixels
  // of 1 bit, the shared bytes also carry source padding, so bits from 10 onwards are cleared.
  int64_t ClearFromBit =
      FBitCount == Source.FBitCount && FWidth > Source.FWidth ? static_cast<int64_t>(Source.FWidth) * FBitCount : -1;
  for (int Y = 0; Y < Rows; ++Y) {
    uint8_t* Dst = GetScanline(Y);
    const uint8_t* Src = Source.GetScanline(Y);
    if (!Dst || !Src) continue;
    std::memcpy(Dst, Src, Bytes);
    // Columns beyond the source's width start at zero, not with its padding.
    if (ClearFromBit >= 0) ClearBitsFrom(Dst, ClearFromBit, FRowLen);
  }
  Source.FAccess = SourceAccess;
  FAccess = OwnAccess;
}

// Changes the width and keeps the pixels of the columns that remain. A TBitmap resizes itself;
// other storage is moved aside, allocated anew and copied back.
void TPxBitmap::SetWidth(int NewWidth) {
  if (NewWidth == FWidth) return;
  if (FAlphaChannel) FAlphaChannel->SetWidth(NewWidth);
  if (FLocation == pxTBitmap) {
    if (!FVclBitmap) {
      FVclBitmap = new TBitmap;
      FExternalVclBitmap = false;
    }
    FVclBitmap->SetWidth(NewWidth);
    // The TBitmap decides the real width and row length, and its rows may have moved, so all of
    // these are read again.
    FWidth = FVclBitmap->Width();
    FRowLen = FVclBitmap->BytesPerLine();
    BuildScanlineTable();
    UpdateRowAccess();
    return;
  }
  // Without an image there is nothing to copy; the width is just remembered.
  if (FPixelFormat == pxNull || FHeight <= 0) {
    FWidth = NewWidth;
    return;
  }
  TPxBitmap Temp;
  MoveImageTo(Temp);
  // The alpha channel already has the new width. It is held apart here and attached after
  // Allocate, which would drop an alpha channel of this bitmap.
  std::unique_ptr<TPxBitmap> Alpha = std::move(Temp.FAlphaChannel);
  Allocate(NewWidth, Temp.FHeight, Temp.FPixelFormat);
  CopyRowsFrom(Temp);
  if (Temp.FPaletteLength > 0 && FPaletteLength > 0) Temp.CopyPaletteTo(this);
  FIsAlpha = Temp.FIsAlpha;
  FAlphaChannel = std::move(Alpha);
  FUll = false;
}

// Works like SetWidth, but rows keep their index: a smaller height drops the highest rows, and
// added rows in newly allocated storage stay zero.
void TPxBitmap::SetHeight(int NewHeight) {
  if (NewHeight == FHeight) return;
  if (FAlphaChannel) FAlphaChannel->SetHeight(NewHeight);
  if (FLocation == pxTBitmap) {
    if (!FVclBitmap) {
      FVclBitmap = new TBitmap;
      FExternalVclBitmap = false;
    }
    FVclBitmap->SetHeight(NewHeight);
    FHeight = FVclBitmap->Height();
    BuildScanlineTable();
    UpdateRowAccess();
    return;
  }
  if (FPixelFormat == pxNull || FWidth <= 0) {
    FHeight = NewHeight;
    return;
  }
  TPxBitmap Temp;
  MoveImageTo(Temp);
  std::unique_ptr<TPxBitmap> Alpha = std::move(Temp.FAlphaChannel);
  Allocate(Temp.FWidth, NewHeight, Temp.FPixelFormat);
  CopyRowsFrom(Temp);
  if (Temp.FPaletteLength > 0 && FPaletteLength > 0) Temp.CopyPaletteTo(this);
  FIsAlpha = Temp.FIsAlpha;
  FAlphaChannel = std::move(Alpha);
  FUll = false;
}

// Accepts 8, 16, 32, 64 and 128 bits and ignores other values. An image in memory is copied to the
// new row length at once: 10 pixels of 8 bits take 10 bytes at 8, 12 at 32 and 16 at 64. Elsewhere
// the change waits for the next Allocate.
void TPxBitmap::SetRowAlignment(int Bits) {
  if (Bits == FRowAlignment) return;
  if (Bits != 8 && Bits != 16 && Bits != 32 && Bits != 64 && Bits != 128) return;
  FNeedsRealloc = true;
  FRowAlignment = Bits;
  if (FLocation != pxMemory || IsEmpty()) return;
  TPxBitmap Temp;
  MoveImageTo(Temp);
  FRowAlignment = Bits;
  std::unique_ptr<TPxBitmap> Alpha = std::move(Temp.FAlphaChannel);
  Allocate(Temp.FWidth, Temp.FHeight, Temp.FPixelFormat);
  CopyRowsFrom(Temp);
  if (Temp.FPaletteLength > 0 && FPaletteLength > 0) Temp.CopyPaletteTo(this);
  FIsAlpha = Temp.FIsAlpha;
  FAlphaChannel = std::move(Alpha);
  // Allocate has cleared the flag; set again, it makes the next Allocate build new storage even
  // for the same shape.
  FNeedsRealloc = true;
}

void TPxBitmap::SetLocation(TPxLocation Location) {
  if (Location == FLocation) return;
  MoveToLocation(Location);
  FNeedsRealloc = true;
}

// Moves the image aside, allocates at the new location and copies it over. The result can be
// another location than the one asked for, so callers must look at FLocation.
void TPxBitmap::MoveToLocation(TPxLocation Location) {
  TPxBitmap Temp;
  MoveImageTo(Temp);
  FRowAlignment = Temp.FRowAlignment;
  FLocation = Location;
  // An empty bitmap only takes over the location and keeps its remembered size and format for
  // later.
  if (Temp.IsEmpty()) {
    FWidth = Temp.FWidth;
    FHeight = Temp.FHeight;
    FPixelFormat = Temp.FPixelFormat;
    return;
  }
  bool Ok = Allocate(Temp.FWidth, Temp.FHeight, Temp.FPixelFormat);
  if (!Ok) {
    // The image cannot live there (a format a TBitmap cannot hold, no
    // memory): it stays where it was instead of being lost.
    Temp.MoveImageTo(*this);
    return;
  }
  // The size rules in AllocateImage can lead back to the old location, as when a small image is
  // asked into a file. The original then returns without a copy.
  if (FLocation == Temp.FLocation) {
    Temp.MoveImageTo(*this);
    return;
  }
  // A TBitmap holds px16g as px8g: the samples are converted (high bytes)
  // before the rows are copied, not lost.
  if (FPixelFormat != Temp.FPixelFormat) Temp.SetPixelFormat(FPixelFormat);
  // If the conversion did not give the new format, the rows are not copied, since their layouts
  // would differ.
  if (FPixelFormat == Temp.FPixelFormat) CopyRowsFrom(Temp);
  if (Temp.FPaletteLength > 0) Temp.CopyPaletteTo(this);
  SyncPalette();
  FIsAlpha = Temp.FIsAlpha;
  FUll = Temp.FUll;
  FAlphaChannel = std::move(Temp.FAlphaChannel);
}

TRGB TPxBitmap::GetPaletteEntry(int Index) {
  if (Index < 0 || Index >= FPaletteLength || !FPalette) return TRGB{};
  return FPalette[Index];
}

void TPxBitmap::SetPaletteEntry(int Index, TRGB Color) {
  if (Index < 0 || Index >= FPaletteLength || !FPalette) return;
  FPalette[Index] = Color;
  if (FLocation == pxTBitmap) SyncPalette();
}

// Replaces the palette with a copy of Count entries; a null pointer or a count of 0 or less
// removes it. Colors must not point into this bitmap's own palette, which is freed before the
// copy.
void TPxBitmap::SetPalette(const TRGB* Colors, int Count) {
  if (Count <= 0 || !Colors) {
    FPalette.reset();
    FPaletteLength = 0;
    return;
  }
  FPalette.reset(new TRGB[static_cast<size_t>(Count)]);
  std::memcpy(FPalette.get(), Colors, sizeof(TRGB) * static_cast<size_t>(Count));
  FPaletteLength = Count;
  SyncPalette();
}

// A source without a palette clears the one in Dest. A Dest that is no TPxBitmap, or is this
// bitmap, is left alone.
void TPxBitmap::CopyPaletteTo(TPxBaseBitmap* Dest) {
  auto* ADest = dynamic_cast<TPxBitmap*>(Dest);
  if (!ADest || ADest == this) return;
  ADest->FPalette.reset();
  ADest->FPaletteLength = 0;
  ADest->FPaletteUsed = 256;
  if (FPaletteLength > 0 && FPalette) {
    ADest->FPalette.reset(new TRGB[static_cast<size_t>(FPaletteLength)]);
    std::memcpy(ADest->FPalette.get(), FPalette.get(), sizeof(TRGB) * static_cast<size_t>(FPaletteLength));
    ADest->FPaletteLength = FPaletteLength;
    ADest->FPaletteUsed = FPaletteUsed;
    ADest->SyncPalette();
  }
}

void TPxBitmap::SyncPalette() {
  if (FLocation != pxTBitmap || !FVclBitmap || !FPalette || FPaletteLength <= 0) return;
  if (FVclBitmap->PixelFormat() != pf8bit && FVclBitmap->PixelFormat() != pf1bit) return;
  // A 1-bit bitmap has room for two colours and an 8-bit one for 256; further entries are left
  // out.
  int Count = FVclBitmap->PixelFormat() == pf1bit ? std::min(FPaletteLength, 2) : std::min(FPaletteLength, 256);
  QList<QRgb> Table(Count);
  for (int I = 0; I < Count; ++I) Table[I] = qRgb(FPalette[I].r, FPalette[I].g, FPalette[I].b);
  FVclBitmap->SetColorTable(Table);
  // Setting the table changes the image, so the new key is stored; otherwise SyncFromTBitmap would
  // take it for a change from outside.
  FVclKey = FVclBitmap->Image().cacheKey();
}

// Brings size, format, rows and palette up to date after someone has drawn on or resized the
// TBitmap directly. The image's cache key shows whether anything happened since the last look.
void TPxBitmap::SyncFromTBitmap() {
  if (!FVclBitmap) return;
  // A stored key of 0 means not yet read and forces the full pass.
  if (FVclBitmap->Image().cacheKey() == FVclKey && FVclKey != 0) return;
  TBitmap& Vb = *FVclBitmap;
  // Formats whose rows the image model cannot read become 24 bits, as
  // assigning such a bitmap does; reading them as 24-bit rows would run past them.
  TPixelFormat Pf = Vb.PixelFormat();
  if (!Vb.Empty() && Pf != pf1bit && Pf != pf8bit && Pf != pf24bit && Pf != pf32bit) Vb.SetPixelFormat(pf24bit);
  Pf = Vb.PixelFormat();
  TPxPixelFormat Format = px24RGB;
  QList<QRgb> Table = Vb.ColorTable();
  if (Pf == pf1bit) {
    Format = px1g;
  } else if (Pf == pf8bit) {
    bool Ramp = !Table.isEmpty();
    for (int I = 0; I < Table.size() && Ramp; ++I)
      Ramp = (Table[I] & 0xFFFFFF) == static_cast<QRgb>((I << 16) | (I << 8) | I);
    Format = FIsAlpha || Ramp ? px8g : px8p;
  } else if (Pf == pf32bit) {
    Format = px32RGB;
  }
  bool Changed = Vb.Width() != FWidth || Vb.Height() != FHeight || Format != FPixelFormat;
  if (Changed) {
    FWidth = Vb.Width();
    FHeight = Vb.Height();
    FPixelFormat = Format;
    FBitCount = PixelFormatBits[Format];
    FChannelCount = PixelFormatChannels[Format];
    FRowLen = Vb.BytesPerLine();
    // The alpha channel must have the size of the image; when it does not, it is allocated anew
    // and its old values are not kept.
    if (FAlphaChannel && (FAlphaChannel->FWidth != FWidth || FAlphaChannel->FHeight != FHeight))
      FAlphaChannel->Allocate(FWidth, FHeight, px8g);
  }
  FRowLen = Vb.BytesPerLine();
  // Needed even when the shape is the same, because a changed QImage may have moved to other pixel
  // memory.
  BuildScanlineTable();
  UpdateRowAccess();
  if (Format == px8p) {
    int Count = static_cast<int>(Table.size());
    // All 256 entries exist whatever the table's size, so each 8-bit pixel value has one; entries
    // beyond the table stay zero.
    FPalette.reset(new TRGB[256]());
    FPaletteLength = 256;
    for (int I = 0; I < Count && I < 256; ++I)
      FPalette[I] = TRGB{static_cast<uint8_t>(qBlue(Table[I])), static_cast<uint8_t>(qGreen(Table[I])),
                         static_cast<uint8_t>(qRed(Table[I]))};
  }
  FVclKey = Vb.Image().cacheKey();
}

// Makes Bitmap the storage of this image without copying pixels. A bitmap that is new here stays
// the caller's property and must live as long as it is used here. Null only frees the old image.
void TPxBitmap::EncapsulateTBitmap(TBitmap* Bitmap, bool FreeOld) {
  if (Bitmap && Bitmap == FVclBitmap) {
    TPxPixelFormat Cls = PxPixelFormatFromVCL(Bitmap->PixelFormat());
    // PxPixelFormatFromVCL gives px8p for 8 bits, gray or not, so an own px8g has to count as px8p
    // in the comparison.
    TPxPixelFormat Own = FPixelFormat == px8g ? px8p : FPixelFormat;
    if (Bitmap->Width() == FWidth && Bitmap->Height() == FHeight && Cls == Own) return;
  } else {
    // The old storage cannot be reached afterwards: free it, keeping the
    // alpha channel unless asked otherwise.
    FreeImage(FreeOld);
  }
  if (!Bitmap) return;
  // Passing in the TBitmap this image already owns must not turn it into an external one, or
  // FreeImage would no longer delete it.
  bool Own = Bitmap == FVclBitmap && !FExternalVclBitmap;
  FVclBitmap = Bitmap;
  FExternalVclBitmap = !Own;
  FWidth = Bitmap->Width();
  FHeight = Bitmap->Height();
  switch (Bitmap->PixelFormat()) {
    case pf1bit:
      FPixelFormat = px1g;
      break;
    case pf24bit:
      FPixelFormat = px24RGB;
      break;
    case pf32bit:
      FPixelFormat = px32RGB;
      break;
    default:
      break;
  }
  if (FPixelFormat == pxNull) FPixelFormat = px24RGB;
  FBitCount = PixelFormatBits[FPixelFormat];
  FChannelCount = PixelFormatChannels[FPixelFormat];
  FRowLen = Bitmap->BytesPerLine();
  FLocation = pxTBitmap;
  // With the key at 0 the sync below cannot return early; it settles px8g or px8p for 8-bit
  // bitmaps and builds the row table.
  FVclKey = 0;
  SyncFromTBitmap();
}

// Uses the caller's buffer as pixel memory without copying, aligning or freeing it. The buffer
// must hold Height rows of the length that FRowAlignment gives and must outlive its use here. A
// null buffer leaves the bitmap empty.
void TPxBitmap::UseExternalMemory(void* Buffer, int Width, int Height, TPxPixelFormat PixelFormat, bool FreeOld,
                                  uint8_t TopDown) {
  FreeImage(FreeOld);
  if (!Buffer) return;
  FWidth = Width;
  FHeight = Height;
  FPixelFormat = PixelFormat;
  FBitCount = PixelFormatBits[PixelFormat];
  FChannelCount = PixelFormatChannels[PixelFormat];
  FRowLen = AlignedRowLength(Width, FBitCount, FRowAlignment);
  FLocation = pxMemory;
  FExternalMemory = true;
  FMemory = static_cast<uint8_t*>(Buffer);
  FMemoryBlock = Buffer;
  FTopDown = TopDown;
  if (PixelFormat == px8p && !FPalette) {
    FPalette.reset(new TRGB[256]());
    FPaletteLength = 256;
  }
  // Without the flag, Allocate with the same shape would return early and go on using the caller's
  // buffer.
  FNeedsRealloc = true;
  UpdateRowAccess();
}

// Moves the image onto a TBitmap, where it stays, and returns null when the format cannot live
// there. A px16g image is px8g afterwards. The caller must not delete the result.
TBitmap* TPxBitmap::GetVclBitmap() {
  SetLocation(pxTBitmap);
  if (FLocation != pxTBitmap) return nullptr;
  ApplyRowOrderTransform();
  return FVclBitmap;
}

TCanvas* TPxBitmap::GetCanvas() {
  if (FLocation != pxTBitmap) SetLocation(pxTBitmap);
  if (FLocation != pxTBitmap || !FVclBitmap) return nullptr;
  ApplyRowOrderTransform();
  return &FVclBitmap->Canvas();
}

void TPxBitmap::ApplyRowOrderTransform() {
  if (!FVclBitmap) return;
  // For top-down images y becomes FHeight - 1 - y, so at height 10 a drawing at row 0 lands on row
  // 9. Otherwise the identity replaces any transform set before.
  FVclBitmap->Canvas().SetTransform(FTopDown ? QTransform(1, 0, 0, -1, 0, FHeight - 1) : QTransform());
}

// True unless a pixel or palette entry with unequal colour parts is found, and the search stops at
// the first one. For px8p the whole palette counts, including entries that no pixel uses.
bool TPxBitmap::IsGrayScale() {
  TPxPixelFormat Format = GetPixelFormat();
  switch (Format) {
    case px8p:
      for (int I = 0; I < FPaletteLength; ++I)
        if (FPalette[I].r != FPalette[I].g || FPalette[I].g != FPalette[I].b) return false;
      return true;
    case px24RGB:
    case px32RGB: {
      // Only the first three bytes of a pixel are compared; the fourth one of px32RGB has no say.
      int Step = Format == px24RGB ? 3 : 4;
      for (int Y = 0; Y < FHeight; ++Y) {
        const uint8_t* Row = GetScanline(Y);
        // Rows that cannot be reached are passed over and do not make the image coloured.
        if (!Row) continue;
        for (int X = 0; X < FWidth; ++X, Row += Step)
          if (Row[0] != Row[1] || Row[1] != Row[2]) return false;
      }
      return true;
    }
    case pxRGB48:
      for (int Y = 0; Y < FHeight; ++Y) {
        const uint8_t* Row = GetScanline(Y);
        if (!Row) continue;
        for (int X = 0; X < FWidth; ++X, Row += 6) {
          uint16_t R, G, B;
          // Copying the samples out avoids reading 16-bit values through a byte pointer that may
          // not be aligned for them.
          std::memcpy(&R, Row, 2);
          std::memcpy(&G, Row + 2, 2);
          std::memcpy(&B, Row + 4, 2);
          if (R != G || G != B) return false;
        }
      }
      return true;
    default:
      return true;
  }
}

}  // namespace vindral

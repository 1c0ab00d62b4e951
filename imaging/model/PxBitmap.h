#pragma once
// TPxBitmap: the in-memory image every reader, writer, processing operation
// and view works on. Pixels live in one memory block (rows bottom-up), in row
// segments (top-down, when one block cannot be had), in a temporary file
// (only the rows in use are in memory) or in a TBitmap (a QImage).
//
// Row access is cheap: GetScanline is one multiply and add for a memory
// block and is not a virtual call through a TPxBitmap. A row outside the image
// gives nullptr; the pixel accessors read 0 there and ignore writes.
//
// Fresh storage is always zero. A failed or short read or write of a
// file-backed row is reported by StorageFailed, which the I/O turns into its
// abort flag.

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/model/PxBitHelpers.h"
#include "imaging/model/PxFileBuffer.h"
#include "imaging/model/PxTypes.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Colors.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TPxMask;
class TPxDibbitmap;
struct TPxRenderJob;

// Row and column tables of a drawing, kept by a caller that paints the same
// geometry again (empty vectors are built by the driver).
struct TPxRenderTables {
  std::vector<uint8_t*> Rows;  // the destination's rows
  std::vector<int> X, Y;       // source column and row of each drawn column and row
};

enum TPxHorzAlign : uint8_t { ihaLeft = 0, ihaCenter = 1, ihaRight = 2 };
enum TPxVertAlign : uint8_t { ivaTop = 0, ivaCenter = 1, ivaBottom = 2 };

// Settings every bitmap reads (set at library start-up).
extern int64_t DefaultMemoryThreshold;  // bytes; -1 = not set
extern bool FallBackToFile;             // no memory: use the temporary file
extern bool UseMemorySegments;          // no single block: try row segments
// Test seam: pixel allocations above this many bytes fail (-1: no limit).
extern int64_t PxMaxBlockSize;

// The weights of every colour-to-gray path, in percent.
extern int GrayWeightRed;
extern int GrayWeightGreen;
extern int GrayWeightBlue;
inline int WeightedGray(int R, int G, int B) {
  return (R * GrayWeightRed + G * GrayWeightGreen + B * GrayWeightBlue) / 100;
}

// Total physical memory in bytes (0 when unknown).
int64_t TotalPhysicalMemory();

// The common base of TPxBitmap and TPxDibbitmap, so either can stand in for
// the other where only rows and the palette are needed.
class TPxBaseBitmap : public TObject {
 public:
  std::string ClassName() const override { return "TPxBaseBitmap"; }
  virtual uint8_t* GetScanline(int Row) = 0;
  virtual int GetBitCount() = 0;
  virtual int GetHeight() = 0;
  virtual int GetWidth() = 0;
  virtual TPxPixelFormat GetPixelFormat() = 0;
  virtual int GetRowLen() = 0;
  virtual TRGB* GetPalette() = 0;
  // Black outside the palette.
  virtual TRGB GetPaletteEntry(int Index) = 0;
  virtual void SetPaletteEntry(int Index, TRGB Color) = 0;
  virtual int GetPaletteLength() = 0;
  virtual bool Allocate(int Width, int Height, TPxPixelFormat PixelFormat) = 0;
  virtual void Assign(TObject* Source) = 0;
  virtual void CopyPaletteTo(TPxBaseBitmap* Dest) = 0;

  TPxAccess Access() const { return FAccess; }
  void SetAccess(TPxAccess Access) { FAccess = Access; }

 protected:
  TPxAccess FAccess = pxaReadWrite;
};

class TPxBitmap final : public TPxBaseBitmap {
 public:
  TPxBitmap();
  // CreateSized.
  TPxBitmap(int Width, int Height, TPxPixelFormat PixelFormat);
  ~TPxBitmap() override;
  TPxBitmap(const TPxBitmap&) = delete;
  TPxBitmap& operator=(const TPxBitmap&) = delete;
  std::string ClassName() const override { return "TPxBitmap"; }

  // ---- storage -----------------------------------------------------------
  bool Allocate(int Width, int Height, TPxPixelFormat PixelFormat) override;
  void FreeImage(bool FreeAlpha);
  bool IsEmpty() const { return FWidth == 0 || FHeight == 0 || FRowLen == 0 || FBitCount == 0; }

  // The first byte of row Row (0 is the top row); nullptr outside the image.
  // On pxFile only the row of the last call stays valid.
  uint8_t* GetScanline(int Row) override {
    if (static_cast<unsigned>(Row) >= static_cast<unsigned>(FHeight)) return nullptr;
    if (FRowBase) return FRowBase + static_cast<ptrdiff_t>(Row) * FRowStep;
    return ScanlineSlow(Row);
  }
  uint8_t* Scanline(int Row) { return GetScanline(Row); }
  // As GetScanline, but on pxFile the row stays valid until UnlockScanline.
  uint8_t* LockScanline(int Row);
  void UnlockScanline(int Row);
  void ReleaseMappedRows();

  int GetWidth() override { return SyncedField(FWidth); }
  int GetHeight() override { return SyncedField(FHeight); }
  int GetBitCount() override { return SyncedField(FBitCount); }
  TPxPixelFormat GetPixelFormat() override {
    if (FVclBitmap) SyncFromTBitmap();
    return FPixelFormat;
  }
  int GetRowLen() override { return SyncedField(FRowLen); }
  int GetChannelCount() { return SyncedField(FChannelCount); }
  int Width() { return GetWidth(); }
  int Height() { return GetHeight(); }
  int BitCount() { return GetBitCount(); }
  TPxPixelFormat PixelFormat() { return GetPixelFormat(); }
  int RowLen() { return GetRowLen(); }
  int ChannelCount() { return GetChannelCount(); }

  TRGB* GetPalette() override { return FPalette.get(); }
  TRGB GetPaletteEntry(int Index) override;
  void SetPaletteEntry(int Index, TRGB Color) override;
  int GetPaletteLength() override { return FPaletteLength; }
  // Replaces the palette by Count entries (none for 0).
  void SetPalette(const TRGB* Colors, int Count);
  void CopyPaletteTo(TPxBaseBitmap* Dest) override;
  void SyncPalette();
  int PaletteUsed() const { return FPaletteUsed; }
  void SetPaletteUsed(int Count) { FPaletteUsed = Count; }

  void SetWidth(int NewWidth);
  void SetHeight(int NewHeight);
  int RowAlignment() const { return FRowAlignment; }
  void SetRowAlignment(int Bits);
  TPxLocation Location() const { return FLocation; }
  void SetLocation(TPxLocation Location);
  // Hands this bitmap's storage to Dest; this bitmap is left empty.
  void MoveImageTo(TPxBitmap& Dest);

  // Uses a caller's TBitmap as the pixel storage (not owned).
  void EncapsulateTBitmap(TBitmap* Bitmap, bool FreeOld);
  // Uses a caller's pixel memory (not owned); TopDown 1: row 0 comes first.
  void UseExternalMemory(void* Buffer, int Width, int Height, TPxPixelFormat PixelFormat, bool FreeOld,
                         uint8_t TopDown);
  // Moves the image to pxTBitmap (when needed) and gives its TBitmap.
  TBitmap* GetVclBitmap();
  // Moves the image to pxTBitmap (when needed) and gives its canvas.
  TCanvas* GetCanvas();
  // Outside memory with rows top-down draws through a mirroring transform.
  void ApplyRowOrderTransform();
  void SyncFromTBitmap();
  bool IsGrayScale();

  // ---- drawing into a 24-bit destination --------------------------------------
  // Draws the source rectangle scaled into the destination rectangle of Dest
  // (px24RGB), nearest pixel through row and column tables, or first through
  // the resampler with Filter. Transparency 255 is opaque; UseAlpha blends by
  // the alpha channel; Operation is a TPxBlendOperation. ClipRect (right and
  // bottom exclusive) limits the drawn area. Tables: nullptr or FreeTables
  // builds and frees them; otherwise empty vectors are filled for reuse.
  void RenderToTPxBitmap(TPxBitmap& Dest, TPxRenderTables* Tables, const TRect* ClipRect, int DstX, int DstY,
                         int DstWidth, int DstHeight, int SrcX, int SrcY, int SrcWidth, int SrcHeight, bool UseAlpha,
                         bool ReuseRows, int Transparency, TResampleFilter Filter, bool FreeTables, uint8_t Operation);
  void RenderToTBitmap(TBitmap& Dest, TPxRenderTables* Tables, const TRect* ClipRect, int DstX, int DstY, int DstWidth,
                       int DstHeight, int SrcX, int SrcY, int SrcWidth, int SrcHeight, bool UseAlpha, bool ReuseRows,
                       int Transparency, TResampleFilter Filter, bool FreeTables, uint8_t Operation);
  void DrawToTBitmap(TBitmap& Dest, int DstX, int DstY, int DstWidth, int DstHeight, int SrcX, int SrcY, int SrcWidth,
                     int SrcHeight, int Transparency, TResampleFilter Filter, uint8_t Operation);
  void DrawToTPxBitmap(TPxBitmap& Dest, int DstX, int DstY, int DstWidth, int DstHeight, int SrcX, int SrcY,
                       int SrcWidth, int SrcHeight, int Transparency, TResampleFilter Filter, uint8_t Operation);
  // px1g and px24RGB sources into a px24RGB Dest with an alpha channel,
  // which receives the source alpha (or AlphaValue).
  void StretchRectTo(TPxBitmap& Dest, int DstX, int DstY, int DstWidth, int DstHeight, int SrcX, int SrcY, int SrcWidth,
                     int SrcHeight, TResampleFilter Filter, int AlphaValue);
  // The render kernels, one per pixel format, plain and alpha-blended.
  void RenderRGB24(const TPxRenderJob& Job);
  void RenderRGB24Alpha(const TPxRenderJob& Job);
  void RenderRGB32(const TPxRenderJob& Job);
  void RenderRGB32Alpha(const TPxRenderJob& Job);
  void Render1Bit(const TPxRenderJob& Job);
  void Render1BitAlpha(const TPxRenderJob& Job);
  void RenderGray8(const TPxRenderJob& Job);
  void RenderGray8Alpha(const TPxRenderJob& Job);
  void RenderPalette8(const TPxRenderJob& Job);
  void RenderPalette8Alpha(const TPxRenderJob& Job);
  void RenderGray16(const TPxRenderJob& Job);
  void RenderGray16Alpha(const TPxRenderJob& Job);
  void RenderFloat32(const TPxRenderJob& Job);
  void RenderFloat32Alpha(const TPxRenderJob& Job);
  void RenderCMYK(const TPxRenderJob& Job);
  void RenderCMYKAlpha(const TPxRenderJob& Job);
  void RenderCIELab(const TPxRenderJob& Job);
  void RenderCIELabAlpha(const TPxRenderJob& Job);
  void RenderRGB48(const TPxRenderJob& Job);
  void RenderRGB48Alpha(const TPxRenderJob& Job);

  // ---- the raw record "TPxBITMAPRAW" ---------------------------------------------
  // Bytes of the record for the current image.
  int64_t GetRawSize();
  // Writes the record to Buffer (GetRawSize bytes) or to Stream at its position.
  void SaveRaw(void* Buffer);
  void SaveRaw(TStream& Stream);
  // Reads a record; False for a wrong magic, a negative version, or a record
  // that is damaged or shorter than its sizes claim (the image is then
  // left as it was).
  bool LoadRaw(const void* Buffer, int64_t Size);
  bool LoadRaw(TStream& Stream);

  // ---- settings ------------------------------------------------------------
  int64_t MemoryThreshold() const { return FMemoryThreshold; }
  void SetMemoryThreshold(int64_t Bytes) { FMemoryThreshold = Bytes; }
  uint8_t BWMethod() const { return FBwMethod; }
  void SetBWMethod(uint8_t Method) { FBwMethod = Method; }
  double RangeMin() const { return FRangeMin; }
  double RangeMax() const { return FRangeMax; }
  void SetRange(double Min, double Max) {
    FRangeMin = Min;
    FRangeMax = Max;
  }
  void SetRangeMin(double Value) { FRangeMin = Value; }
  void SetRangeMax(double Value) { FRangeMax = Value; }
  int ChannelOffset(int Channel) const { return FChannelOffsets[Channel & 3]; }
  void SetChannelOffset(int Channel, int Value) { FChannelOffsets[Channel & 3] = Value; }
  bool Adjust() const { return FAdjust; }
  void SetAdjust(bool Value) { FAdjust = Value; }
  int Contrast() const { return FContrast; }
  void SetContrast(int Value) { FContrast = Value; }
  uint8_t AllocKind() const { return FAllocKind; }
  void SetAllocKind(uint8_t Kind) { FAllocKind = Kind; }
  bool NeedsRealloc() const { return FNeedsRealloc; }
  bool IsAlpha() const { return FIsAlpha; }
  void SetIsAlpha(bool Value) { FIsAlpha = Value; }
  bool Full() const { return FUll; }
  void SetFull(bool Value) { FUll = Value; }
  uint8_t TopDown() const { return FTopDown; }
  bool ExternalMemory() const { return FExternalMemory; }
  bool ExternalVclBitmap() const { return FExternalVclBitmap; }
  // The start of the pixel block (nullptr when not in one block).
  uint8_t* Memory() const { return FMemory; }
  int SegmentCount() const { return FSegmentCount; }
  int RowsPerSegment() const { return FRowsPerSegment; }
  TPxFileBuffer& FileBuffer() { return *FIleBuffer; }

  // True after a row of the temporary file could not be read or written
  // completely; cleared by ClearStorageFailed and by a new allocation.
  bool StorageFailed() const { return FIleBuffer->IOFailed(); }
  void ClearStorageFailed() { FIleBuffer->ClearIOFailed(); }

  // ---- pixels ----------------------------------------------------------------
  uint8_t GetByte(int X, int Y);
  void SetByte(int X, int Y, uint8_t Value);
  uint16_t GetWord(int X, int Y);
  void SetWord(int X, int Y, uint16_t Value);
  float GetSingle(int X, int Y);
  void SetSingle(int X, int Y, float Value);
  int32_t GetInt32(int X, int Y);
  void SetInt32(int X, int Y, int32_t Value);
  TRGB GetRGB(int X, int Y);
  void SetRGB(int X, int Y, TRGB Color);
  TRGB* GetRGBPixelPtr(int X, int Y);
  TRGB48 GetRGB48(int X, int Y);
  void SetRGB48(int X, int Y, TRGB48 Color);
  uint8_t GetAlpha(int X, int Y);
  void SetAlpha(int X, int Y, uint8_t Value);
  // Any format read as colour.
  TRGB GetPixelAsRGB(int X, int Y);

  void Fill(double Value);
  void FillRect(int X1, int Y1, int X2, int Y2, double Value);
  // Converts the image into PF (the alpha channel is kept).
  void SetPixelFormat(TPxPixelFormat PF);
  // Fills this bitmap (allocated at Source's size) from Source's pixels,
  // converting formats; Source may itself be converted to px24RGB first.
  void CopyAndConvertFormat(TPxBitmap& Source);

  // ---- alpha channel ---------------------------------------------------------
  // The alpha channel, created (all 255) on first use; nullptr for an alpha bitmap.
  TPxBitmap* GetAlphaChannel();
  bool HasAlphaChannel() const { return FAlphaChannel != nullptr; }
  void RemoveAlphaChannel(bool Merge, TColor Background);
  // Makes Alpha the alpha channel and hands back the previous one.
  std::unique_ptr<TPxBitmap> AttachAlphaChannel(std::unique_ptr<TPxBitmap> Alpha);
  // Takes the alpha channel away from the image (nullptr when none).
  std::unique_ptr<TPxBitmap> DetachAlphaChannel();
  void SyncFull();
  bool IsAllZero();

  // ---- whole-image copies and rectangles -------------------------------------
  // Copies a TPxBitmap or a TBitmap; other classes are ignored.
  void Assign(TObject* Source) override;
  void Assign(TPxBitmap& Source) { Assign(static_cast<TObject*>(&Source)); }
  // Size, format, pixels and palette; the own alpha channel stays.
  void AssignImage(TPxBitmap& Source);
  void AssignTBitmap(TBitmap& Bitmap);
  void CopyFromTPxDibbitmap(TPxDibbitmap* Source);
  void CopyFromTPxMask(TPxMask* Mask);
  void CopyToTPxMask(TPxMask& Mask);
  void CopyRectTo(TPxBitmap& Dest, int SrcX, int SrcY, int DstX, int DstY, int Width, int Height);
  void MergeAlphaRectTo(TPxBitmap& Dest, int SrcX, int SrcY, int DstX, int DstY, int Width, int Height);
  void MoveRect(int SrcX1, int SrcY1, int SrcX2, int SrcY2, int DstX, int DstY, double FillValue, bool Fill);
  // Canvas resize that keeps the content at the alignment; new pixels get
  // Background, new alpha AlphaFill.
  void Resize(int NewWidth, int NewHeight, double Background, int AlphaFill, TPxHorzAlign HorzAlign,
              TPxVertAlign VertAlign);
  // The mask's box as a new image with an alpha channel that is 0 outside
  // the selection; and back into Dest through the mask.
  void CopySelection(TPxBitmap& Dest, TPxMask& Mask);
  void PasteSelection(TPxBitmap& Dest, TPxMask& Mask);

 private:
  friend class TPxBitmapAccess;
  int SyncedField(int& Field) {
    if (FVclBitmap) SyncFromTBitmap();
    return Field;
  }
  uint8_t* ScanlineSlow(int Row);
  bool AllocateImage();
  void MoveToLocation(TPxLocation Location);
  bool AllocateBlock(int64_t Size);
  bool AllocateSegments();
  void FreeSegments();
  bool AllocateOnTBitmap();
  void BuildScanlineTable();
  void UpdateRowAccess();
  void ResetEmpty();
  void CopyRowsFrom(TPxBitmap& Source);
  void ConvertToBilevelFrom(TPxBitmap& Source);
  // What a format's colour routine leaves to the common drawing loop.
  struct TKernelOptions {
    bool Alpha = false;       // blend by the alpha channel and the job's transparency
    bool Adjusts = false;     // the format takes the image's adjustment and the job's blend method
    bool ReusesRows = false;  // a repeated source row may be copied from the last drawn one
  };
  template <typename Colour>
  void RenderKernel(const TPxRenderJob& Job, TKernelOptions Options, Colour AColour);

  std::unique_ptr<TPxFileBuffer> FIleBuffer;
  uint8_t* FMappedRow = nullptr;
  int FMappedIndex = -1;
  TPxAccess FMappedAccess = 0;
  std::unique_ptr<TRGB[]> FPalette;
  int FPaletteLength = 0;
  std::unique_ptr<TPxBitmap> FAlphaChannel;
  uint8_t* FMemory = nullptr;
  void* FMemoryBlock = nullptr;
  uint8_t FBlockKind = 2;  // the allocator of FMemoryBlock (AllocKind may change meanwhile)
  TBitmap* FVclBitmap = nullptr;
  std::vector<uint8_t*> FScanlineTable;
  int64_t FVclKey = 0;  // the TBitmap's image key at the last sync
  std::vector<std::pair<uint8_t*, int>> FLockedRows;
  uint8_t FTopDown = 0;
  int FWidth = 0, FHeight = 0, FBitCount = 0, FChannelCount = 0, FRowLen = 0;
  TPxPixelFormat FPixelFormat = pxNull;
  bool FIsAlpha = false;
  TPxLocation FLocation = pxFile;
  bool FUll = false;
  bool FExternalVclBitmap = false;
  bool FExternalMemory = false;
  int64_t FMemoryThreshold = 0;
  uint8_t FBwMethod = 1;
  int FPaletteUsed = 256;
  double FRangeMin = 0, FRangeMax = 0;
  int FChannelOffsets[4] = {0, 0, 0, 0};
  bool FAdjust = false;
  int FContrast = 0;
  int FRowAlignment = 32;
  uint8_t FAllocKind = 2;
  bool FNeedsRealloc = true;
  int FSegmentCount = 0, FRowsPerSegment = 0;
  std::vector<uint8_t*> FSegments;
  // One memory block or outside memory: row y is FRowBase + y * FRowStep.
  uint8_t* FRowBase = nullptr;
  ptrdiff_t FRowStep = 0;
};

}  // namespace vindral

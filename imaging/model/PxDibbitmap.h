#pragma once
// TPxDibbitmap: a bitmap whose 1- or 24-bit pixels live in a DIB section
// that the canvas can draw into (metafiles, video frames); rows are 32-bit
// aligned and bottom-up. TPxWorkBitmap: a bare row buffer of any depth for
// the resampler's intermediate rows. SafeStreamWrite: the writers' write
// call that turns a short write into their abort flag.

#include <cstdint>
#include <memory>

#include "imaging/model/PxBitmap.h"
#include "platform/graphics/DibSection.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TPxDibbitmap final : public TPxBaseBitmap {
 public:
  TPxDibbitmap() = default;
  ~TPxDibbitmap() override { FreeBits(); }
  TPxDibbitmap(const TPxDibbitmap&) = delete;
  TPxDibbitmap& operator=(const TPxDibbitmap&) = delete;
  std::string ClassName() const override { return "TPxDibbitmap"; }

  uint8_t* GetScanline(int Row) override;
  int GetBitCount() override { return FBitCount; }
  int GetHeight() override { return FHeight; }
  int GetWidth() override { return FWidth; }
  TPxPixelFormat GetPixelFormat() override { return FBitCount == 1 ? px1g : FBitCount == 24 ? px24RGB : pxNull; }
  int GetRowLen() override { return FRowLen; }
  TRGB* GetPalette() override { return nullptr; }
  TRGB GetPaletteEntry(int) override { return TRGB{}; }
  void SetPaletteEntry(int, TRGB) override {}
  int GetPaletteLength() override { return 0; }
  // px1g and px24RGB only.
  bool Allocate(int Width, int Height, TPxPixelFormat PixelFormat) override;
  void Assign(TObject* Source) override;
  void CopyPaletteTo(TPxBaseBitmap*) override {}

  bool AllocateBits(int Width, int Height, int BitCount);
  void FreeBits();
  // The first byte of the pixel block (the bottom row).
  uint8_t* Bits() { return FDib.Bits(); }
  // The drawing surface of the pixels.
  TDibSection& Dib() { return FDib; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }

 private:
  int FWidth = 0, FHeight = 0, FBitCount = 0, FRowLen = 0;
  TDibSection FDib;
};

class TPxWorkBitmap {
 public:
  TPxWorkBitmap() = default;
  TPxWorkBitmap(int Width, int Height, int BitsPerPixel);
  ~TPxWorkBitmap() { FreeBlock(); }
  TPxWorkBitmap(const TPxWorkBitmap&) = delete;
  TPxWorkBitmap& operator=(const TPxWorkBitmap&) = delete;

  // Nothing when all three equal the current values (the block keeps its
  // contents); a new zeroed block otherwise. False when it cannot be had.
  bool Allocate(int Width, int Height, int BitsPerPixel);
  void FreeBlock();
  // Rows are bottom-up; nullptr outside the buffer.
  uint8_t* GetScanline(int Row) {
    if (static_cast<unsigned>(Row) >= static_cast<unsigned>(FHeight) || !FBlock) return nullptr;
    return FBlock + static_cast<ptrdiff_t>(FRowLen) * (FHeight - 1 - Row);
  }
  uint8_t* GetBytePtr(int Row, int Index) {
    uint8_t* ARow = GetScanline(Row);
    return ARow ? ARow + Index : nullptr;
  }
  float* GetSinglePtr(int Row, int Index) {
    uint8_t* ARow = GetScanline(Row);
    return ARow ? reinterpret_cast<float*>(ARow) + Index : nullptr;
  }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int BitsPerPixel() const { return FBitsPerPixel; }
  int RowLen() const { return FRowLen; }

 private:
  int FWidth = 0, FHeight = 0, FBitsPerPixel = 0, FRowLen = 0;
  uint8_t* FBlock = nullptr;
};

// Writes Count bytes; when the stream takes fewer, Aborting becomes True (it
// is never set back here).
void SafeStreamWrite(TStream& Stream, bool& Aborting, const void* Buffer, int64_t Count);

}  // namespace vindral

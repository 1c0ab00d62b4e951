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
  int GetBitCount() override { return BitCount_; }
  int GetHeight() override { return Height_; }
  int GetWidth() override { return Width_; }
  TPxPixelFormat GetPixelFormat() override { return BitCount_ == 1 ? px1g : BitCount_ == 24 ? px24RGB : pxNull; }
  int GetRowLen() override { return RowLen_; }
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
  uint8_t* Bits() { return Dib_.Bits(); }
  // The drawing surface of the pixels.
  TDibSection& Dib() { return Dib_; }
  int Width() const { return Width_; }
  int Height() const { return Height_; }

 private:
  int Width_ = 0, Height_ = 0, BitCount_ = 0, RowLen_ = 0;
  TDibSection Dib_;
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
    if (static_cast<unsigned>(Row) >= static_cast<unsigned>(Height_) || !Block_) return nullptr;
    return Block_ + static_cast<ptrdiff_t>(RowLen_) * (Height_ - 1 - Row);
  }
  uint8_t* GetBytePtr(int Row, int Index) {
    uint8_t* row = GetScanline(Row);
    return row ? row + Index : nullptr;
  }
  float* GetSinglePtr(int Row, int Index) {
    uint8_t* row = GetScanline(Row);
    return row ? reinterpret_cast<float*>(row) + Index : nullptr;
  }
  int Width() const { return Width_; }
  int Height() const { return Height_; }
  int BitsPerPixel() const { return BitsPerPixel_; }
  int RowLen() const { return RowLen_; }

 private:
  int Width_ = 0, Height_ = 0, BitsPerPixel_ = 0, RowLen_ = 0;
  uint8_t* Block_ = nullptr;
};

// Writes Count bytes; when the stream takes fewer, Aborting becomes True (it
// is never set back here).
void SafeStreamWrite(TStream& Stream, bool& Aborting, const void* Buffer, int64_t Count);

}  // namespace vindral

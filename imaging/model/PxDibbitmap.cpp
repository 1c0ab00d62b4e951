#include "imaging/model/PxDibbitmap.h"

#include <cstring>

#include "imaging/model/PxBitHelpers.h"
#include "imaging/model/PxMemoryBlocks.h"

namespace vindral {

uint8_t* TPxDibbitmap::GetScanline(int Row) {
  uint8_t* bits = Dib_.Bits();
  if (!bits || static_cast<unsigned>(Row) >= static_cast<unsigned>(Height_)) return nullptr;
  return bits + static_cast<ptrdiff_t>(RowLen_) * (Height_ - 1 - Row);
}

bool TPxDibbitmap::Allocate(int Width, int Height, TPxPixelFormat PixelFormat) {
  if (PixelFormat == px1g) return AllocateBits(Width, Height, 1);
  if (PixelFormat == px24RGB) return AllocateBits(Width, Height, 24);
  return false;
}

void TPxDibbitmap::Assign(TObject* Source) {
  auto* source = dynamic_cast<TPxDibbitmap*>(Source);
  if (!source || source == this) return;
  if (!AllocateBits(source->Width_, source->Height_, source->BitCount_)) return;
  std::memcpy(Dib_.Bits(), source->Dib_.Bits(), static_cast<size_t>(RowLen_) * Height_);
}

bool TPxDibbitmap::AllocateBits(int Width, int Height, int BitCount) {
  if (Width < 1 || Height < 1) return false;
  FreeBits();
  if (!Dib_.Create(Width, Height, BitCount)) return false;
  Width_ = Width;
  Height_ = Height;
  BitCount_ = BitCount;
  RowLen_ = AlignedRowLength(Width, BitCount, 32);
  return true;
}

void TPxDibbitmap::FreeBits() {
  Dib_.Free();
  Width_ = Height_ = BitCount_ = RowLen_ = 0;
}

TPxWorkBitmap::TPxWorkBitmap(int Width, int Height, int BitsPerPixel) {
  if (Width > 0 && Height > 0) Allocate(Width, Height, BitsPerPixel);
}

bool TPxWorkBitmap::Allocate(int Width, int Height, int BitsPerPixel) {
  if (Block_ && Width == Width_ && Height == Height_ && BitsPerPixel == BitsPerPixel_) return true;
  FreeBlock();
  if (Width < 1 || Height < 1 || BitsPerPixel < 1) return false;
  int64_t rowLen = AlignedRowLength64(Width, BitsPerPixel, 32);
  Block_ = static_cast<uint8_t*>(AllocLargeBlock(static_cast<size_t>(rowLen * Height)));
  if (!Block_) return false;
  Width_ = Width;
  Height_ = Height;
  BitsPerPixel_ = BitsPerPixel;
  RowLen_ = static_cast<int>(rowLen);
  return true;
}

void TPxWorkBitmap::FreeBlock() {
  FreeLargeBlock(Block_);
  Block_ = nullptr;
  Width_ = Height_ = BitsPerPixel_ = RowLen_ = 0;
}

void SafeStreamWrite(TStream& Stream, bool& Aborting, const void* Buffer, int64_t Count) {
  if (Count <= 0) return;
  if (Stream.Write(Buffer, Count) < Count) Aborting = true;
}

}  // namespace vindral

/*
 * Provides two bottom-up pixel buffers with 32-bit aligned rows, one in a DIB section and one in a
 * plain memory block, plus a checked stream write. In both, the size fields are set only after the
 * memory has been obtained and are zeroed when it is released, so a failed allocation leaves an
 * empty bitmap.
 */
#include "imaging/model/PxDibbitmap.h"

#include <cstring>

#include "imaging/model/PxBitHelpers.h"
#include "imaging/model/PxMemoryBlocks.h"

namespace vindral {

uint8_t* TPxDibbitmap::GetScanline(int Row) {
  uint8_t* Bits = FDib.Bits();
  // The unsigned comparison rejects negative rows too. With 10 rows, row 0 starts 9 row lengths
  // into the block.
  if (!Bits || static_cast<unsigned>(Row) >= static_cast<unsigned>(FHeight)) return nullptr;
  return Bits + static_cast<ptrdiff_t>(FRowLen) * (FHeight - 1 - Row);
}

bool TPxDibbitmap::Allocate(int Width, int Height, TPxPixelFormat PixelFormat) {
  if (PixelFormat == px1g) return AllocateBits(Width, Height, 1);
  if (PixelFormat == px24RGB) return AllocateBits(Width, Height, 24);
  return false;
}

void TPxDibbitmap::Assign(TObject* Source) {
  auto* ASource = dynamic_cast<TPxDibbitmap*>(Source);
  // Assigning to itself must stop here, since AllocateBits would free the pixels about to be
  // copied.
  if (!ASource || ASource == this) return;
  if (!AllocateBits(ASource->FWidth, ASource->FHeight, ASource->FBitCount)) return;
  std::memcpy(FDib.Bits(), ASource->FDib.Bits(), static_cast<size_t>(FRowLen) * FHeight);
}

bool TPxDibbitmap::AllocateBits(int Width, int Height, int BitCount) {
  // A bad size returns before anything is freed, so the current pixels survive.
  if (Width < 1 || Height < 1) return false;
  FreeBits();
  if (!FDib.Create(Width, Height, BitCount)) return false;
  FWidth = Width;
  FHeight = Height;
  FBitCount = BitCount;
  FRowLen = AlignedRowLength(Width, BitCount, 32);
  return true;
}

void TPxDibbitmap::FreeBits() {
  FDib.Free();
  FWidth = FHeight = FBitCount = FRowLen = 0;
}

TPxWorkBitmap::TPxWorkBitmap(int Width, int Height, int BitsPerPixel) {
  if (Width > 0 && Height > 0) Allocate(Width, Height, BitsPerPixel);
}

bool TPxWorkBitmap::Allocate(int Width, int Height, int BitsPerPixel) {
  if (FBlock && Width == FWidth && Height == FHeight && BitsPerPixel == FBitsPerPixel) return true;
  FreeBlock();
  if (Width < 1 || Height < 1 || BitsPerPixel < 1) return false;
  // Computed in 64 bits so that row length times height does not overflow int.
  int64_t RowLen = AlignedRowLength64(Width, BitsPerPixel, 32);
  FBlock = static_cast<uint8_t*>(AllocLargeBlock(static_cast<size_t>(RowLen * Height)));
  if (!FBlock) return false;
  FWidth = Width;
  FHeight = Height;
  FBitsPerPixel = BitsPerPixel;
  FRowLen = static_cast<int>(RowLen);
  return true;
}

void TPxWorkBitmap::FreeBlock() {
  FreeLargeBlock(FBlock);
  FBlock = nullptr;
  FWidth = FHeight = FBitsPerPixel = FRowLen = 0;
}

void SafeStreamWrite(TStream& Stream, bool& Aborting, const void* Buffer, int64_t Count) {
  if (Count <= 0) return;
  // Aborting is only ever raised, so a caller can make several writes and test it once.
  if (Stream.Write(Buffer, Count) < Count) Aborting = true;
}

}  // namespace vindral

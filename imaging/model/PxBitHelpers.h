#pragma once
// Bit and byte-order helpers of the bitmap and the codecs, and the row-length
// rule of every bitmap, mask and codec buffer. Bit n of a bit string lives in
// byte n div 8 under the mask $80 shr (n mod 8): most significant bit first.

#include <cstdint>

#include "imaging/model/PxTypes.h"
#include "platform/graphics/Bitmap.h"

namespace vindral {

// Non-zero (the mask bit) when bit N is set.
inline int GetBit(const uint8_t* Data, int N) {
  return Data[N >> 3] & (0x80 >> (N & 7));
}
inline void SetBit(uint8_t* Data, int N, bool Value) {
  if (Value)
    Data[N >> 3] |= static_cast<uint8_t>(0x80 >> (N & 7));
  else
    Data[N >> 3] &= static_cast<uint8_t>(~(0x80 >> (N & 7)));
}

// The eight bits mirrored (bit 7 becomes bit 0), one table read.
extern const uint8_t ReversedBits[256];
inline void ReverseByteBits(uint8_t& B) {
  B = ReversedBits[B];
}
void ReverseDWordBits(uint32_t& D);

inline uint16_t SwapBytes16(uint16_t Value) {
  return static_cast<uint16_t>((Value >> 8) | (Value << 8));
}
inline uint32_t SwapBytes32(uint32_t Value) {
  return __builtin_bswap32(Value);
}
void SwapBytes16Array(uint16_t* Buffer, int Count);
inline uint16_t SwapBytes16If(uint16_t Value, bool Swap) {
  return Swap ? SwapBytes16(Value) : Value;
}
inline uint32_t SwapBytes32If(uint32_t Value, bool Swap) {
  return Swap ? SwapBytes32(Value) : Value;
}

// Consecutive set bits from the lowest set bit upwards; 0 for 0.
int BitFieldWidth(uint32_t Mask);
// Bits needed for N values; -1 for 0.
int CeilLog2(int N);

// Bytes of one row. Computed in 64 bits so that huge widths cannot wrap.
inline int64_t AlignedRowLength64(int64_t Width, int64_t BitsPerPixel, int64_t AlignBits) {
  if (AlignBits == 32) return ((Width * BitsPerPixel + 31) >> 5) * 4;
  if (AlignBits <= 0) AlignBits = 8;
  return ((Width * BitsPerPixel + AlignBits - 1) / AlignBits) * (AlignBits / 8);
}
inline int AlignedRowLength(int Width, int BitsPerPixel, int AlignBits) {
  return static_cast<int>(AlignedRowLength64(Width, BitsPerPixel, AlignBits));
}

// Bits of a TBitmap's pixel format: 1, 4, 8, 15, 16, 24, 32; 0 for pfDevice
// and pfCustom.
int PixelFormatBitCount(TPixelFormat PF);
// The TPxPixelFormat that holds such a bitmap: 1 bit px1g, 4 and 8 bits px8p,
// everything else px24RGB.
TPxPixelFormat PxPixelFormatFromVCL(TPixelFormat PF);
inline int VCLBitmapRowLength(int Width, TPixelFormat PF) {
  return AlignedRowLength(Width, PixelFormatBitCount(PF), 32);
}

}  // namespace vindral

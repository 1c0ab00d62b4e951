/*
 * Holds a table of mirrored bytes worked out at compile time, from which double words are
 * reversed, and small calculations on masks, counts and pixel formats.
 */
#include "imaging/model/PxBitHelpers.h"

namespace vindral {

namespace {
constexpr uint8_t Reverse(uint8_t V) {
  uint8_t R = 0;
  for (int I = 0; I < 8; ++I)
    if (V & (1 << I)) R |= static_cast<uint8_t>(0x80 >> I);
  return R;
}
struct Table {
  uint8_t v[256];
  constexpr Table() : v() {
    for (int I = 0; I < 256; ++I) v[I] = Reverse(static_cast<uint8_t>(I));
  }
};
constexpr Table kReversed;
}  // namespace

const uint8_t ReversedBits[256] = {
#define R4(i) kReversed.v[i], kReversed.v[i + 1], kReversed.v[i + 2], kReversed.v[i + 3]
#define R16(i) R4(i), R4(i + 4), R4(i + 8), R4(i + 12)
#define R64(i) R16(i), R16(i + 16), R16(i + 32), R16(i + 48)
    R64(0), R64(64), R64(128), R64(192)
#undef R64
#undef R16
#undef R4
};

void ReverseDWordBits(uint32_t& D) {
  // Mirroring each byte and swapping the byte order reverses all 32 bits: 0x00000001 becomes
  // 0x80000000.
  D = (uint32_t(ReversedBits[D & 0xFF]) << 24) | (uint32_t(ReversedBits[(D >> 8) & 0xFF]) << 16) |
      (uint32_t(ReversedBits[(D >> 16) & 0xFF]) << 8) | uint32_t(ReversedBits[D >> 24]);
}

void SwapBytes16Array(uint16_t* Buffer, int Count) {
  for (int I = 0; I < Count; ++I) Buffer[I] = SwapBytes16(Buffer[I]);
}

int BitFieldWidth(uint32_t Mask) {
  // Without this return the loop that shifts out the low zeros would not end. 0xF800 gives 5, and
  // 0x0F0F gives 4, as counting stops at the first gap.
  if (Mask == 0) return 0;
  while (!(Mask & 1)) Mask >>= 1;
  int Width = 0;
  while (Mask & 1) {
    ++Width;
    Mask >>= 1;
  }
  return Width;
}

int CeilLog2(int N) {
  if (N <= 0) return -1;
  unsigned U = static_cast<unsigned>(N);
  int High = 31 - __builtin_clz(U);
  // A power of two needs just its top bit's index, so 8 gives 3; other counts need one more, so 9
  // gives 4.
  return (U & (U - 1)) == 0 ? High : High + 1;
}

int PixelFormatBitCount(TPixelFormat PF) {
  // Only the low seven bits choose the format; a flag in the bit above them does not matter.
  switch (static_cast<TPixelFormat>(PF & 0x7F)) {
    case pf1bit:
      return 1;
    case pf4bit:
      return 4;
    case pf8bit:
      return 8;
    case pf15bit:
      return 15;
    case pf16bit:
      return 16;
    case pf24bit:
      return 24;
    case pf32bit:
      return 32;
    default:
      return 0;
  }
}

TPxPixelFormat PxPixelFormatFromVCL(TPixelFormat PF) {
  switch (PixelFormatBitCount(PF)) {
    case 1:
      return px1g;
    case 4:
    case 8:
      return px8p;
    default:
      return px24RGB;
  }
}

}  // namespace vindral

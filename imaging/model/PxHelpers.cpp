/*
 * Colour conversions, red/blue exchanges and bit-run copies that work directly on caller memory.
 * Colour triples lie in memory as blue, green, red, while a TColor has red in its lowest byte, so
 * the conversions reorder the channels. HSL values pass through doubles and return to bytes by
 * rounding. The pixel and bit routines trust the counts they are given, and only CopyBitsUnaligned
 * takes a limit for its source.
 */
#include "imaging/model/PxHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/model/PxBitmap.h"

namespace vindral {

int CeilToInt(double Value) {
  return static_cast<int>(std::ceil(Value));
}

void PxColorToTRGB(TColor Color, TRGB& Rgb) {
  TColor C = ColorToRGB(Color);
  // The braces fill b, g, r in that order: 0x123456 gives b = 0x12, g = 0x34, r = 0x56.
  Rgb = TRGB{static_cast<uint8_t>(C >> 16), static_cast<uint8_t>(C >> 8), static_cast<uint8_t>(C)};
}

int TRGBToGray(TRGB Rgb) {
  return WeightedGray(Rgb.r, Rgb.g, Rgb.b);
}

void ConvertRGBToHSL(TRGB Rgb, double& H, double& S, double& L) {
  double R = Rgb.r / 255.0, G = Rgb.g / 255.0, B = Rgb.b / 255.0;
  double Mx = std::max(R, std::max(G, B)), Mn = std::min(R, std::min(G, B));
  L = (Mx + Mn) / 2;
  // Gray has no hue, and leaving here keeps D, the divisor below, from being zero.
  if (Mx == Mn) {
    H = 0;
    S = 0;
    return;
  }
  double D = Mx - Mn;
  S = L > 0.5 ? D / (2 - Mx - Mn) : D / (Mx + Mn);
  // The largest channel picks a third of the colour circle, counted in sixths. Where green is
  // below blue the red case adds 6 to stay positive: (255, 0, 51) gives -0.2 + 6 = 5.8, so H is
  // about 0.967.
  if (Mx == R)
    H = (G - B) / D + (G < B ? 6 : 0);
  else if (Mx == G)
    H = (B - R) / D + 2;
  else
    H = (R - G) / D + 4;
  H /= 6;
  if (H < 0) H += 1;
  if (H >= 1) H -= 1;
}

namespace {
// P is the lowest and Q the highest channel level. Along the circle the channel climbs for one
// sixth, holds Q until one half, falls until two thirds and then rests at P.
double HueToChannel(double P, double Q, double T) {
  if (T < 0) T += 1;
  if (T > 1) T -= 1;
  if (T < 1.0 / 6) return P + (Q - P) * 6 * T;
  if (T < 0.5) return Q;
  if (T < 2.0 / 3) return P + (Q - P) * (2.0 / 3 - T) * 6;
  return P;
}
uint8_t ToByte(double V) {
  long R = static_cast<long>(std::nearbyint(V * 255));
  return static_cast<uint8_t>(R < 0 ? 0 : R > 255 ? 255 : R);
}
}  // namespace

void ConvertHSLToRGB(TRGB& Rgb, double H, double S, double L) {
  // One turn at most is corrected, so H should lie within -1..2.
  if (H < 0) H += 1;
  if (H > 1) H -= 1;
  S = std::clamp(S, 0.0, 1.0);
  L = std::clamp(L, 0.0, 1.0);
  if (S == 0) {
    uint8_t V = ToByte(L);
    Rgb = TRGB{V, V, V};
    return;
  }
  double Q = L < 0.5 ? L * (1 + S) : L + S - L * S;
  double P = 2 * L - Q;
  // The three channels read the same curve a third of a turn apart. H = 0, S = 1, L = 0.5 gives Q
  // = 1 and P = 0, hence 255, 0, 0.
  Rgb.r = ToByte(HueToChannel(P, Q, H + 1.0 / 3));
  Rgb.g = ToByte(HueToChannel(P, Q, H));
  Rgb.b = ToByte(HueToChannel(P, Q, H - 1.0 / 3));
}

void SwapRedBlue(void* Buffer, int Count) {
  auto* P = static_cast<uint8_t*>(Buffer);
  for (int I = 0; I < Count; ++I, P += 3) std::swap(P[0], P[2]);
}

// Has the parameter list of CopySwapRedBlue, so either can serve where that signature is expected;
// the source is ignored.
void SwapRedBlueInPlace(void* Buffer, const void*, int Count) {
  SwapRedBlue(Buffer, Count);
}

void SwapRedBlue48(void* Buffer, int Count) {
  auto* P = static_cast<uint8_t*>(Buffer);
  for (int I = 0; I < Count; ++I, P += 6) {
    uint8_t T[2];
    // Words are moved as bytes, which needs no alignment and leaves the byte order inside each
    // word alone.
    std::memcpy(T, P, 2);
    std::memcpy(P, P + 4, 2);
    std::memcpy(P + 4, T, 2);
  }
}

void CopySwapRedBlue(void* Dest, const void* Source, int Count) {
  auto* D = static_cast<uint8_t*>(Dest);
  auto* S = static_cast<const uint8_t*>(Source);
  for (int I = 0; I < Count; ++I, D += 3, S += 3) {
    // The first byte is overwritten before S[0] is read, so Dest must not be the source;
    // SwapRedBlue does the exchange in place.
    D[0] = S[2];
    D[1] = S[1];
    D[2] = S[0];
  }
}

void CopyBitsUnaligned(void* Dest, const void* Source, int DestBitOffset, int SourceBitOffset, int BitCount,
                       int SourceSize) {
  if (BitCount < 1 || DestBitOffset < 0 || SourceBitOffset < 0) return;
  auto* Dst = static_cast<uint8_t*>(Dest);
  auto* Src = static_cast<const uint8_t*>(Source) + (SourceBitOffset >> 3);
  int Sbit = SourceBitOffset & 7;
  Dst += DestBitOffset >> 3;
  int Dbit = DestBitOffset & 7;
  // SourceSize counts from the already advanced Src. Bits beyond it read as zero.
  auto SourceByte = [&](int I) -> unsigned { return I < SourceSize ? Src[I] : 0u; };
  if (Sbit == 0 && Dbit == 0) {
    int Whole = BitCount >> 3;
    int Available = SourceSize < Whole ? (SourceSize > 0 ? SourceSize : 0) : Whole;
    std::memcpy(Dst, Src, static_cast<size_t>(Available));
    if (Available < Whole) std::memset(Dst + Available, 0, static_cast<size_t>(Whole - Available));
    int Rest = BitCount & 7;
    if (Rest) {
      // Selects the Rest leading bits: 3 gives 0xE0, and the other five bits of the destination
      // byte survive.
      uint8_t Mask = static_cast<uint8_t>(0xFF00 >> Rest);
      Dst[Whole] = static_cast<uint8_t>((Dst[Whole] & ~Mask) | (SourceByte(Whole) & Mask));
    }
    return;
  }
  // Eight bits at a time: the source byte at bit position s, written over
  // the two destination bytes it straddles.
  int Done = 0, Si = 0;
  while (Done < BitCount) {
    // Only the last piece can be shorter than 8 bits, so Sbit and Dbit hold for the whole run
    // while both sides advance by one byte.
    int N = BitCount - Done < 8 ? BitCount - Done : 8;
    unsigned Next = Sbit + N > 8 ? SourceByte(Si + 1) : 0u;
    // Joins two source bytes and cuts out the eight bits from Sbit on: 0x15, 0xA0 with Sbit 3 give
    // 0xAD. With Dbit 6 the window below becomes 0x2B4, so 0x02 goes into the low two bits of
    // Dst[0] and 0xB4 into the high six of Dst[1].
    unsigned Bits = ((SourceByte(Si) << 8 | Next) << Sbit) >> 8 & 0xFF;
    unsigned Mask = (0xFF00u >> N) & 0xFF;  // the n leading bits
    Bits &= Mask;
    unsigned Wide = Bits << (8 - Dbit);  // 16-bit window over dst[0], dst[1]
    unsigned WideMask = Mask << (8 - Dbit);
    Dst[0] = static_cast<uint8_t>((Dst[0] & ~(WideMask >> 8)) | (Wide >> 8));
    // The second byte is touched only if the run reaches it, so nothing past the end of the
    // destination run is accessed.
    if (WideMask & 0xFF) Dst[1] = static_cast<uint8_t>((Dst[1] & ~(WideMask & 0xFF)) | (Wide & 0xFF));
    Done += N;
    ++Si;
    ++Dst;
  }
}

// Gives the plain bit-by-bit form of the copy. Offsets count from the start of each buffer, and no
// source limit applies.
void CopyBitsOneByOne(void* Dest, const void* Source, int DestBit, int SourceBit, int Count) {
  auto* Dst = static_cast<uint8_t*>(Dest);
  auto* Src = static_cast<const uint8_t*>(Source);
  for (int I = 0; I < Count; ++I) WriteBitMSB(Dst, DestBit + I, TestBitMSB(Src, SourceBit + I) != 0);
}

}  // namespace vindral

#pragma once
// Small helpers of the image model, processing and the codecs:
// colour triples, clamps, single bits, HSL, red/blue exchange and bit-run
// copies.

#include <cmath>
#include <cstdint>

#include "imaging/model/PxTypes.h"
#include "platform/graphics/Colors.h"

namespace vindral {

int CeilToInt(double Value);
inline TCMYK MakeCMYK(uint8_t C, uint8_t M, uint8_t Y, uint8_t K) {
  return TCMYK{C, M, Y, K};
}
inline TRGB MakeTRGB(uint8_t R, uint8_t G, uint8_t B) {
  return TRGB{B, G, R};
}
inline TColor TRGBToColor(TRGB Rgb) {
  return Rgb.r | (Rgb.g << 8) | (Rgb.b << 16);
}
// A system colour is resolved first.
void PxColorToTRGB(TColor Color, TRGB& Rgb);
inline TRGB PxColorToTRGB(TColor Color) {
  TRGB Rgb;
  PxColorToTRGB(Color, Rgb);
  return Rgb;
}
inline int MinOfInts(int A, int B) {
  return A < B ? A : B;
}
inline int MaxOfInts(int A, int B) {
  return A > B ? A : B;
}
inline double MinOfDoubles(double A, double B) {
  return A < B ? A : B;
}
inline int ClampInt(int Value, int Low, int High) {
  return Value < Low ? Low : Value > High ? High : Value;
}
inline int ClampByte(int Value) {
  return Value < 0 ? 0 : Value > 255 ? 255 : Value;
}
// Rounded to the nearest integer (halves to even) and held to 0..255.
inline uint8_t RoundByte(double Value) {
  const double R = std::nearbyint(Value);
  return static_cast<uint8_t>(R < 0 ? 0 : R > 255 ? 255 : R);
}
inline bool SameTRGB(TRGB A, TRGB B) {
  return A == B;
}
inline void ExchangeBytes(uint8_t& A, uint8_t& B) {
  uint8_t T = A;
  A = B;
  B = T;
}
inline int TestBitMSB(const uint8_t* Data, int N) {
  return Data[N >> 3] & (0x80 >> (N & 7));
}
inline void WriteBitMSB(uint8_t* Data, int N, bool Value) {
  if (Value)
    Data[N >> 3] |= static_cast<uint8_t>(0x80 >> (N & 7));
  else
    Data[N >> 3] &= static_cast<uint8_t>(~(0x80 >> (N & 7)));
}
// The weighted gray with the process-wide weights.
int TRGBToGray(TRGB Rgb);

// Hue 0..1 (wrapped), saturation and lightness 0..1; gray gives H = S = 0.
void ConvertRGBToHSL(TRGB Rgb, double& H, double& S, double& L);
void ConvertHSLToRGB(TRGB& Rgb, double H, double S, double L);

// Exchange the first and third byte (word) of Count 3-byte (6-byte) pixels.
void SwapRedBlue(void* Buffer, int Count);
void SwapRedBlueInPlace(void* Buffer, const void* Ignored, int Count);
void SwapRedBlue48(void* Buffer, int Count);
void CopySwapRedBlue(void* Dest, const void* Source, int Count);

// Copies BitCount bits, most significant bit first, from any bit offset of
// Source to any bit offset of Dest, keeping the destination bits around the
// run; reads at most SourceSize bytes from the byte of the first source bit.
void CopyBitsUnaligned(void* Dest, const void* Source, int DestBitOffset, int SourceBitOffset, int BitCount,
                       int SourceSize);
void CopyBitsOneByOne(void* Dest, const void* Source, int DestBit, int SourceBit, int Count);

}  // namespace vindral

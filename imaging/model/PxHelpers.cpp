#include "imaging/model/PxHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/model/PxBitmap.h"

namespace vindral {

int CeilToInt(double Value) { return static_cast<int>(std::ceil(Value)); }

void PxColorToTRGB(TColor Color, TRGB& Rgb) {
  TColor c = ColorToRGB(Color);
  Rgb = TRGB{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
}

int TRGBToGray(TRGB Rgb) { return WeightedGray(Rgb.r, Rgb.g, Rgb.b); }

void ConvertRGBToHSL(TRGB Rgb, double& H, double& S, double& L) {
  double r = Rgb.r / 255.0, g = Rgb.g / 255.0, b = Rgb.b / 255.0;
  double mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
  L = (mx + mn) / 2;
  if (mx == mn) {
    H = 0;
    S = 0;
    return;
  }
  double d = mx - mn;
  S = L > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
  if (mx == r)
    H = (g - b) / d + (g < b ? 6 : 0);
  else if (mx == g)
    H = (b - r) / d + 2;
  else
    H = (r - g) / d + 4;
  H /= 6;
  if (H < 0) H += 1;
  if (H >= 1) H -= 1;
}

namespace {
double HueToChannel(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}
uint8_t ToByte(double v) {
  long r = static_cast<long>(std::nearbyint(v * 255));
  return static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
}
}  // namespace

void ConvertHSLToRGB(TRGB& Rgb, double H, double S, double L) {
  if (H < 0) H += 1;
  if (H > 1) H -= 1;
  S = std::clamp(S, 0.0, 1.0);
  L = std::clamp(L, 0.0, 1.0);
  if (S == 0) {
    uint8_t v = ToByte(L);
    Rgb = TRGB{v, v, v};
    return;
  }
  double q = L < 0.5 ? L * (1 + S) : L + S - L * S;
  double p = 2 * L - q;
  Rgb.r = ToByte(HueToChannel(p, q, H + 1.0 / 3));
  Rgb.g = ToByte(HueToChannel(p, q, H));
  Rgb.b = ToByte(HueToChannel(p, q, H - 1.0 / 3));
}

void SwapRedBlue(void* Buffer, int Count) {
  auto* p = static_cast<uint8_t*>(Buffer);
  for (int i = 0; i < Count; ++i, p += 3) std::swap(p[0], p[2]);
}

void SwapRedBlueInPlace(void* Buffer, const void*, int Count) { SwapRedBlue(Buffer, Count); }

void SwapRedBlue48(void* Buffer, int Count) {
  auto* p = static_cast<uint8_t*>(Buffer);
  for (int i = 0; i < Count; ++i, p += 6) {
    uint8_t t[2];
    std::memcpy(t, p, 2);
    std::memcpy(p, p + 4, 2);
    std::memcpy(p + 4, t, 2);
  }
}

void CopySwapRedBlue(void* Dest, const void* Source, int Count) {
  auto* d = static_cast<uint8_t*>(Dest);
  auto* s = static_cast<const uint8_t*>(Source);
  for (int i = 0; i < Count; ++i, d += 3, s += 3) {
    d[0] = s[2];
    d[1] = s[1];
    d[2] = s[0];
  }
}

void CopyBitsUnaligned(void* Dest, const void* Source, int DestBitOffset, int SourceBitOffset, int BitCount,
                       int SourceSize) {
  if (BitCount < 1 || DestBitOffset < 0 || SourceBitOffset < 0) return;
  auto* dst = static_cast<uint8_t*>(Dest);
  auto* src = static_cast<const uint8_t*>(Source) + (SourceBitOffset >> 3);
  int sbit = SourceBitOffset & 7;
  dst += DestBitOffset >> 3;
  int dbit = DestBitOffset & 7;
  auto sourceByte = [&](int i) -> unsigned { return i < SourceSize ? src[i] : 0u; };
  if (sbit == 0 && dbit == 0) {
    int whole = BitCount >> 3;
    int available = SourceSize < whole ? (SourceSize > 0 ? SourceSize : 0) : whole;
    std::memcpy(dst, src, static_cast<size_t>(available));
    if (available < whole) std::memset(dst + available, 0, static_cast<size_t>(whole - available));
    int rest = BitCount & 7;
    if (rest) {
      uint8_t mask = static_cast<uint8_t>(0xFF00 >> rest);
      dst[whole] = static_cast<uint8_t>((dst[whole] & ~mask) | (sourceByte(whole) & mask));
    }
    return;
  }
  // Eight bits at a time: the source byte at bit position s, written over
  // the two destination bytes it straddles.
  int done = 0, si = 0;
  while (done < BitCount) {
    int n = BitCount - done < 8 ? BitCount - done : 8;
    unsigned next = sbit + n > 8 ? sourceByte(si + 1) : 0u;
    unsigned bits = ((sourceByte(si) << 8 | next) << sbit) >> 8 & 0xFF;
    unsigned mask = (0xFF00u >> n) & 0xFF;  // the n leading bits
    bits &= mask;
    unsigned wide = bits << (8 - dbit);     // 16-bit window over dst[0], dst[1]
    unsigned wideMask = mask << (8 - dbit);
    dst[0] = static_cast<uint8_t>((dst[0] & ~(wideMask >> 8)) | (wide >> 8));
    if (wideMask & 0xFF) dst[1] = static_cast<uint8_t>((dst[1] & ~(wideMask & 0xFF)) | (wide & 0xFF));
    done += n;
    ++si;
    ++dst;
  }
}

void CopyBitsOneByOne(void* Dest, const void* Source, int DestBit, int SourceBit, int Count) {
  auto* dst = static_cast<uint8_t*>(Dest);
  auto* src = static_cast<const uint8_t*>(Source);
  for (int i = 0; i < Count; ++i) WriteBitMSB(dst, DestBit + i, TestBitMSB(src, SourceBit + i) != 0);
}

}  // namespace vindral

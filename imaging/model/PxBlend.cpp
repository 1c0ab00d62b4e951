#include "imaging/model/PxBlend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxGeometry.h"
#include "imaging/model/PxHelpers.h"

namespace vindral {

namespace {

inline int Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

int Channel(int S, int D, uint8_t op) {
  switch (op) {
    case pxboAdd: return Clamp(D + S);
    case pxboDifference: return std::abs(D - S);
    case pxboDivide: return D / std::max(S, 1);
    case pxboMultiply: return (S * D) >> 8;
    case pxboOr: return D | S;
    case pxboAnd: return D & S;
    case pxboXor: return D ^ S;
    case pxboLighten: return std::max(D, S);
    case pxboDarken: return std::min(D, S);
    case pxboAverage: return (D + S) >> 1;
    case pxboScreen: return static_cast<int>(255 - (255 - D) * (255 - S) / 255.0);
    case pxboNegation: return 255 - std::abs(255 - S - D);
    case pxboExclusion: return (D + S - (S * D) / 128) & 0xFF;
    case pxboOverlay: return D >= 128 ? 255 - (((255 - D) * (255 - S)) >> 7) : (S * D) >> 7;
    case pxboHardLight: return S >= 128 ? 255 - (((255 - D) * (255 - S)) >> 7) : (S * D) >> 7;
    case pxboSoftLight: {
      double s = S / 255.0, d = D / 255.0;
      double v = s >= 0.5 ? std::sqrt(d) * (2 * s - 1) + 2 * d * (1 - s) : d * d * (1 - 2 * s) + 2 * s * d;
      return static_cast<int>(v * 255);
    }
    case pxboSoftLightInteger: {
      int c = 255 - (((255 - D) * (255 - S)) >> 8) - ((S * D) >> 8);
      return (((S * D) >> 8) + ((D * c) >> 8)) & 0xFF;
    }
    case pxboColorDodge: return S == 255 ? 255 : std::min(D * 256 / (255 - S), 255);
    case pxboColorBurn: return S == 0 ? 0 : std::max(255 - ((255 - D) * 256) / S, 0);
    case pxboInverseColorDodge: return D == 255 ? 255 : std::min(S * 256 / (255 - D), 255);
    case pxboInverseColorBurn: return D == 0 ? 0 : std::max(255 - ((255 - S) * 256) / D, 0);
    case pxboSoftDodge:
      if (S + D < 256) return S == 255 ? 255 : std::min(D * 128 / (255 - S), 255);
      return std::max(255 - ((255 - S) * 128) / D, 0);
    case pxboSoftBurn:
      if (S + D < 256) return D == 255 ? 255 : std::min(S * 128 / (255 - D), 255);
      return std::max(255 - ((255 - D) * 128) / S, 0);
    case pxboReflect: return S == 255 ? 255 : std::min(D * D / (255 - S), 255);
    case pxboGlow: return D == 255 ? 255 : std::min(S * S / (255 - D), 255);
    case pxboFreeze: return S == 0 ? 0 : std::max(255 - (255 - D) * (255 - D) / S, 0);
    case pxboHeat: return D == 0 ? 0 : std::max(255 - (255 - S) * (255 - S) / D, 0);
    case pxboSubtractiveAdd: return Clamp(D + S - 256);
    case pxboCosineInterpolation: return std::min(CosineRamp[S] + CosineRamp[D], 255);
    case pxboStamp: return Clamp(D + 2 * S - 256);
    default: return D;
  }
}

inline uint8_t RoundClamp(double v) { return static_cast<uint8_t>(Clamp(static_cast<int>(std::nearbyint(v)))); }

}  // namespace

void BlendPixels(TRGB Source, TRGB& Dest, uint8_t Operation, int Row) {
  switch (Operation) {
    case pxboCopy: Dest = Source; return;
    case pxboRedOnly: Dest.r = Source.r; return;
    case pxboGreenOnly: Dest.g = Source.g; return;
    case pxboBlueOnly: Dest.b = Source.b; return;
    case pxboHue:
    case pxboSaturation:
    case pxboColor:
    case pxboHueLightness: {
      double sh, ss, sl, dh, ds, dl;
      ConvertRGBToHSL(Source, sh, ss, sl);
      ConvertRGBToHSL(Dest, dh, ds, dl);
      if (Operation == pxboHue) ConvertHSLToRGB(Dest, sh, ds, dl);
      if (Operation == pxboSaturation) ConvertHSLToRGB(Dest, dh, ss, dl);
      if (Operation == pxboColor) ConvertHSLToRGB(Dest, sh, ss, dl);
      if (Operation == pxboHueLightness) ConvertHSLToRGB(Dest, sh, ds, sl);
      return;
    }
    case pxboGrayAnaglyph: {
      uint8_t right = static_cast<uint8_t>(WeightedGray(Source.r, Source.g, Source.b));
      Dest.r = static_cast<uint8_t>(WeightedGray(Dest.r, Dest.g, Dest.b));
      Dest.g = Dest.b = right;
      return;
    }
    case pxboColorAnaglyph:
      Dest.g = Source.g;
      Dest.b = Source.b;
      return;
    case pxboOptimizedAnaglyph: {
      double dr = Dest.r, dg = Dest.g, db = Dest.b, sr = Source.r, sg = Source.g, sb = Source.b;
      Dest.r = RoundClamp(0.4561 * dr + 0.500484 * dg + 0.176381 * db - 0.0434706 * sr - 0.0879388 * sg - 0.00155529 * sb);
      Dest.g = RoundClamp(-0.0400822 * dr - 0.0378246 * dg - 0.0157589 * db + 0.378476 * sr + 0.73364 * sg - 0.0184503 * sb);
      Dest.b = RoundClamp(-0.0152161 * dr - 0.0205971 * dg - 0.00546856 * db - 0.0721527 * sr - 0.112961 * sg + 1.2264 * sb);
      return;
    }
    case pxboEvenRows:
      if (Row % 2 == 0) Dest = Source;
      return;
    case pxboOddRows:
      if (Row % 2 != 0) Dest = Source;
      return;
    default:
      if (Operation >= kBlendOperationCount) return;
      Dest.r = static_cast<uint8_t>(Channel(Source.r, Dest.r, Operation));
      Dest.g = static_cast<uint8_t>(Channel(Source.g, Dest.g, Operation));
      Dest.b = static_cast<uint8_t>(Channel(Source.b, Dest.b, Operation));
      return;
  }
}

}  // namespace vindral

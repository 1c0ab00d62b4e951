/*
 * Combines one source pixel into one destination pixel in place. BlendPixels itself handles the
 * operations that need the whole colour or the row number, and passes the other valid ones to
 * Channel, once each for red, green and blue. Channel computes in int, so sums and products may
 * exceed a byte before the result is narrowed. The code keeps no state of its own between calls.
 */
#include "imaging/model/PxBlend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxGeometry.h"
#include "imaging/model/PxHelpers.h"

namespace vindral {

namespace {

inline int Clamp(int V) {
  return V < 0 ? 0 : V > 255 ? 255 : V;
}

int Channel(int S, int D, uint8_t Op) {
  switch (Op) {
    case pxboAdd:
      return Clamp(D + S);
    case pxboDifference:
      return std::abs(D - S);
    case pxboDivide:
      // A source of 0 divides by 1 and so leaves D unchanged.
      return D / std::max(S, 1);
    case pxboMultiply:
      return (S * D) >> 8;
    case pxboOr:
      return D | S;
    case pxboAnd:
      return D & S;
    case pxboXor:
      return D ^ S;
    case pxboLighten:
      return std::max(D, S);
    case pxboDarken:
      return std::min(D, S);
    case pxboAverage:
      return (D + S) >> 1;
    case pxboScreen:
      return static_cast<int>(255 - (255 - D) * (255 - S) / 255.0);
    case pxboNegation:
      // Peaks where S + D is 255 and falls off on both sides: 200 and 100 give 255 - 45 = 210.
      return 255 - std::abs(255 - S - D);
    case pxboExclusion:
      return (D + S - (S * D) / 128) & 0xFF;
    case pxboOverlay:
      // D picks the branch: dark values multiply, light ones screen, both doubled by shifting 7
      // bits instead of 8. D = 64 with S = 100 gives 6400 >> 7 = 50. Hard light is the same
      // formula with S picking.
      return D >= 128 ? 255 - (((255 - D) * (255 - S)) >> 7) : (S * D) >> 7;
    case pxboHardLight:
      return S >= 128 ? 255 - (((255 - D) * (255 - S)) >> 7) : (S * D) >> 7;
    case pxboSoftLight: {
      double AS = S / 255.0, AD = D / 255.0;
      // Both branches meet at AS = 0.5, where V equals AD. S = 255 gives the square root of AD, S
      // = 0 its square, so D = 128 darkens to 64.
      double V = AS >= 0.5 ? std::sqrt(AD) * (2 * AS - 1) + 2 * AD * (1 - AS) : AD * AD * (1 - 2 * AS) + 2 * AS * AD;
      return static_cast<int>(V * 255);
    }
    case pxboSoftLightInteger: {
      // C is the screen result minus the multiply result; D then weights how much of it is added
      // to the multiply result. S = D = 128 gives C = 128 and 64 + 64 = 128.
      int C = 255 - (((255 - D) * (255 - S)) >> 8) - ((S * D) >> 8);
      return (((S * D) >> 8) + ((D * C) >> 8)) & 0xFF;
    }
    case pxboColorDodge:
      // In the dodge, burn and quadratic cases that follow, the equality test catches the input
      // that would make the divisor zero.
      return S == 255 ? 255 : std::min(D * 256 / (255 - S), 255);
    case pxboColorBurn:
      return S == 0 ? 0 : std::max(255 - ((255 - D) * 256) / S, 0);
    case pxboInverseColorDodge:
      return D == 255 ? 255 : std::min(S * 256 / (255 - D), 255);
    case pxboInverseColorBurn:
      return D == 0 ? 0 : std::max(255 - ((255 - S) * 256) / D, 0);
    case pxboSoftDodge:
      if (S + D < 256) return S == 255 ? 255 : std::min(D * 128 / (255 - S), 255);
      // Here S + D is at least 256 and S at most 255, so D is at least 1 and the division is
      // defined. Soft burn relies on the same argument for S.
      return std::max(255 - ((255 - S) * 128) / D, 0);
    case pxboSoftBurn:
      if (S + D < 256) return D == 255 ? 255 : std::min(S * 128 / (255 - D), 255);
      return std::max(255 - ((255 - D) * 128) / S, 0);
    case pxboReflect:
      return S == 255 ? 255 : std::min(D * D / (255 - S), 255);
    case pxboGlow:
      return D == 255 ? 255 : std::min(S * S / (255 - D), 255);
    case pxboFreeze:
      return S == 0 ? 0 : std::max(255 - (255 - D) * (255 - D) / S, 0);
    case pxboHeat:
      return D == 0 ? 0 : std::max(255 - (255 - S) * (255 - S) / D, 0);
    case pxboSubtractiveAdd:
      return Clamp(D + S - 256);
    case pxboCosineInterpolation:
      return std::min(CosineRamp[S] + CosineRamp[D], 255);
    case pxboStamp:
      // A source of 128 leaves D unchanged; each step away from it moves D by two.
      return Clamp(D + 2 * S - 256);
    default:
      return D;
  }
}

inline uint8_t RoundClamp(double V) {
  return static_cast<uint8_t>(Clamp(static_cast<int>(std::nearbyint(V))));
}

}  // namespace

void BlendPixels(TRGB Source, TRGB& Dest, uint8_t Operation, int Row) {
  switch (Operation) {
    case pxboCopy:
      Dest = Source;
      return;
    case pxboRedOnly:
      Dest.r = Source.r;
      return;
    case pxboGreenOnly:
      Dest.g = Source.g;
      return;
    case pxboBlueOnly:
      Dest.b = Source.b;
      return;
    case pxboHue:
    case pxboSaturation:
    case pxboColor:
    case pxboHueLightness: {
      double Sh, Ss, Sl, Dh, Ds, Dl;
      ConvertRGBToHSL(Source, Sh, Ss, Sl);
      ConvertRGBToHSL(Dest, Dh, Ds, Dl);
      // Both colours were converted before this point because these calls overwrite Dest. Exactly
      // one of the four tests matches.
      if (Operation == pxboHue) ConvertHSLToRGB(Dest, Sh, Ds, Dl);
      if (Operation == pxboSaturation) ConvertHSLToRGB(Dest, Dh, Ss, Dl);
      if (Operation == pxboColor) ConvertHSLToRGB(Dest, Sh, Ss, Dl);
      if (Operation == pxboHueLightness) ConvertHSLToRGB(Dest, Sh, Ds, Sl);
      return;
    }
    case pxboGrayAnaglyph: {
      uint8_t Right = static_cast<uint8_t>(WeightedGray(Source.r, Source.g, Source.b));
      // Red must be written first: it needs the old green and blue of Dest, which the next line
      // replaces.
      Dest.r = static_cast<uint8_t>(WeightedGray(Dest.r, Dest.g, Dest.b));
      Dest.g = Dest.b = Right;
      return;
    }
    case pxboColorAnaglyph:
      Dest.g = Source.g;
      Dest.b = Source.b;
      return;
    case pxboOptimizedAnaglyph: {
      // Copies are taken because each output channel mixes all six inputs, and Dest changes from
      // the first assignment on. Each set of weights sums to about 1, so equal greys stay grey.
      // Negative weights and partial sums above 1 can leave the byte range, hence RoundClamp.
      double Dr = Dest.r, Dg = Dest.g, Db = Dest.b, Sr = Source.r, Sg = Source.g, Sb = Source.b;
      Dest.r =
          RoundClamp(0.4561 * Dr + 0.500484 * Dg + 0.176381 * Db - 0.0434706 * Sr - 0.0879388 * Sg - 0.00155529 * Sb);
      Dest.g =
          RoundClamp(-0.0400822 * Dr - 0.0378246 * Dg - 0.0157589 * Db + 0.378476 * Sr + 0.73364 * Sg - 0.0184503 * Sb);
      Dest.b =
          RoundClamp(-0.0152161 * Dr - 0.0205971 * Dg - 0.00546856 * Db - 0.0721527 * Sr - 0.112961 * Sg + 1.2264 * Sb);
      return;
    }
    case pxboEvenRows:
      if (Row % 2 == 0) Dest = Source;
      return;
    case pxboOddRows:
      // Comparing with 0 rather than 1 also covers negative odd rows, whose remainder is -1.
      if (Row % 2 != 0) Dest = Source;
      return;
    default:
      // Numbers past the last operation leave Dest untouched.
      if (Operation >= kBlendOperationCount) return;
      Dest.r = static_cast<uint8_t>(Channel(Source.r, Dest.r, Operation));
      Dest.g = static_cast<uint8_t>(Channel(Source.g, Dest.g, Operation));
      Dest.b = static_cast<uint8_t>(Channel(Source.b, Dest.b, Operation));
      return;
  }
}

}  // namespace vindral

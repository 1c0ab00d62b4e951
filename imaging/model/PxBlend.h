#pragma once
// The blend operations of the render kernels: one source colour combined
// into one destination colour.

#include <cstdint>

#include "imaging/model/PxTypes.h"

namespace vindral {

enum TPxBlendOperation : uint8_t {
  pxboCopy = 0,
  pxboAdd,
  pxboDifference,
  pxboDivide,
  pxboMultiply,
  pxboOr,
  pxboAnd,
  pxboXor,
  pxboLighten,
  pxboDarken,
  pxboAverage,
  pxboScreen,
  pxboNegation,
  pxboExclusion,
  pxboOverlay,
  pxboHardLight,
  pxboSoftLight,
  pxboSoftLightInteger,
  pxboColorDodge,
  pxboColorBurn,
  pxboInverseColorDodge,
  pxboInverseColorBurn,
  pxboSoftDodge,
  pxboSoftBurn,
  pxboReflect,
  pxboGlow,
  pxboFreeze,
  pxboHeat,
  pxboSubtractiveAdd,
  pxboCosineInterpolation,
  pxboStamp,
  pxboRedOnly,
  pxboGreenOnly,
  pxboBlueOnly,
  pxboHue,
  pxboSaturation,
  pxboColor,
  pxboHueLightness,
  pxboGrayAnaglyph,
  pxboColorAnaglyph,
  pxboOptimizedAnaglyph,
  pxboEvenRows,
  pxboOddRows,
};
constexpr int kBlendOperationCount = 43;

// Combines Source into Dest by Operation; Row (the destination row) matters
// only to the row-interleaving operations. Other values leave Dest alone.
void BlendPixels(TRGB Source, TRGB& Dest, uint8_t Operation, int Row);

}  // namespace vindral

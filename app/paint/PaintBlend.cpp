/*
 * Mixes a base colour with a paint colour by a numbered method. BlendPixel sends the channel
 * methods, and numbers outside the list, through BlendChannel; the others swap parts of the base's
 * hue, saturation and lightness for the paint's and convert back.
 */
#include "app/paint/PaintBlend.h"

#include <algorithm>
#include <cstdlib>

#include "imaging/model/PxHelpers.h"

namespace vindral {

int BlendChannel(int Method, int B, int P) {
  switch (Method) {
    case pmNormal:
      return P;
    case pmDarken:
      return std::min(B, P);
    case pmMultiply:
      // Adding 255 before the shift keeps white exact: 255 * 255 + 255 = 65280, and that shifted
      // by 8 is 255.
      return (B * P + 255) >> 8;
    case pmLighten:
      return std::max(B, P);
    case pmScreen:
      return 255 - (((255 - B) * (255 - P) + 255) >> 8);
    case pmDifference:
      return std::abs(B - P);
    case pmExclusion:
      return B + P - ((B * P) >> 7);
    case pmNegation:
      return 255 - std::abs(255 - B - P);
    case pmOverlay:
      return B < 128 ? (B * P) >> 7 : 255 - (((255 - B) * (255 - P)) >> 7);
    case pmHardLight:
      return P < 128 ? (B * P) >> 7 : 255 - (((255 - B) * (255 - P)) >> 7);
    case pmSoftLight: {
      const int M = (B * P + 255) >> 8;
      const int S = 255 - (((255 - B) * (255 - P) + 255) >> 8);
      // Slides from the multiply result to the screen result as the base gets brighter.
      return M + (((S - M) * B + 255) >> 8);
    }
    default:
      return P;
  }
}

namespace {
uint8_t ToChannel(int V) {
  return static_cast<uint8_t>(std::clamp(V, 0, 255));
}
}  // namespace

TRGB BlendPixel(int Method, TRGB B, TRGB P, double Hp, double Sp, double Lp) {
  // Unknown numbers end in BlendChannel's default and give the plain paint colour.
  if (IsChannelMethod(Method) || Method < 0 || Method >= kPaintMethodCount)
    return TRGB{ToChannel(BlendChannel(Method, B.b, P.b)), ToChannel(BlendChannel(Method, B.g, P.g)),
                ToChannel(BlendChannel(Method, B.r, P.r))};
  double Hb = 0, Sb = 0, Lb = 0;
  ConvertRGBToHSL(B, Hb, Sb, Lb);
  TRGB R;
  switch (Method) {
    case pmHue:
      ConvertHSLToRGB(R, Hp, Sb, Lb);
      break;
    case pmSaturation:
      ConvertHSLToRGB(R, Hb, Sp, Lb);
      break;
    case pmColor:
      ConvertHSLToRGB(R, Hp, Sp, Lb);
      break;
    default:
      ConvertHSLToRGB(R, Hb, Sb, Lp);
      break;
  }
  return R;
}

}  // namespace vindral

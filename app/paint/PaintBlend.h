#pragma once
// The fifteen blend methods of the paint tools ("Methode:"), index = item of
// the tool panel's method list. B is the base channel, P the paint channel.

#include <cstdint>

#include "imaging/model/PxTypes.h"

namespace vindral {

enum TPaintMethod : uint8_t {
  pmNormal,
  pmDarken,
  pmMultiply,
  pmLighten,
  pmScreen,
  pmDifference,
  pmExclusion,
  pmNegation,
  pmOverlay,
  pmHardLight,
  pmSoftLight,
  pmHue,
  pmSaturation,
  pmColor,
  pmLuminosity
};
constexpr int kPaintMethodCount = 15;

// Method 0 to 10 work channel by channel.
inline bool IsChannelMethod(int Method) {
  return Method >= pmNormal && Method <= pmSoftLight;
}

// One channel by method 0 to 10; any other method gives P. The result may
// lie outside 0..255 only where the formula says so; callers clamp.
int BlendChannel(int Method, int B, int P);

// The whole pixel; the hue, saturation and lightness of P come precomputed
// because a stroke paints one colour over many pixels.
TRGB BlendPixel(int Method, TRGB B, TRGB P, double Hp, double Sp, double Lp);

}  // namespace vindral

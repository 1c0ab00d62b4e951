/*
 * Makes a bilevel picture whose Color0 is the darker colour: when the conversion yields the
 * lighter one first, the colours and all row bits are swapped together, so each pixel keeps its
 * colour; a failed conversion returns null.
 */
#include "imaging/formats/PxCodecHelpers.h"

#include "imaging/processing/PxBlackWhite.h"

namespace vindral {

std::unique_ptr<TPxBitmap> MakeBilevelDarkFirst(TPxBitmap& Source, TRGB& Color0, TRGB& Color1) {
  std::unique_ptr<TPxBitmap> bilevel = MakeBilevelFromTwoColors(Source, Color0, Color1);
  if (!bilevel) return nullptr;
  if (WeightedGray(Color0.r, Color0.g, Color0.b) > WeightedGray(Color1.r, Color1.g, Color1.b)) {
    std::swap(Color0, Color1);
    for (int y = 0; y < bilevel->Height(); ++y) {
      uint8_t* line = bilevel->Scanline(y);
      for (int i = 0; i < bilevel->RowLen(); ++i) line[i] = static_cast<uint8_t>(~line[i]);
    }
  }
  return bilevel;
}

}  // namespace vindral

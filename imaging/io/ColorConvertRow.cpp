/*
 * Converts a row of pixels by one of two paths. The ICC transform is tried first when colour
 * management is on and a valid, not yet applied source profile and a valid target exist; if it
 * fails, the row goes on to fixed kernels. Those convert several layouts into B,G,R, and B,G,R
 * into CMYK, Lab or gray.
 */
#include "imaging/io/ColorConvertRow.h"

#include <cstring>

#include "imaging/io/IOParamsVals.h"
#include "imaging/io/PxIOHelpers.h"
#include "imaging/model/PxColorSpaces.h"
#include "imaging/model/PxHelpers.h"

namespace vindral {

TColorConvertProc ColorConvertProc = ConvertColorRow;
bool EnableCMS = false;

namespace {

// The profile the row is converted from: the file's own, or the fallback
// when the file brought none that works.
TPxICC* SourceProfile(TIOParamsVals& Params) {
  TPxICC* AInput = Params.InputICCProfile();
  TPxICC* Aux = Params.AuxICCProfile();
  // Without a fallback the file's profile is returned even if null or invalid, so the caller has
  // to test it again.
  if (!Aux || (AInput && AInput->IsValid())) return AInput;
  return Aux;
}

}  // namespace

void ConvertColorRow(void* Source, int SourceFormat, void* Dest, TIOParamsVals* Params, int Count, int DestFormat) {
  if (!Source || !Dest || Count <= 0) return;
  if (EnableCMS && Params) {
    TPxICC* ASource = SourceProfile(*Params);
    if (ASource && ASource->IsValid() && !ASource->Applied()) {
      TPxICC& ATarget = Params->GetOutputICCProfile();
      if (ATarget.IsValid() && ASource->Transform(ATarget, SourceFormat, Count, Dest, Source, 0, 0, DestFormat)) return;
    }
  }
  auto* AS = static_cast<uint8_t*>(Source);
  auto* AD = static_cast<uint8_t*>(Dest);
  if (DestFormat == 1) {
    TRGB* AOut = static_cast<TRGB*>(Dest);
    switch (SourceFormat) {
      case 0:
        CopySwapRedBlue(Dest, Source, Count);
        return;
      case 1:
        // memmove stays correct when Source and Dest overlap.
        std::memmove(Dest, Source, static_cast<size_t>(Count) * 3);
        return;
      case 2:
        CMYKToRGBRow(static_cast<const TCMYK*>(Source), AOut, Count);
        return;
      case 3:
        // CMYKToRGBRow takes inverted ink, so plain values are flipped in place first: full ink
        // 255 becomes 0. Source must be writable, and converting the same row again would flip it
        // back.
        for (int AI = 0; AI < Count * 4; ++AI) AS[AI] = static_cast<uint8_t>(255 - AS[AI]);
        CMYKToRGBRow(static_cast<const TCMYK*>(Source), AOut, Count);
        return;
      case 4:
        for (int AI = 0; AI < Count; ++AI) {
          TCIELab Lab;
          std::memcpy(&Lab, AS + 3 * AI, 3);
          AOut[AI] = CIELabToRGB(Lab);
        }
        return;
      case 6:  // words low byte first: the high byte is the second
        // TRGB is filled blue first, so the third word leads. Only high bytes are kept: a red word
        // 0x1234, stored as 34 12, gives 0x12.
        for (int AI = 0; AI < Count; ++AI) AOut[AI] = TRGB{AS[6 * AI + 5], AS[6 * AI + 3], AS[6 * AI + 1]};
        return;
      case 7:  // words high byte first
        for (int AI = 0; AI < Count; ++AI) AOut[AI] = TRGB{AS[6 * AI + 4], AS[6 * AI + 2], AS[6 * AI]};
        return;
      case 8:
        for (int AI = 0; AI < Count; ++AI) AOut[AI] = YCbCrToTRGB(AS[3 * AI], AS[3 * AI + 1], AS[3 * AI + 2]);
        return;
      default:
        return;
    }
  }
  // Target format 1 has returned above; the kernels below read TRGB pixels only.
  if (SourceFormat != 1) return;
  const TRGB* AIn = static_cast<const TRGB*>(Source);
  switch (DestFormat) {
    case 2:
      RGBToCMYKRow(AIn, static_cast<TCMYK*>(Dest), Count);
      return;
    case 4:
      for (int AI = 0; AI < Count; ++AI) {
        TCIELab Lab = RGBToCIELab(AIn[AI]);
        std::memcpy(AD + 3 * AI, &Lab, 3);
      }
      return;
    case 5:
      for (int AI = 0; AI < Count; ++AI) AD[AI] = static_cast<uint8_t>(TRGBToGray(AIn[AI]));
      return;
    default:
      return;
  }
}

}  // namespace vindral

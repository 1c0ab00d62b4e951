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
  TPxICC* input = Params.InputICCProfile();
  TPxICC* aux = Params.AuxICCProfile();
  if (!aux || (input && input->IsValid())) return input;
  return aux;
}

}  // namespace

void ConvertColorRow(void* Source, int SourceFormat, void* Dest, TIOParamsVals* Params, int Count, int DestFormat) {
  if (!Source || !Dest || Count <= 0) return;
  if (EnableCMS && Params) {
    TPxICC* source = SourceProfile(*Params);
    if (source && source->IsValid() && !source->Applied()) {
      TPxICC& target = Params->GetOutputICCProfile();
      if (target.IsValid() && source->Transform(target, SourceFormat, Count, Dest, Source, 0, 0, DestFormat)) return;
    }
  }
  auto* s = static_cast<uint8_t*>(Source);
  auto* d = static_cast<uint8_t*>(Dest);
  if (DestFormat == 1) {
    TRGB* out = static_cast<TRGB*>(Dest);
    switch (SourceFormat) {
      case 0:
        CopySwapRedBlue(Dest, Source, Count);
        return;
      case 1:
        std::memmove(Dest, Source, static_cast<size_t>(Count) * 3);
        return;
      case 2:
        CMYKToRGBRow(static_cast<const TCMYK*>(Source), out, Count);
        return;
      case 3:
        for (int i = 0; i < Count * 4; ++i) s[i] = static_cast<uint8_t>(255 - s[i]);
        CMYKToRGBRow(static_cast<const TCMYK*>(Source), out, Count);
        return;
      case 4:
        for (int i = 0; i < Count; ++i) {
          TCIELab lab;
          std::memcpy(&lab, s + 3 * i, 3);
          out[i] = CIELabToRGB(lab);
        }
        return;
      case 6:  // words low byte first: the high byte is the second
        for (int i = 0; i < Count; ++i) out[i] = TRGB{s[6 * i + 5], s[6 * i + 3], s[6 * i + 1]};
        return;
      case 7:  // words high byte first
        for (int i = 0; i < Count; ++i) out[i] = TRGB{s[6 * i + 4], s[6 * i + 2], s[6 * i]};
        return;
      case 8:
        for (int i = 0; i < Count; ++i) out[i] = YCbCrToTRGB(s[3 * i], s[3 * i + 1], s[3 * i + 2]);
        return;
      default:
        return;
    }
  }
  if (SourceFormat != 1) return;
  const TRGB* in = static_cast<const TRGB*>(Source);
  switch (DestFormat) {
    case 2:
      RGBToCMYKRow(in, static_cast<TCMYK*>(Dest), Count);
      return;
    case 4:
      for (int i = 0; i < Count; ++i) {
        TCIELab lab = RGBToCIELab(in[i]);
        std::memcpy(d + 3 * i, &lab, 3);
      }
      return;
    case 5:
      for (int i = 0; i < Count; ++i) d[i] = static_cast<uint8_t>(TRGBToGray(in[i]));
      return;
    default:
      return;
  }
}

}  // namespace vindral

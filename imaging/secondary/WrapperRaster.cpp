/*
 * Adapts two picture classes to the procedures of the format registry. Each reader loads a local
 * graphic and copies its pixels and properties out, so nothing of the graphic outlives the call.
 * Reader errors do not leave as exceptions: Guarded turns them into the abort flag, which the
 * caller has to check in Progress. RegisterAdapterFormats ties the readers, the refusing writer
 * and the negative probe to their ids.
 */
#include "imaging/secondary/WrapperRaster.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>

#include "imaging/io/IOParamsVals.h"
#include "imaging/secondary/GraphicStrings.h"
#include "imaging/secondary/PCDGraphic.h"
#include "imaging/secondary/PSPGraphic.h"

namespace vindral {

namespace {

// NaN needs its own test because clamp would let it through and converting it to int is undefined.
// Otherwise -5 gives 0 and 2e9 gives 1,000,000.
int RoundDpi(float Value) {
  // Files can claim any resolution: past 0 … 1,000,000 it stops at the ends.
  if (std::isnan(Value)) return 0;
  // Clamping comes before the cast, since a float outside the range of int has no defined
  // conversion.
  return static_cast<int>(std::clamp(std::nearbyint(Value), 0.0f, 1000000.0f));
}

// Runs a reader's step; its exceptions become the abort flag (and the
// message the dispatcher records).
template <typename F>
bool Guarded(TProgressRec& Progress, F Step) {
  try {
    Step();
    return true;
  } catch (const std::exception& AE) {
    // An earlier message is kept, and Message itself may be null. Exceptions not derived from
    // std::exception pass through.
    if (Progress.Message && Progress.Message->empty()) *Progress.Message = AE.what();
    Progress.SetAborting();
    return false;
  }
}

}  // namespace

void ReadPhotoCD(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress, bool Preview) {
  TPCDGraphic AGraphic;
  if (Preview) {
    Guarded(Progress, [&] {
      const int64_t APos = Stream.Position();
      const bool AOk = AGraphic.ReadProperties(Stream, 2);
      Stream.SetPosition(APos);
      // Raised inside Guarded, so a refused header ends as an abort, before any field of Params is
      // set.
      if (!AOk) RaiseInvalidGraphicFmt(GraphicStrings::gesInvalidImage, {"PCD"});
      Params.BitsPerSample = AGraphic.Properties.BitsPerSample;
      Params.SamplesPerPixel = AGraphic.Properties.SamplesPerPixel;
      Params.Width = AGraphic.Properties.Width;
      Params.Height = AGraphic.Properties.Height;
      Params.SetDpiX(RoundDpi(AGraphic.Properties.ResolutionX));
      Params.SetDpiY(RoundDpi(AGraphic.Properties.ResolutionY));
    });
    return;
  }
  if (!Guarded(Progress, [&] { AGraphic.LoadFromStream(Stream); })) return;
  const TImageProperties& AP = AGraphic.Properties;
  Params.BitsPerSample = AP.BitsPerSample;
  Params.SamplesPerPixel = AP.SamplesPerPixel;
  Params.Width = AP.Width;
  Params.Height = AP.Height;
  Params.SetDpiX(RoundDpi(AP.ResolutionX));
  Params.SetDpiY(RoundDpi(AP.ResolutionY));
  // Pictures of more than three samples are reduced to 24 bits before the bitmap is handed over.
  if (AP.SamplesPerPixel > 3) AGraphic.SetPixelFormat(pf24bit);
  Bitmap.AssignTBitmap(AGraphic);
}

void ReadPaintShopPro(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress, bool Preview) {
  TPSPGraphic AGraphic;
  if (Preview) {
    Guarded(Progress, [&] {
      const int64_t APos = Stream.Position();
      const bool AOk = AGraphic.ReadProperties(Stream, 0);
      Stream.SetPosition(APos);
      if (!AOk) RaiseInvalidGraphicFmt(GraphicStrings::gesInvalidImage, {"PSP"});
      // Depth, sample count and resolution are fixed values here, the same as after a full load;
      // only the size comes from the header.
      Params.BitsPerSample = 8;
      Params.SamplesPerPixel = 3;
      Params.Width = AGraphic.Properties.Width;
      Params.Height = AGraphic.Properties.Height;
      Params.SetDpiX(72);
      Params.SetDpiY(72);
    });
    return;
  }
  if (!Guarded(Progress, [&] { AGraphic.LoadFromStream(Stream); })) return;
  Bitmap.AssignTBitmap(AGraphic);
  Params.BitsPerSample = 8;
  Params.SamplesPerPixel = 3;
  // The size is taken from Bitmap, so the assignment above has to come first.
  Params.Width = Bitmap.Width();
  Params.Height = Bitmap.Height();
  Params.SetDpiX(72);
  Params.SetDpiY(72);
}

// Sets only the abort flag and leaves the message alone.
void RefuseWrite(TStream&, TPxBitmap&, TIOParamsVals&, TProgressRec& Progress) {
  Progress.SetAborting();
}

bool NeverDetected(TStream&, int) {
  return false;
}

void RegisterAdapterFormats() {
  static std::once_flag Once;
  // Concurrent first callers wait here until both entries are in, so none returns to a half-filled
  // registry.
  std::call_once(Once, [] {
    auto AEntry = [](int Id, const char* Name, const char* Ext, TPxReadProc Read) {
      auto AInfo = std::make_unique<TPxFileFormatInfo>();
      AInfo->FileType = Id;
      AInfo->Description = Name;
      AInfo->Extensions = Ext;
      AInfo->BuiltIn = false;
      AInfo->PreviewPages = 0;
      AInfo->ReadProc = std::move(Read);
      AInfo->WriteProc = RefuseWrite;
      AInfo->TryProc = NeverDetected;
      // Ownership of the entry passes to the registry; AInfo is empty afterwards.
      AddFileFormat(std::move(AInfo));
    };
    AEntry(ioPCD, "Kodak Photo-CD", "PCD", ReadPhotoCD);
    AEntry(ioPSP, "PaintShopPro", "PSP", ReadPaintShopPro);
  });
}

}  // namespace vindral

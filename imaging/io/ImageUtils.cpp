/*
 * Packs and unpacks colours, copies bitmaps and loads pictures for a document. Loading branches on
 * the extension: other files go straight into the caller's TRasterIO once the RAW settings are in
 * place, while an AVI frame is read by a second TRasterIO and handed across as a BMP in memory.
 */
#include "imaging/io/ImageUtils.h"

#include <filesystem>

#include "imaging/model/PxSystemHelpers.h"

namespace vindral {

TRGB IntToRGB(int32_t Value) {
  // The top byte is ignored: 0x00112233 gives red 0x11, green 0x22 and blue 0x33.
  const auto V = static_cast<uint32_t>(Value);
  TRGB R;
  R.b = static_cast<uint8_t>(V);
  R.g = static_cast<uint8_t>(V >> 8);
  R.r = static_cast<uint8_t>(V >> 16);
  return R;
}

int32_t RGBToInt(TRGB RGB) {
  return static_cast<int32_t>(RGB.b | (RGB.g << 8) | (RGB.r << 16));
}

TRGB ColorToTRGB(TColor Color) {
  const auto V = static_cast<uint32_t>(Color);
  TRGB R;
  // Red sits in the low byte here, so 0x00112233 gives red 0x33 and blue 0x11, the reverse of
  // IntToRGB.
  R.r = static_cast<uint8_t>(V);
  R.g = static_cast<uint8_t>(V >> 8);
  R.b = static_cast<uint8_t>(V >> 16);
  return R;
}

void CopyPxBitmap(TPxBitmap& Source, TPxBitmap& Dest) {
  Dest.SetWidth(Source.Width());
  Dest.SetHeight(Source.Height());
  Dest.SetPixelFormat(Source.PixelFormat());
  Dest.AssignImage(Source);
}

void SetImageLoadParams(TIOParamsVals& P) {
  P.RAW_Gamma = 0.6;
  P.RAW_Bright = 1.0;
  P.RAW_RedScale = 1.0;
  P.RAW_BlueScale = 1.0;
  P.RAW_QuickInterpolate = true;
  P.RAW_UseAutoWB = true;
  P.RAW_UseCameraWB = false;
  P.RAW_FourColorRGB = false;
  P.RAW_AutoAdjustColors = false;
}

void LoadImageFile(TRasterIO& IO, const std::string& FileName, std::string& DocName) {
  if (PxUpperCase(ExtractFileExtLower(FileName, true)) != ".AVI") {
    SetImageLoadParams(IO.Params());
    IO.LoadFromFile(FileName);
    DocName = FileName;
    return;
  }
  // The first frame, read by a helper of its own (the AVI frame codec, id
  // 15, reads frame ImageIndex), handed over as a BMP.
  {
    TRasterIO AFrames;
    AFrames.Params().ImageIndex = 0;
    AFrames.LoadFromFile(FileName);
    // If the helper was aborted or has no image, IO receives nothing, yet DocName is still set
    // below.
    if (!AFrames.Aborting() && !AFrames.WorkingBitmap()->IsEmpty()) {
      TMemoryStream ABmp;
      AFrames.SaveToStreamBMP(ABmp);
      // Writing leaves the position behind the BMP data, so it must go back to the start before
      // reading.
      ABmp.SetPosition(0);
      IO.LoadFromStreamBMP(ABmp);
    }
  }
  DocName = std::filesystem::path(FileName).replace_extension(".jpg").string();
}

}  // namespace vindral

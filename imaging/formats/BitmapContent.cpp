/*
 * Scans a bitmap's pixels and alpha channel to learn what gray, two-colour or on/off alpha storage
 * would lose, and raises a one-bit request to 8 bits when black and white cannot hold the picture.
 */
#include "imaging/formats/BitmapContent.h"

namespace vindral {

TPxBitmapContent ScanBitmapContent(TPxBitmap& Bitmap) {
  TPxBitmapContent AC;
  const TPxPixelFormat AF = Bitmap.PixelFormat();
  const int AW = Bitmap.Width(), AH = Bitmap.Height();
  if (AF != px1g) {
    for (int AY = 0; AY < AH && AC.Gray; ++AY)
      for (int AX = 0; AX < AW; ++AX) {
        const TRGB AP = Bitmap.GetPixelAsRGB(AX, AY);
        if (AP.r != AP.g || AP.g != AP.b) {
          // A coloured pixel settles both flags for good, so this break and the outer loop's test
          // end the colour scan early.
          AC.Gray = AC.BlackWhite = false;
          break;
        }
        if (AP.r != 0 && AP.r != 255) AC.BlackWhite = false;
      }
  }
  if (Bitmap.HasAlphaChannel())
    if (TPxBitmap* AAlpha = Bitmap.GetAlphaChannel(); AAlpha && !AAlpha->Full())
      for (int AY = 0; AY < AH && !AC.PartialAlpha; ++AY)
        for (int AX = 0; AX < AW; ++AX) {
          const uint8_t AV = AAlpha->GetByte(AX, AY);
          if (AV != 255) AC.Alpha = true;
          if (AV != 0 && AV != 255) {
            AC.PartialAlpha = true;
            break;
          }
        }
  return AC;
}

TPxBitmapContent KeepColoursOfOneBit(TPxBitmap& Bitmap, TIOParamsVals& Params) {
  const TPxBitmapContent AC = ScanBitmapContent(Bitmap);
  if (Params.BitsPerSample == 1 && !AC.BlackWhite) Params.BitsPerSample = 8;
  return AC;
}

}  // namespace vindral

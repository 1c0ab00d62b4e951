/*
 * Compresses a 24-bit bitmap into a JPEG on a stream, row by row. The library calls that create,
 * set up, feed and finish the compressor run inside JPEGGuard, so a fatal library error comes back
 * as false and is turned into an exception only outside the library. Caller, error manager and
 * destination manager share one abort flag, which the row loop tests before each row.
 */
#include "imaging/formats/jpeg/JPEGEncoder.h"

#include <cstring>
#include <memory>

#include "imaging/formats/jpeg/JPEGErrorManager.h"
#include "imaging/formats/jpeg/JPEGStreamManagers.h"
#include "imaging/model/PxColorSpaces.h"

namespace vindral {

void JPEGEncodeStream(TStream& Stream, TPxBitmap& Bitmap, const TPxJPEGEncodeRequest& Request, TProgressRec& Progress) {
  bool OwnAbort = false;
  // Without a caller's flag a local one stands in, so the code below can use AAbort without a null
  // test.
  bool* AAbort = Progress.AbortFlag ? Progress.AbortFlag : &OwnAbort;
  const int ImageWidth = Bitmap.Width(), ImageHeight = Bitmap.Height();
  if (ImageWidth == 0 || ImageHeight == 0 || Bitmap.PixelFormat() != px24RGB) {
    *AAbort = true;
    return;
  }

  TPxJPEGErrorMgr AErr;
  jpeg_compress_struct AInfo;
  std::memset(&AInfo, 0, sizeof AInfo);
  // Must precede jpeg_create_compress, which already reports its errors through this manager.
  AInfo.err = JPEGInitErrorManager(AErr, AAbort);
  if (!JPEGGuard(AErr, [&] { jpeg_create_compress(&AInfo); })) throw EPxJpegException(AErr.Message);
  // Must follow creation, because jpeg_create_compress clears the structure, dest included.
  JpegSetStreamDest(&AInfo, &Stream, AAbort);
  if (*AAbort) {
    jpeg_destroy_compress(&AInfo);
    JpegFreeStreamDest(&AInfo);
    return;
  }

  const bool IsCMYK = Request.ColorSpace == 3 || Request.ColorSpace == 4;
  std::unique_ptr<uint8_t[]> CmykRow;
  // Allocated outside the guarded calls, since a longjmp would skip its destructor.
  if (IsCMYK) CmykRow = std::make_unique<uint8_t[]>(static_cast<size_t>(ImageWidth) * 4);

  bool Ok = JPEGGuard(AErr, [&] {
    AInfo.image_width = static_cast<JDIMENSION>(ImageWidth);
    AInfo.image_height = static_cast<JDIMENSION>(ImageHeight);
    // The library takes TRGB rows (blue, green, red) as they are.
    AInfo.input_components = IsCMYK ? 4 : 3;
    AInfo.in_color_space = IsCMYK ? JCS_CMYK : JCS_EXT_BGR;
    // Picks defaults from in_color_space, so the input format is set before it and the choices
    // below come after it, or they would be reset.
    jpeg_set_defaults(&AInfo);
    switch (Request.ColorSpace) {
      case 0:
        jpeg_set_colorspace(&AInfo, JCS_RGB);
        break;
      case 1:
        jpeg_set_colorspace(&AInfo, JCS_GRAYSCALE);
        break;
      case 3:
        jpeg_set_colorspace(&AInfo, JCS_CMYK);
        break;
      case 4:
        jpeg_set_colorspace(&AInfo, JCS_YCCK);
        break;
      default:
        jpeg_set_colorspace(&AInfo, JCS_YCbCr);
        break;
    }
    AInfo.density_unit = 1;
    AInfo.X_density = static_cast<UINT16>(Request.DpiX);
    AInfo.Y_density = static_cast<UINT16>(Request.DpiY);
    switch (Request.DCTMethod) {
      case 1:
        AInfo.dct_method = JDCT_IFAST;
        break;
      case 2:
        AInfo.dct_method = JDCT_FLOAT;
        break;
      default:
        AInfo.dct_method = JDCT_ISLOW;
        break;
    }
    AInfo.optimize_coding = Request.OptimalHuffman ? TRUE : FALSE;
    AInfo.smoothing_factor = Request.Smooth < 0 ? 0 : (Request.Smooth > 100 ? 100 : Request.Smooth);
    jpeg_set_quality(&AInfo, Request.Quality, TRUE);
    if (Request.ColorSpace == 2) {
      // Chroma stays at 1x1 and only luminance varies: value 1 gives 2x2, so a 16x16 pixel block
      // keeps 8x8 samples per chroma component. jpeg_set_colorspace fills comp_info and would
      // overwrite factors set earlier.
      int AH = Request.CromaSubsampling == 2 ? 1 : 2;
      int AV = Request.CromaSubsampling == 1 ? 2 : 1;
      AInfo.comp_info[0].h_samp_factor = AH;
      AInfo.comp_info[0].v_samp_factor = AV;
      for (int AC = 1; AC < 3; ++AC) AInfo.comp_info[AC].h_samp_factor = AInfo.comp_info[AC].v_samp_factor = 1;
    }
    // A CMYK file gets a JFIF header besides the library's Adobe segment.
    if (Request.ColorSpace == 3) AInfo.write_JFIF_header = TRUE;
    // The scan script depends on the component count, so the colour space must be settled by now.
    if (Request.Progressive) jpeg_simple_progression(&AInfo);
    jpeg_start_compress(&AInfo, TRUE);
    // The library accepts extra markers only between jpeg_start_compress and the first row.
    for (const TPxJPEGMarker& AM : Request.Markers) {
      if (AM.Code == JPEG_APP0 + 14) continue;
      jpeg_write_marker(&AInfo, AM.Code, AM.Data.data(), static_cast<unsigned>(AM.Data.size()));
    }
  });

  if (Ok) {
    Progress.PercentPerRow = 100.0 / ImageHeight;
    int ALastPercent = 0;
    for (int AY = 0; AY < ImageHeight && !*AAbort; ++AY) {
      uint8_t* ARow = Bitmap.GetScanline(AY);
      JSAMPROW ATarget = ARow;
      if (IsCMYK) {
        if (Request.ToCMYK)
          Request.ToCMYK(ARow, CmykRow.get(), ImageWidth);
        else
          RGBToCMYKRow(reinterpret_cast<const TRGB*>(ARow), reinterpret_cast<TCMYK*>(CmykRow.get()), ImageWidth);
        ATarget = CmykRow.get();
      }
      if (!JPEGGuard(AErr, [&] { jpeg_write_scanlines(&AInfo, &ATarget, 1); })) {
        Ok = false;
        break;
      }
      if (Progress.Callback) {
        // With 200 rows PercentPerRow is 0.5, so rows 1 and 2 give 0 and 1; the callback runs only
        // when the whole percent changes.
        int APercent = static_cast<int>((AY + 1) * Progress.PercentPerRow);
        if (APercent != ALastPercent) {
          ALastPercent = APercent;
          Progress.Callback(Progress.Sender, APercent);
        }
      }
    }
  }
  // Skipped after an abort, because the library treats finishing with rows missing as an error. A
  // short write during the finish sets the flag but raises nothing.
  if (Ok && !*AAbort) Ok = JPEGGuard(AErr, [&] { jpeg_finish_compress(&AInfo); });
  jpeg_destroy_compress(&AInfo);
  JpegFreeStreamDest(&AInfo);
  if (!Ok) {
    *AAbort = true;
    throw EPxJpegException(AErr.Message);
  }
}

}  // namespace vindral

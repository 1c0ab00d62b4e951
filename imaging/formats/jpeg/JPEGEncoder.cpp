#include "imaging/formats/jpeg/JPEGEncoder.h"

#include <cstring>
#include <memory>

#include "imaging/formats/jpeg/JPEGErrorManager.h"
#include "imaging/formats/jpeg/JPEGStreamManagers.h"
#include "imaging/model/PxColorSpaces.h"

namespace vindral {

void JPEGEncodeStream(TStream& Stream, TPxBitmap& Bitmap, const TPxJPEGEncodeRequest& Request, TProgressRec& Progress) {
  bool ownAbort = false;
  bool* abort = Progress.AbortFlag ? Progress.AbortFlag : &ownAbort;
  const int width = Bitmap.Width(), height = Bitmap.Height();
  if (width == 0 || height == 0 || Bitmap.PixelFormat() != px24RGB) {
    *abort = true;
    return;
  }

  TPxJPEGErrorMgr err;
  jpeg_compress_struct info;
  std::memset(&info, 0, sizeof info);
  info.err = JPEGInitErrorManager(err, abort);
  if (!JPEGGuard(err, [&] { jpeg_create_compress(&info); })) throw EPxJpegException(err.Message);
  JpegSetStreamDest(&info, &Stream, abort);
  if (*abort) {
    jpeg_destroy_compress(&info);
    JpegFreeStreamDest(&info);
    return;
  }

  const bool cmyk = Request.ColorSpace == 3 || Request.ColorSpace == 4;
  std::unique_ptr<uint8_t[]> cmykRow;
  if (cmyk) cmykRow = std::make_unique<uint8_t[]>(static_cast<size_t>(width) * 4);

  bool ok = JPEGGuard(err, [&] {
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    // The library takes TRGB rows (blue, green, red) as they are.
    info.input_components = cmyk ? 4 : 3;
    info.in_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    switch (Request.ColorSpace) {
      case 0:
        jpeg_set_colorspace(&info, JCS_RGB);
        break;
      case 1:
        jpeg_set_colorspace(&info, JCS_GRAYSCALE);
        break;
      case 3:
        jpeg_set_colorspace(&info, JCS_CMYK);
        break;
      case 4:
        jpeg_set_colorspace(&info, JCS_YCCK);
        break;
      default:
        jpeg_set_colorspace(&info, JCS_YCbCr);
        break;
    }
    info.density_unit = 1;
    info.X_density = static_cast<UINT16>(Request.DpiX);
    info.Y_density = static_cast<UINT16>(Request.DpiY);
    switch (Request.DCTMethod) {
      case 1:
        info.dct_method = JDCT_IFAST;
        break;
      case 2:
        info.dct_method = JDCT_FLOAT;
        break;
      default:
        info.dct_method = JDCT_ISLOW;
        break;
    }
    info.optimize_coding = Request.OptimalHuffman ? TRUE : FALSE;
    info.smoothing_factor = Request.Smooth < 0 ? 0 : (Request.Smooth > 100 ? 100 : Request.Smooth);
    jpeg_set_quality(&info, Request.Quality, TRUE);
    if (Request.ColorSpace == 2) {
      int h = Request.CromaSubsampling == 2 ? 1 : 2;
      int v = Request.CromaSubsampling == 1 ? 2 : 1;
      info.comp_info[0].h_samp_factor = h;
      info.comp_info[0].v_samp_factor = v;
      for (int c = 1; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    }
    // A CMYK file gets a JFIF header besides the library's Adobe segment.
    if (Request.ColorSpace == 3) info.write_JFIF_header = TRUE;
    if (Request.Progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    for (const TPxJPEGMarker& m : Request.Markers) {
      if (m.Code == JPEG_APP0 + 14) continue;
      jpeg_write_marker(&info, m.Code, m.Data.data(), static_cast<unsigned>(m.Data.size()));
    }
  });

  if (ok) {
    Progress.PercentPerRow = 100.0 / height;
    int lastPercent = 0;
    for (int y = 0; y < height && !*abort; ++y) {
      uint8_t* row = Bitmap.GetScanline(y);
      JSAMPROW target = row;
      if (cmyk) {
        if (Request.ToCMYK)
          Request.ToCMYK(row, cmykRow.get(), width);
        else
          RGBToCMYKRow(reinterpret_cast<const TRGB*>(row), reinterpret_cast<TCMYK*>(cmykRow.get()), width);
        target = cmykRow.get();
      }
      if (!JPEGGuard(err, [&] { jpeg_write_scanlines(&info, &target, 1); })) {
        ok = false;
        break;
      }
      if (Progress.Callback) {
        int percent = static_cast<int>((y + 1) * Progress.PercentPerRow);
        if (percent != lastPercent) {
          lastPercent = percent;
          Progress.Callback(Progress.Sender, percent);
        }
      }
    }
  }
  if (ok && !*abort) ok = JPEGGuard(err, [&] { jpeg_finish_compress(&info); });
  jpeg_destroy_compress(&info);
  JpegFreeStreamDest(&info);
  if (!ok) {
    *abort = true;
    throw EPxJpegException(err.Message);
  }
}

}  // namespace vindral

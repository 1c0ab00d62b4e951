#include "imaging/formats/jpeg/JPEGDecoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/formats/jpeg/JPEGErrorManager.h"
#include "imaging/formats/jpeg/JPEGStreamManagers.h"
#include "imaging/model/PxColorSpaces.h"

namespace vindral {
namespace {

// How the library delivers the rows.
enum class TOutput : uint8_t { Gray, BGR, YCbCr, CMYK, AsStored };

TPxJPEGFileSpace FileSpaceOf(J_COLOR_SPACE Space) {
  switch (Space) {
    case JCS_GRAYSCALE:
      return TPxJPEGFileSpace::Gray;
    case JCS_RGB:
      return TPxJPEGFileSpace::RGB;
    case JCS_YCbCr:
      return TPxJPEGFileSpace::YCbCr;
    case JCS_CMYK:
      return TPxJPEGFileSpace::CMYK;
    case JCS_YCCK:
      return TPxJPEGFileSpace::YCCK;
    default:
      return TPxJPEGFileSpace::Unknown;
  }
}

// Rows handed to the library in one call where they go straight into a
// bitmap held in memory.
constexpr int kRowsPerCall = 16;

void ReportRows(const TProgressRec& Progress, int Done, int& LastPercent) {
  if (!Progress.Callback) return;
  int percent = static_cast<int>(Done * Progress.PercentPerRow);
  if (percent != LastPercent) {
    LastPercent = percent;
    Progress.Callback(Progress.Sender, percent);
  }
}

void CollectMarkers(j_decompress_ptr Info, std::vector<TPxJPEGMarker>& Out) {
  Out.clear();
  bool firstApp0 = true;
  for (jpeg_saved_marker_ptr m = Info->marker_list; m; m = m->next) {
    // The first APP0 is the JFIF header the writer makes anew; later ones are kept.
    if (m->marker == JPEG_APP0 && firstApp0) {
      firstApp0 = false;
      continue;
    }
    TPxJPEGMarker marker;
    marker.Code = static_cast<uint8_t>(m->marker);
    marker.Data.assign(m->data, m->data + m->data_length);
    Out.push_back(std::move(marker));
  }
}

}  // namespace

int JPEGScaleDenominator(int Scale, int StoredWidth, int StoredHeight, int WantedWidth, int WantedHeight) {
  switch (Scale) {
    case 2:
      return 2;
    case 3:
      return 4;
    case 4:
      return 8;
    case 0:
      if (WantedWidth > 0 && WantedHeight > 0)
        for (int n = 3; n >= 0; --n)
          if ((StoredWidth >> n) >= WantedWidth && (StoredHeight >> n) >= WantedHeight) return 1 << n;
      return 1;
    default:
      return 1;
  }
}

int JPEGDecodeStream(TStream& Stream, TPxBitmap* Bitmap, const TPxJPEGDecodeRequest& Request,
                     TPxJPEGDecodeResult& Result, TProgressRec& Progress) {
  Result = TPxJPEGDecodeResult();
  bool ownAbort = false;
  bool* abort = Progress.AbortFlag ? Progress.AbortFlag : &ownAbort;

  TPxJPEGErrorMgr err;
  jpeg_decompress_struct info;
  std::memset(&info, 0, sizeof info);
  info.err = JPEGInitErrorManager(err, abort);
  if (!JPEGGuard(err, [&] { jpeg_create_decompress(&info); })) return 0;

  std::unique_ptr<uint8_t[]> rowBuffer;
  TOutput output = TOutput::AsStored;
  int rows = 0;

  if (!*abort && Request.Tables && Request.Tables != &Stream) {
    JpegSetStreamSource(&info, Request.Tables, abort);
    JPEGGuard(err, [&] { jpeg_read_header(&info, FALSE); });
  }
  if (!*abort) {
    JpegSetStreamSource(&info, &Stream, abort);
    bool ok = JPEGGuard(err, [&] {
      for (int m = 0; m < 16; ++m) jpeg_save_markers(&info, JPEG_APP0 + m, 0xFFFF);
      jpeg_save_markers(&info, JPEG_COM, 0xFFFF);
      jpeg_read_header(&info, TRUE);
    });
    if (!ok) *abort = true;
  }

  if (!*abort) {
    Result.HeaderRead = true;
    Result.FileSpace = FileSpaceOf(info.jpeg_color_space);
    Result.Components = info.num_components;
    Result.StoredWidth = static_cast<int>(info.image_width);
    Result.StoredHeight = static_cast<int>(info.image_height);
    Result.Progressive = info.progressive_mode != 0;
    Result.SawJFIF = info.saw_JFIF_marker != 0;
    Result.DensityUnit = info.density_unit;
    Result.XDensity = info.X_density;
    Result.YDensity = info.Y_density;

    switch (Result.FileSpace) {
      case TPxJPEGFileSpace::Gray:
        // Gray into a colour bitmap: the library copies each value to all
        // three bytes itself.
        output = Request.NativePixelFormat ? TOutput::Gray : TOutput::BGR;
        info.out_color_space = Request.NativePixelFormat ? JCS_GRAYSCALE : JCS_EXT_BGR;
        break;
      case TPxJPEGFileSpace::RGB:
      case TPxJPEGFileSpace::YCbCr:
        // The library delivers blue, green, red, the order of a TRGB row.
        output = TOutput::BGR;
        info.out_color_space = JCS_EXT_BGR;
        break;
      case TPxJPEGFileSpace::CMYK:
      case TPxJPEGFileSpace::YCCK:
        output = TOutput::CMYK;
        info.out_color_space = JCS_CMYK;
        break;
      default:
        output = TOutput::AsStored;
        break;
    }
    if (Request.KeepYCbCr) {
      output = TOutput::YCbCr;
      info.out_color_space = JCS_YCbCr;
    }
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
    Result.ScaleDenom = JPEGScaleDenominator(Request.Scale, Result.StoredWidth, Result.StoredHeight,
                                             Request.WantedWidth, Request.WantedHeight);
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned>(Result.ScaleDenom);
  }

  bool started = false;
  if (!*abort && !Request.ParamsOnly) {
    started = JPEGGuard(err, [&] { jpeg_start_decompress(&info); });
    if (!started) *abort = true;
  }

  if (started && !*abort) {
    const int width = static_cast<int>(info.output_width);
    const int height = static_cast<int>(info.output_height);
    const int components = info.output_components;
    Result.OutputWidth = width;
    Result.OutputHeight = height;
    rowBuffer = std::make_unique<uint8_t[]>(static_cast<size_t>(width) * std::max(4, components) + 16);

    TPxPixelFormat format = px24RGB;
    if (Request.NativePixelFormat) {
      if (output == TOutput::Gray) format = px8g;
      if (output == TOutput::CMYK) format = pxCMYK;
    }
    if (!Bitmap || !Bitmap->Allocate(width, height, format)) *abort = true;

    int maxRows = Request.MaxRows < 0 ? height : Request.MaxRows;
    Progress.PercentPerRow = height > 0 ? 100.0 / height : 0;
    int lastPercent = 0;

    // Rows the library can write into the bitmap as they are.
    const bool direct = (output == TOutput::Gray && format == px8g) ||
                        (output == TOutput::BGR && !Request.ColorManaged) || output == TOutput::YCbCr ||
                        (output == TOutput::CMYK && format == pxCMYK);
    const bool batch = direct && Bitmap && Bitmap->Location() == pxMemory;

    while (!*abort && rows < height && rows < maxRows) {
      JSAMPROW targets[kRowsPerCall];
      int want = 1;
      if (direct) {
        want = batch ? std::min({kRowsPerCall, height - rows, maxRows - rows}) : 1;
        for (int i = 0; i < want; ++i) targets[i] = Bitmap->GetScanline(rows + i);
      } else {
        targets[0] = rowBuffer.get();
      }
      JDIMENSION got = 0;
      if (!JPEGGuard(err, [&] { got = jpeg_read_scanlines(&info, targets, static_cast<JDIMENSION>(want)); })) {
        *abort = true;
        break;
      }
      if (got == 0) break;
      if (!direct) {
        uint8_t* dest = Bitmap->GetScanline(rows);
        uint8_t* src = rowBuffer.get();
        if (output == TOutput::CMYK) {
          if (Request.InvertCMYK)
            for (int i = 0; i < width * 4; ++i) src[i] = static_cast<uint8_t>(255 - src[i]);
          if (Request.RowConvert)
            Request.RowConvert(src, 2, dest, width);
          else
            CMYKToRGBRow(reinterpret_cast<const TCMYK*>(src), reinterpret_cast<TRGB*>(dest), width);
        } else if (output == TOutput::BGR) {
          if (Request.RowConvert)
            Request.RowConvert(src, 1, dest, width);
          else
            std::memcpy(dest, src, static_cast<size_t>(width) * 3);
        } else {
          // A colour space we do not convert: its first channels as they are.
          for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) dest[x * 3 + c] = src[x * components + std::min(c, components - 1)];
        }
      }
      for (JDIMENSION i = 0; i < got; ++i) ReportRows(Progress, ++rows, lastPercent);
    }
    if (Bitmap && Bitmap->StorageFailed()) *abort = true;
    if (rows < maxRows) *abort = true;
  }

  // Clean-up: the saved segments live in the library's image pool, so they
  // are collected before the decompressor finishes.
  if (Result.HeaderRead || info.marker_list) CollectMarkers(&info, Result.Markers);
  if (started && !*abort) {
    err.AbortFlag = nullptr;
    if (info.output_scanline < info.output_height)
      jpeg_abort_decompress(&info);  // fewer rows were asked for: no "too few scanlines"
    else
      JPEGGuard(err, [&] { jpeg_finish_decompress(&info); });
  }
  Result.Warnings = err.Pub.num_warnings;
  Result.LastMessageCode = err.Pub.msg_code;
  jpeg_destroy_decompress(&info);
  JpegFreeStreamSource(&info);
  Result.Rows = rows;
  return rows;
}

}  // namespace vindral

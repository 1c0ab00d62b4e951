#pragma once
// The libjpeg side of the JPEG reader: builds a decompressor with our error
// and stream managers, reads the header (after an optional stream of
// abbreviated tables), picks the output colour space and the scale, decodes
// the rows into a TPxBitmap (straight into the bitmap's rows where no
// conversion is needed) and collects the saved APPn and COM segments. What
// the header says and what was saved comes back in a result record; the
// parameter glue (ReadJPEGStream) turns it into the image's parameters.

#include <cstdint>
#include <functional>
#include <vector>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxTypes.h"
#include "platform/rtl/Streams.h"

namespace vindral {

struct TPxJPEGMarker {
  uint8_t Code = 0;  // 0xE0..0xEF APPn, 0xFE COM
  std::vector<uint8_t> Data;
};

// Converts Count pixels of a decoded row into a TRGB row. Layout is the row
// code of the colour converter: 1 B, G, R (colour-managed RGB output) or
// 2 C, M, Y, K inverted (255 no ink).
using TPxJPEGRowConvert = std::function<void(uint8_t* Source, int Layout, uint8_t* Dest, int Count)>;

// The file's colour space as the reader reports it.
enum class TPxJPEGFileSpace : uint8_t { Unknown, Gray, RGB, YCbCr, CMYK, YCCK };

struct TPxJPEGDecodeRequest {
  TStream* Tables = nullptr;       // abbreviated tables-only datastream, or null
  bool ParamsOnly = false;         // header only
  bool KeepYCbCr = false;          // deliver Y, Cb, Cr whatever the file holds
  bool InvertCMYK = false;         // invert CMYK before the conversion to RGB
  bool NativePixelFormat = false;  // px8g / px24RGB / pxCMYK by the output
  int MaxRows = -1;                // below 0: all rows
  int DCTMethod = 0;               // 0 slow integer, 1 fast integer, 2 floating point
  // Scale: 0 automatic from the wanted size, 1 full, 2 half, 3 quarter, 4 eighth.
  int Scale = 1;
  int WantedWidth = 0, WantedHeight = 0;
  // RGB output goes through RowConvert (layout 1) instead of straight into the bitmap.
  bool ColorManaged = false;
  TPxJPEGRowConvert RowConvert;  // empty: the plain CMYK kernel, no colour management
};

struct TPxJPEGDecodeResult {
  bool HeaderRead = false;
  TPxJPEGFileSpace FileSpace = TPxJPEGFileSpace::Unknown;
  int Components = 0;
  int StoredWidth = 0, StoredHeight = 0;
  int OutputWidth = 0, OutputHeight = 0;
  int ScaleDenom = 1;
  bool Progressive = false;
  bool SawJFIF = false;
  int DensityUnit = 0, XDensity = 0, YDensity = 0;
  long Warnings = 0;
  int LastMessageCode = 0;
  // The data ended before the picture did: the missing part is blank.
  bool Truncated = false;
  // The saved segments in file order, without the first APP0 segment.
  std::vector<TPxJPEGMarker> Markers;
  int Rows = 0;
};

// The denominator for a scale choice and the stored size (automatic: the
// largest reduction that still gives at least the wanted size).
int JPEGScaleDenominator(int Scale, int StoredWidth, int StoredHeight, int WantedWidth, int WantedHeight);

// Decodes the JPEG at Stream's position. Failures set the progress record's
// abort flag and return the rows decoded so far; nothing is raised.
// Progress.PercentPerRow becomes 100 / output height.
int JPEGDecodeStream(TStream& Stream, TPxBitmap* Bitmap, const TPxJPEGDecodeRequest& Request,
                     TPxJPEGDecodeResult& Result, TProgressRec& Progress);

}  // namespace vindral

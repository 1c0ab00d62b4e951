#pragma once
// The JPEG reader and writer of the image library on the parameter record:
// ReadJPEGStream and WriteJPEGStream drive the libjpeg coders (JPEGDecoder,
// JPEGEncoder) and carry resolution, colour space, scale, markers, ICC
// profile, IPTC, EXIF and XMP between the file and TIOParamsVals.

#include <cstdint>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxTypes.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TIOParamsVals;

// How ReadJPEGStream reads; the defaults are the codec's.
struct TPxJPEGReadOptions {
  bool ParamsOnly = false;     // the header and the metadata, no pixels
  bool KeepYCbCr = false;      // the samples as stored, not converted to RGB
  bool ParseMetadata = true;   // EXIF, IPTC, XMP and the rest into Params
  bool InvertCMYK = false;     // Adobe's inverted CMYK turned back
  bool DropAppliedICC = true;  // the input profile's transform freed once applied
  bool ReadICC = true;         // the APP2 profile into InputICCProfile
  int MaxRows = -1;            // below 0: all rows
  bool NativePixelFormat = false;
};

// Reads one JPEG image from Stream (searched within its first 150 bytes).
// TablesStream: an abbreviated tables-only datastream, or null. Returns the
// rows decoded; failures set the abort flag.
int ReadJPEGStream(TStream& Stream, TStream* TablesStream, TPxBitmap* Bitmap, TIOParamsVals& Params,
                   TProgressRec& Progress, const TPxJPEGReadOptions& Options = {});

// Writes Bitmap as one JPEG at the stream's position. Raises EPxJpegException
// for a failure inside the library (the abort flag is set too).
void WriteJPEGStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress);

// Loads the ICC profile of the APP2 chunks from the stream's position into
// InputICCProfile; the position is restored.
void ReadJPEGICCProfile(TStream& Stream, TIOParamsVals& Params);

// Brings the saved markers in line with the parameters before a save: the
// Photoshop resolution resource, IPTC, EXIF and XMP.
void RefreshJPEGMarkers(TIOParamsVals& Params);

}  // namespace vindral

#pragma once
// The DICOM reader: the Part 10 file (preamble and "DICM") or a bare data
// set, every data element into the parameters' DICOM tag list, and one frame
// of native, deflated, RLE, JPEG or JPEG 2000 pixel data into a bitmap with
// the modality rescale and the window (or the frame's range) applied.

#include <string>

#include "imaging/model/PxBitmap.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TIOParamsVals;

// Parses the data set from the stream's position to its end and, unless
// ParamsOnly, decodes frame Params.ImageIndex (limited to the frames there
// are). Bitmap may be nullptr only with ParamsOnly. Bad data and pixel data
// in a syntax the reader cannot decode set the abort flag.
void ReadDICOMStream(TStream& Stream, TIOParamsVals& Params, TPxBitmap* Bitmap, const TProgressRec& Progress,
                     bool ParamsOnly);

// The frame count of the data set (0 when it cannot be read); the position
// is restored.
int CountDICOMImagesInStream(TStream& Stream);
int CountDICOMImages(const std::string& FileName);

}  // namespace vindral

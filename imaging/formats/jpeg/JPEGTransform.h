#pragma once
// Lossless JPEG transformations on the DCT coefficients (flips, transpose,
// transverse, the three rotations and the crop) through TurboJPEG's
// transformation support, with the segment copying the Part of the I/O asks
// for: none, the comments only, or every APPn and COM segment.

#include <cstdint>
#include <string>

#include "imaging/io/IOParamsTypes.h"  // TPxJpegTransform, jcm..., TPxJPEGCutRect
#include "imaging/model/PxTypes.h"
#include "platform/rtl/Streams.h"

namespace vindral {

// Transforms the JPEG found in InStream (searched as FindJPEGStart does) and
// writes the result at OutStream's position. Partial edge blocks are trimmed;
// the crop (jtCut only) is moved to the block grid by extending it to the
// left and top, and cut to the image. No image found: abort flag. A failure
// of the library: abort flag and EPxJpegException. UpdateEXIF: the result
// carries the source's EXIF with orientation 1 (kept for jtCut) and a
// thumbnail made from the transformed image.
void TransformJPEGStream(TStream& InStream, TStream& OutStream, TProgressRec& Progress, TPxJpegTransform Transform,
                         bool GrayScale, int CopyMarkers, const TPxJPEGCutRect& CutRect, bool UpdateEXIF = false);

}  // namespace vindral

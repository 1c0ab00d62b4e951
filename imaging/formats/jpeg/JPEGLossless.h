#pragma once
// The lossless JPEG transformation as the I/O offers it: on streams with a
// private abort flag, and on files, where the result replaces the target
// only when the transformation succeeded.

#include <string>

#include "imaging/formats/jpeg/JPEGTransform.h"
#include "platform/rtl/Streams.h"

namespace vindral {

// True when the transformation succeeded. CopyMarkers: jcmNone, jcmComments
// (also what True means) or jcmAll.
bool JPEGLosslessTransform(TStream& InStream, TStream& OutStream, TPxJpegTransform Transform, bool GrayScale,
                           int CopyMarkers, const TPxJPEGCutRect& CutRect, bool UpdateEXIF = false);

// Transforms the file Source into Target (which may be Source itself). The
// result goes into a new file beside Target and takes Target's place only
// when everything succeeded: on failure Source and Target are left as they
// were. False when Source cannot be read or the transformation fails.
bool JPEGLosslessTransformFile(const std::string& Source, const std::string& Target, TPxJpegTransform Transform,
                               bool GrayScale, int CopyMarkers, const TPxJPEGCutRect& CutRect, bool UpdateEXIF = false);

}  // namespace vindral

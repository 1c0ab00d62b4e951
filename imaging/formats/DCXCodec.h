#pragma once
// The DCX container: a table of page offsets in front of complete PCX
// images. Reading takes page DCX_ImageIndex; writing rebuilds the stream
// with the bitmap inserted as a page.

#include "imaging/model/PxBitmap.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TIOParamsVals;

// Reads page DCX_ImageIndex (limited to the pages there are, and written
// back); a stream that is no DCX sets the abort flag.
void ReadDCXStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, bool ParamsOnly,
                   const TProgressRec& Progress);

// Rewrites the stream with the bitmap inserted before page DCX_ImageIndex;
// an index at or beyond the page count appends it, an empty stream becomes a
// one-page file. A stream that is no DCX, or a page that could not be
// written, sets the abort flag and leaves the stream as it was.
void InsertDCXPage(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress);

}  // namespace vindral

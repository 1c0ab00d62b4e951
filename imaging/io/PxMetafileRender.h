#pragma once
// A metafile played into a bitmap, shared by TRasterIO::ImportMetafile and
// the metafile codec.

#include "imaging/io/IOParamsVals.h"
#include "imaging/model/PxBitmap.h"
#include "platform/graphics/Colors.h"
#include "platform/graphics/Metafile.h"

namespace vindral {

// The picture's size for a requested Width x Height (negative: keep the
// aspect; both negative: its own), within MetafileSizeLimit.
void MetafileTargetSize(const TMetafile& Metafile, int Width, int Height, int& OutWidth, int& OutHeight);

// Plays Metafile once at OutWidth x OutHeight into Bitmap (px24RGB) over
// Background; with WithAlpha the bitmap's alpha channel is 0 where nothing
// was drawn. Params get the metafile's id, depth, size and the default
// resolution. False when the bitmap cannot be had.
bool RenderMetafile(const TMetafile& Metafile, int OutWidth, int OutHeight, bool WithAlpha, TColor Background,
                    TPxBitmap& Bitmap, TIOParamsVals& Params);

// The parameters of a metafile at its own size.
void SetMetafileParams(const TMetafile& Metafile, int Width, int Height, TIOParamsVals& Params);

}  // namespace vindral

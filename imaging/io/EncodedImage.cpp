/*
 * Runs a raster loader bound to the caller's bitmap over the stream, then copies its parameters
 * out even after an abort.
 */
#include "imaging/io/EncodedImage.h"

#include "imaging/io/IOParamsVals.h"
#include "imaging/io/RasterIO.h"

namespace vindral {

bool DecodeImageStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params) {
  auto AIO = TRasterIO::CreateFromBitmap(&Bitmap);
  AIO->LoadFromStream(Stream);
  const bool AFailed = AIO->Aborting();
  Params.Assign(AIO->Params());
  return !AFailed;
}

}  // namespace vindral

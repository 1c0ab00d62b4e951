#pragma once
// Photo-CD and Paint Shop Pro in the program's own open path: two entries of
// the format registry (ids 10053 and 10055) that read through TPCDGraphic and
// TPSPGraphic. They are reached by extension or by naming the format only,
// never by content, and cannot be written.

#include "imaging/io/FileFormats.h"

namespace vindral {

constexpr int ioPCD = 10053;
constexpr int ioPSP = 10055;

// Adds the two entries once (later calls do nothing).
void RegisterAdapterFormats();

// The entries' procedures. Failures of the readers set the abort flag;
// Bitmap and Params change only after a successful load. A parameters-only
// call (Preview) reads the header alone.
void ReadPhotoCD(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress, bool Preview);
void ReadPaintShopPro(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress, bool Preview);
void RefuseWrite(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress);
bool NeverDetected(TStream& Stream, int FileType);

}  // namespace vindral

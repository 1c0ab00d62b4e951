#pragma once
// The resampler's kernels as they stood before vectorising and threading
// them throughout (ResampleReference.cpp): what the new ones are held to.
#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxKernels.h"

namespace vindral::reference {

extern int ResampleWorkerCount;
void ResampleImage(TPxBitmap& Source, TPxBitmap& Dest, TResampleFilter Filter, TObject* Sender,
                   const TPxProgressEvent& OnProgress);
void ResampleGray8(TPxBitmap& Source, TPxBitmap& Dest, TResampleFilter Filter);
void ResampleBilevel(TPxBitmap& Source, TPxBitmap& Dest, TResampleFilter Filter);

}  // namespace vindral::reference

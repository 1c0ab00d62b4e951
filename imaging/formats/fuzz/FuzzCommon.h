#pragma once
// What every fuzz target of the common formats shares: the input as a
// stream, fresh parameters and a progress record with its abort flag.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "imaging/io/IOParamsVals.h"
#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxMask.h"
#include "imaging/model/PxStreams.h"

namespace vindral {

struct TFuzzRead {
  TFuzzRead(const uint8_t* Data, size_t Size) : Stream(Data, static_cast<int64_t>(Size)) {
    Progress.AbortFlag = &Abort;
  }
  TPxMemStream Stream;
  TPxBitmap Bitmap;
  TIOParamsVals Params;
  std::unique_ptr<TPxMask> Mask;
  bool Abort = false;
  TProgressRec Progress;
};

}  // namespace vindral

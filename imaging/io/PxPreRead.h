#pragma once
// One picture read on a worker thread ahead of the load that will want it
// (the picture named on the command line, while the program starts). The
// load later takes the pixels and parameters instead of reading the file
// again, but only when the file is still the one that was read (same path,
// device, inode, size, modification and change time) and the loading
// component is set up as the worker's was; otherwise the result is dropped
// and the load reads as usual, with its own messages. The worker never
// shows or logs anything: a failed read is simply not taken.

#include <functional>
#include <memory>
#include <string>

#include "imaging/io/IOParamsVals.h"
#include "imaging/io/RasterIO.h"
#include "imaging/model/PxBitmap.h"

namespace vindral {

// The limits of a read ahead: nobody may want the picture, so it must not
// take more than a fraction of the machine.
struct TPxPreReadLimits {
  int64_t MaxFileBytes = int64_t{1} << 30;
  // Of the decoded picture at four bytes a pixel; 0: a quarter of the
  // physical memory, at most 2 GiB.
  int64_t MaxImageBytes = 0;
};

// What the load takes over.
struct TPxPreReadResult {
  std::unique_ptr<TPxBitmap> Image;
  std::unique_ptr<TIOParamsVals> Params;
  // The message of a read that is usable but not whole.
  std::string Error;
};

// Source's parameters, as a reader left them, become Dest's.
void CopyLoadedParams(TIOParamsVals& Dest, const TIOParamsVals& Source);

// Setup prepares the worker's component as the later load prepares its
// own (background, language, parameters); it runs on the calling thread.
// False, and nothing started, when a read ahead already waits, the file is
// not a plain picture of a built-in reader (JPEG, PNG, TIFF, BMP, GIF) by
// its extension, or it is above the limits.
bool StartPreRead(const std::string& FileName, const std::function<void(TRasterIO&)>& Setup,
                  const TPxPreReadLimits& Limits = {});
// The read ahead of FileName, waited for, when IO (set up for its load)
// matches the worker's set-up and the file is unchanged; nullptr otherwise.
// A read ahead of this file that cannot be used is dropped; one of another
// file waits on.
std::unique_ptr<TPxPreReadResult> TakePreRead(const std::string& FileName, TRasterIO& IO);
// Waits for a running read ahead and frees what it read.
void DiscardPreRead();
// A read ahead is running or waits to be taken.
bool PreReadPending();

}  // namespace vindral

#include "imaging/io/PxIOThread.h"

#include <exception>

#include "imaging/io/IOMessages.h"
#include "imaging/io/RasterIO.h"

namespace vindral {

TPxIOThread::TPxIOThread(TRasterIO& Owner, uint8_t RequestKind, std::function<void()> Operation)
    : Owner_(Owner), RequestKind_(RequestKind), Operation_(std::move(Operation)) {
  Thread_ = std::thread([this] { Execute(); });
  Id_ = Thread_.get_id();
}

TPxIOThread::~TPxIOThread() {
  if (Thread_.joinable()) Thread_.join();
}

void TPxIOThread::Execute() {
  Owner_.WaitUntilListed();
  const int finishedBefore = TRasterIO::FinishesOnThisThread();
  bool raised = false;
  try {
    Operation_();
  } catch (const std::exception& e) {
    // As a rule the operation has fired its end-of-work event with Aborting
    // set; the error stays readable there and afterwards.
    raised = true;
    Owner_.MarkFailed();
    Owner_.RecordError(e.what());
  } catch (...) {
    raised = true;
    Owner_.MarkFailed();
    Owner_.RecordError(kMsgUnknownError);
  }
  // A request that ended before its body ran (an error on the way in) still
  // reports its end, with the outcome set.
  if (TRasterIO::FinishesOnThisThread() == finishedBefore) {
    if (raised) Owner_.MarkFailed();
    try {
      Owner_.DoFinishWork();
    } catch (...) {
    }
  }
  Owner_.ThreadDone(this);
}

}  // namespace vindral

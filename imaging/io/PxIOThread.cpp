#include "imaging/io/PxIOThread.h"

#include <exception>

#include "imaging/io/IOMessages.h"
#include "imaging/io/RasterIO.h"

namespace vindral {

TPxIOThread::TPxIOThread(TRasterIO& Owner, uint8_t RequestKind, std::function<void()> Operation)
    : FOwner(Owner), FRequestKind(RequestKind), FOperation(std::move(Operation)) {
  FThread = std::thread([this] { Execute(); });
  FId = FThread.get_id();
}

TPxIOThread::~TPxIOThread() {
  if (FThread.joinable()) FThread.join();
}

void TPxIOThread::Execute() {
  FOwner.WaitUntilListed();
  const int FinishedBefore = TRasterIO::FinishesOnThisThread();
  bool Raised = false;
  try {
    FOperation();
  } catch (const std::exception& AE) {
    // As a rule the operation has fired its end-of-work event with Aborting
    // set; the error stays readable there and afterwards.
    Raised = true;
    FOwner.MarkFailed();
    FOwner.RecordError(AE.what());
  } catch (...) {
    Raised = true;
    FOwner.MarkFailed();
    FOwner.RecordError(kMsgUnknownError);
  }
  // A request that ended before its body ran (an error on the way in) still
  // reports its end, with the outcome set.
  if (TRasterIO::FinishesOnThisThread() == FinishedBefore) {
    if (Raised) FOwner.MarkFailed();
    try {
      FOwner.DoFinishWork();
    } catch (...) {
    }
  }
  FOwner.ThreadDone(this);
}

}  // namespace vindral

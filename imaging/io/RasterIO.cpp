#include "imaging/io/RasterIO.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "imaging/io/IOMessages.h"
#include "imaging/io/PxIOThread.h"
#include "imaging/io/PxImageIOUnit.h"
#include "imaging/model/PxMask.h"
#include "imaging/model/PxThreadPool.h"
#include "imaging/processing/PxResample.h"

namespace vindral {

namespace {
[[maybe_unused]] const bool gImageIOStep =
    (RegisterLibraryStartupStep(pxsImageIO, &InitializeImageIO, &FinalizeImageIO), true);
}  // namespace

struct TRasterIO::TState {
  // The outcome of the last request; each running request has its own flag.
  std::atomic<bool> Aborting{false};
  // Set while the component cancels its requests: their progress reports
  // then set their flags, on their own threads.
  std::atomic<bool> Cancelling{false};
  // Raised by every SetAborting(True) from outside a request.
  std::atomic<int> CancelEpoch{0};

  std::mutex ErrorLock;
  std::string LastIOError;

  // The background requests: the running ones, and the finished ones not yet joined.
  std::mutex ThreadLock;
  std::condition_variable ThreadsDone;
  std::vector<std::unique_ptr<TPxIOThread>> Threads;
  std::vector<std::unique_ptr<TPxIOThread>> Finished;
  // Cleared when the component goes, so that queued events posted to a view
  // no longer reach it.
  std::shared_ptr<std::atomic<bool>> Alive = std::make_shared<std::atomic<bool>>(true);
};

TRasterIO::TRasterIO(TObject* Owner) : FState(std::make_unique<TState>()) {
  (void)Owner;
  FOwnedBitmap = std::make_unique<TPxBitmap>();
  FWorkingBitmap = FOwnedBitmap.get();
  FParams = std::make_unique<TIOParamsVals>(this);
}

std::unique_ptr<TRasterIO> TRasterIO::CreateFromBitmap(TPxBitmap* Bitmap) {
  auto Io = std::make_unique<TRasterIO>();
  Io->SetAttachedPxBitmap(Bitmap);
  return Io;
}

TRasterIO::~TRasterIO() {
  // Running requests are cancelled: they stop at their next row, fire their
  // end-of-work event and leave; none of them waits for this thread.
  WaitForIOThreads(true);
  FState->Alive->store(false);
  Unregister();
  FParams.reset();
}

std::string TRasterIO::LastIOError() const {
  std::lock_guard<std::mutex> Guard(FState->ErrorLock);
  return FState->LastIOError;
}

void TRasterIO::RecordError(const std::string& Message) {
  std::lock_guard<std::mutex> Guard(FState->ErrorLock);
  FState->LastIOError = Message;
}

namespace {

// The requests running on this thread, innermost first: a request started
// from an end-of-work handler nests inside the one that fired it. Each has
// the abort flag its codec sees, touched only on this thread.
struct TRequestScope {
  const TRasterIO* IO;
  bool Flag = false;
  TRequestScope* Outer;
  // The component's cancel count when the request began: a cancel from
  // another thread raises the count, and the request sees it at its next
  // progress report.
  int CancelEpoch = 0;
  // The message a codec refused the request with (see TProgressRec::Refuse).
  std::string Message;
};
thread_local TRequestScope* CurrentRequests = nullptr;
// End-of-work events fired on this thread, so that a background thread can
// tell whether its operation finished its request.
thread_local int FinishesOnThread = 0;

TRequestScope* FindRequest(const TRasterIO* IO) {
  for (TRequestScope* AS = CurrentRequests; AS; AS = AS->Outer)
    if (AS->IO == IO) return AS;
  return nullptr;
}

}  // namespace

bool TRasterIO::Aborting() const {
  if (const TRequestScope* ARequest = FindRequest(this)) return ARequest->Flag;
  return FState->Aborting.load();
}

void TRasterIO::SetAborting(bool Value) {
  if (TRequestScope* ARequest = FindRequest(this)) {
    ARequest->Flag = Value;
    return;
  }
  FState->Aborting.store(Value);
  // Outside a request (the GUI thread cancelling): the running background
  // requests stop at their next progress report.
  if (Value) FState->CancelEpoch.fetch_add(1);
}

bool TRasterIO::CancelRequested() {
  if (FState->Cancelling.load()) return true;
  const TRequestScope* ARequest = FindRequest(this);
  return ARequest && ARequest->CancelEpoch != FState->CancelEpoch.load();
}

int TRasterIO::CancelCount() const {
  return FState->CancelEpoch.load();
}

bool TRasterIO::CancelledSince(int Count) const {
  return FState->Cancelling.load() || FState->CancelEpoch.load() != Count;
}

int TRasterIO::FinishesOnThisThread() {
  return FinishesOnThread;
}

// ---- attachment ----------------------------------------------------------------

void TRasterIO::SettleBeforeAttach() {
  if (!InIOThread()) WaitForIOThreads(false);
}

void TRasterIO::Unregister() {
  TPxView* AView = FAttachedRaster.load();
  if (AView && FViewHandle >= 0) AView->RemoveBitmapChangeEvent(FViewHandle);
  FViewHandle = -1;
}

void TRasterIO::UseOwnBitmap() {
  FOwnedBitmap = std::make_unique<TPxBitmap>();
  FWorkingBitmap = FOwnedBitmap.get();
  FAttachedBitmap = nullptr;
}

void TRasterIO::SetAttachedPxBitmap(TPxBitmap* Bitmap) {
  // Ignored while a view is attached; the view stays registered, so that
  // the component still hears when it goes.
  if (!Bitmap && FAttachedRaster.load()) return;
  SettleBeforeAttach();
  Unregister();
  // The component's own image handed back to it stays its own.
  if (Bitmap != FOwnedBitmap.get()) FOwnedBitmap.reset();
  FWorkingBitmap = Bitmap;
  FAttachedBitmap = nullptr;
  if (Bitmap) FAttachedRaster.store(nullptr);
}

void TRasterIO::SetAttachedBitmap(TBitmap* Bitmap) {
  if (!Bitmap && FAttachedRaster.load()) return;
  SettleBeforeAttach();
  Unregister();
  FAttachedBitmap = Bitmap;
  if (!Bitmap) return;
  // A view's image stays the view's: the system bitmap gets an own image
  // around it instead of taking over the storage of the view's.
  if (!FWorkingBitmap || FAttachedRaster.load()) {
    FOwnedBitmap = std::make_unique<TPxBitmap>();
    FWorkingBitmap = FOwnedBitmap.get();
  }
  FWorkingBitmap->EncapsulateTBitmap(Bitmap, true);
  FAttachedRaster.store(nullptr);
}

void TRasterIO::SetAttachedRaster(TPxView* View) {
  SettleBeforeAttach();
  Unregister();
  FAttachedRaster.store(View);
  if (!View) {
    UseOwnBitmap();
    return;
  }
  if (TPxBitmap* ABitmap = View->IEBitmap()) {
    FOwnedBitmap.reset();
    FWorkingBitmap = ABitmap;
    FAttachedBitmap = nullptr;
  } else {
    UseOwnBitmap();
    if (TBitmap* Vcl = View->VclBitmap()) {
      FWorkingBitmap->EncapsulateTBitmap(Vcl, true);
      FAttachedBitmap = Vcl;
    }
  }
  FViewHandle = View->RegisterBitmapChangeEvent([this](bool Destroying) { ViewBitmapChanged(Destroying); });
}

void TRasterIO::ViewBitmapChanged(bool Destroying) {
  TPxView* AView = FAttachedRaster.load();
  if (!AView) return;
  if (Destroying) {
    // The view's image goes with the view: requests still working on it
    // are cancelled, and the component works on an own empty bitmap again.
    if (!InIOThread()) WaitForIOThreads(true);
    FViewHandle = -1;
    FAttachedRaster.store(nullptr);
    UseOwnBitmap();
    return;
  }
  if (FWorkingBitmap && AView->IEBitmap()) {
    if (FWorkingBitmap != AView->IEBitmap()) {
      FOwnedBitmap.reset();
      FWorkingBitmap = AView->IEBitmap();
    }
    FAttachedBitmap = nullptr;
  } else if (TBitmap* Vcl = AView->VclBitmap()) {
    FAttachedBitmap = Vcl;
  }
  FParams->SetDpiX(AView->ViewDpiX());
  FParams->SetDpiY(AView->ViewDpiY());
}

TColor TRasterIO::Background() {
  TPxView* AView = FAttachedRaster.load();
  return AView ? AView->Background() : FOwnBackground;
}

void TRasterIO::SetBackground(TColor Color) {
  if (!FAttachedRaster.load()) FOwnBackground = Color;
}

TBitmap* TRasterIO::GetVclBitmap() {
  if (FWorkingBitmap && FWorkingBitmap->Location() == pxTBitmap) return FWorkingBitmap->GetVclBitmap();
  return FAttachedBitmap;
}

// ---- helpers ------------------------------------------------------------------------

bool TRasterIO::PrepareBitmap(std::initializer_list<TPxPixelFormat> Allowed) {
  if (!FWorkingBitmap) return false;
  if (FAttachedBitmap) FWorkingBitmap->EncapsulateTBitmap(FAttachedBitmap, false);
  if (Allowed.size() == 0) return true;
  const TPxPixelFormat AFormat = FWorkingBitmap->PixelFormat();
  for (TPxPixelFormat AF : Allowed)
    if (AF == AFormat && AFormat <= 15) return true;
  return false;
}

TProgressRec TRasterIO::MakeProgress(bool Silent) {
  TProgressRec AProgress;
  if (!Silent) {
    // Each report is where a cancel reaches the codec: on its own thread.
    AProgress.Callback = [this](TObject* Sender, int Percent) {
      if (CancelRequested()) SetAborting(true);
      DoProgress(Sender, Percent);
    };
    AProgress.Sender = this;
  }
  TRequestScope* ARequest = FindRequest(this);
  AProgress.AbortFlag = ARequest ? &ARequest->Flag : nullptr;
  AProgress.Message = ARequest ? &ARequest->Message : nullptr;
  return AProgress;
}

void TRasterIO::Update() {
  if (FAttachedBitmap && FWorkingBitmap) FWorkingBitmap->RemoveAlphaChannel(false, 0);
  TPxView* AView = FAttachedRaster.load();
  if (!AView) return;
  if (InIOThread()) {
    const bool AParented = AView->HasParentWindow();
    AView->PostToViewThread([AView, AParented] {
      if (AParented) AView->IOMessage(kIOMsgRefresh, 0);
      AView->ImageChange();
    });
  } else {
    AView->Repaint();
    AView->ImageChange();
  }
}

void TRasterIO::FixDefaultDPI() {
  if (FParams->DpiX < 2) FParams->SetDpiX(DefaultDPIX);
  if (FParams->DpiY < 2) FParams->SetDpiY(DefaultDPIY);
}

void TRasterIO::UpdateViewDPI() {
  TPxView* AView = FAttachedRaster.load();
  if (AView && AView->KeepsDPI()) AView->SetViewDPI(FParams->DpiX, FParams->DpiY);
}

void TRasterIO::EqualizeDPI() {
  TIOParamsVals& AP = *FParams;
  if (!FWorkingBitmap || AP.DpiX == AP.DpiY || AP.DpiX <= 0 || AP.DpiY <= 0) return;
  if (FWorkingBitmap->IsEmpty() || AP.Width <= 0 || AP.Height <= 0) return;
  int AW = AP.Width, AH = AP.Height;
  if (AH < AW) {
    AH = static_cast<int>(std::trunc(static_cast<double>(AH) / AP.DpiY * AP.DpiX));
    AP.DpiY = AP.DpiX;
  } else {
    AW = static_cast<int>(std::trunc(static_cast<double>(AW) / AP.DpiX * AP.DpiY));
    AP.DpiX = AP.DpiY;
  }
  if (AW < 1 || AH < 1) return;
  // The parameters describe the image as it now is.
  AP.Width = AW;
  AP.Height = AH;
  std::unique_ptr<TPxBitmap> AAlpha = FWorkingBitmap->DetachAlphaChannel();
  TPxBitmap Scaled;
  // The filtered resampler leaves a single pixel alone; it is a plain fill either way.
  const bool Filtered = FFilteredAdjustDPI && FWorkingBitmap->Width() * int64_t{FWorkingBitmap->Height()} > 1;
  if (Filtered) {
    FWorkingBitmap->SetPixelFormat(px24RGB);
    if (!Scaled.Allocate(AW, AH, px24RGB)) return;
    ResampleImage(*FWorkingBitmap, Scaled, rfFastLinear, nullptr, nullptr);
  } else {
    if (!Scaled.Allocate(AW, AH, FWorkingBitmap->PixelFormat())) return;
    ResampleNearest(*FWorkingBitmap, Scaled, nullptr, nullptr);
  }
  FWorkingBitmap->AssignImage(Scaled);
  if (AAlpha) {
    auto ScaledAlpha = std::make_unique<TPxBitmap>();
    if (ScaledAlpha->Allocate(AW, AH, AAlpha->PixelFormat())) {
      ResampleNearest(*AAlpha, *ScaledAlpha, nullptr, nullptr);
      FWorkingBitmap->AttachAlphaChannel(std::move(ScaledAlpha));
    }
  }
}

TPxBitmap* EqualizeBitmapDPI(TPxBitmap* Bitmap, TIOParamsVals& Params, bool Filtered) {
  const int DpiX = Params.DpiX, DpiY = Params.DpiY;
  if (!Bitmap || Bitmap->IsEmpty() || DpiX == DpiY || DpiX <= 0 || DpiY <= 0) return Bitmap;
  int AW = Bitmap->Width(), AH = Bitmap->Height();
  if (AH < AW) {
    AH = static_cast<int>(std::trunc(static_cast<double>(AH) / DpiY * DpiX));
    Params.SetDpiY(DpiX);
  } else {
    AW = static_cast<int>(std::trunc(static_cast<double>(AW) / DpiX * DpiY));
    Params.SetDpiX(DpiY);
  }
  if (AW < 1 || AH < 1) return Bitmap;
  auto Scaled = std::make_unique<TPxBitmap>();
  if (Filtered && Bitmap->Width() * int64_t{Bitmap->Height()} > 1) {
    Bitmap->SetPixelFormat(px24RGB);
    if (!Scaled->Allocate(AW, AH, px24RGB)) return Bitmap;
    ResampleImage(*Bitmap, *Scaled, rfFastLinear, nullptr, nullptr);
  } else {
    if (Filtered) Bitmap->SetPixelFormat(px24RGB);
    if (!Scaled->Allocate(AW, AH, Bitmap->PixelFormat())) return Bitmap;
    ResampleNearest(*Bitmap, *Scaled, nullptr, nullptr);
  }
  return Scaled.release();
}

// ---- background requests --------------------------------------------------------------

bool TRasterIO::InIOThread() {
  const std::thread::id Me = std::this_thread::get_id();
  std::lock_guard<std::mutex> Guard(FState->ThreadLock);
  for (const auto& AT : FState->Threads)
    if (AT->ThreadId() == Me) return true;
  return false;
}

bool TRasterIO::HandsOver() {
  return FAsynchronous.load() && !OwnsWorkingBitmap() && FWorkingBitmap && !InIOThread();
}

void TRasterIO::StartIOThread(uint8_t RequestKind, std::function<void()> Operation) {
  std::vector<std::unique_ptr<TPxIOThread>> ADone;
  {
    std::lock_guard<std::mutex> Guard(FState->ThreadLock);
    ADone.swap(FState->Finished);
    FState->Threads.push_back(std::make_unique<TPxIOThread>(*this, RequestKind, std::move(Operation)));
  }
  ADone.clear();  // joins the finished threads
}

void TRasterIO::WaitUntilListed() {
  std::lock_guard<std::mutex> AListed(FState->ThreadLock);
}

void TRasterIO::MarkFailed() {
  FState->Aborting.store(true);
}

void TRasterIO::ThreadDone(const TPxIOThread* Thread) {
  std::lock_guard<std::mutex> Guard(FState->ThreadLock);
  auto& Running = FState->Threads;
  auto It = std::find_if(Running.begin(), Running.end(), [Thread](const auto& T) { return T.get() == Thread; });
  if (It != Running.end()) {
    FState->Finished.push_back(std::move(*It));
    Running.erase(It);
  }
  if (Running.empty()) FState->ThreadsDone.notify_all();
}

void TRasterIO::WaitForIOThreads(bool SetAborting) {
  std::vector<std::unique_ptr<TPxIOThread>> ADone;
  {
    std::unique_lock<std::mutex> ALock(FState->ThreadLock);
    if (SetAborting) FState->Cancelling.store(true);
    while (!FState->Threads.empty()) FState->ThreadsDone.wait(ALock);
    if (SetAborting) FState->Cancelling.store(false);
    ADone.swap(FState->Finished);
  }
  ADone.clear();
}

// ---- events ----------------------------------------------------------------------------

bool TRasterIO::PostsToView() {
  TPxView* AView = FAttachedRaster.load();
  return AView && AView->HasParentWindow() && InIOThread();
}

void TRasterIO::PostToView(int Message, int WParam, std::function<void()> Then) {
  TPxView* AView = FAttachedRaster.load();
  std::shared_ptr<std::atomic<bool>> AAlive = FState->Alive;
  AView->PostToViewThread([AView, Message, WParam, AAlive, Then = std::move(Then)] {
    AView->IOMessage(Message, WParam);
    if (AAlive->load()) Then();
  });
}

void TRasterIO::DoProgress(TObject* Sender, int Percent) {
  if (!OnProgress) return;
  if (PostsToView()) {
    PostToView(kIOMsgProgress, Percent, [this, Sender, Percent] {
      if (OnProgress) OnProgress(Sender, Percent);
    });
  } else {
    OnProgress(Sender, Percent);
  }
}

void TRasterIO::DoFinishWork() {
  DoProgress(this, 100);
  if (!OnFinishWork) return;
  if (PostsToView()) {
    PostToView(kIOMsgFinishWork, 0, [this] {
      if (OnFinishWork) OnFinishWork(this);
    });
  } else {
    OnFinishWork(this);
  }
}

void TRasterIO::RunRequest(const std::function<void()>& Body) {
  TRequestScope ARequest{this, FState->Cancelling.load(), CurrentRequests, FState->CancelEpoch.load(), {}};
  CurrentRequests = &ARequest;
  struct TPop {
    TRequestScope& R;
    ~TPop() { CurrentRequests = R.Outer; }
  } Pop{ARequest};
  RecordError({});
  auto AFinish = [&] {
    FState->Aborting.store(ARequest.Flag);
    ++FinishesOnThread;
    DoFinishWork();
  };
  try {
    Body();
  } catch (const std::exception& AE) {
    ARequest.Flag = true;
    RecordError(AE.what());
    AFinish();
    throw;
  } catch (...) {
    ARequest.Flag = true;
    RecordError(kMsgUnknownError);
    AFinish();
    throw;
  }
  AFinish();
}

void TRasterIO::FailRequest(const std::string& Error) {
  RunRequest([&] {
    SetAborting(true);
    if (!Error.empty()) RecordError(Error);
  });
}

}  // namespace vindral

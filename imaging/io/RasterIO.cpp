#include "imaging/io/RasterIO.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "imaging/io/IOMessages.h"
#include "imaging/io/PxIOThread.h"
#include "imaging/model/PxMask.h"
#include "imaging/processing/PxResample.h"

namespace vindral {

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
  auto io = std::make_unique<TRasterIO>();
  io->SetAttachedPxBitmap(Bitmap);
  return io;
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
  std::lock_guard<std::mutex> guard(FState->ErrorLock);
  return FState->LastIOError;
}

void TRasterIO::RecordError(const std::string& Message) {
  std::lock_guard<std::mutex> guard(FState->ErrorLock);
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
};
thread_local TRequestScope* CurrentRequests = nullptr;
// End-of-work events fired on this thread, so that a background thread can
// tell whether its operation finished its request.
thread_local int FinishesOnThread = 0;

TRequestScope* FindRequest(const TRasterIO* IO) {
  for (TRequestScope* s = CurrentRequests; s; s = s->Outer)
    if (s->IO == IO) return s;
  return nullptr;
}

}  // namespace

bool TRasterIO::Aborting() const {
  if (const TRequestScope* request = FindRequest(this)) return request->Flag;
  return FState->Aborting.load();
}

void TRasterIO::SetAborting(bool Value) {
  if (TRequestScope* request = FindRequest(this)) {
    request->Flag = Value;
    return;
  }
  FState->Aborting.store(Value);
  // Outside a request (the GUI thread cancelling): the running background
  // requests stop at their next progress report.
  if (Value) FState->CancelEpoch.fetch_add(1);
}

bool TRasterIO::CancelRequested() {
  if (FState->Cancelling.load()) return true;
  const TRequestScope* request = FindRequest(this);
  return request && request->CancelEpoch != FState->CancelEpoch.load();
}

int TRasterIO::FinishesOnThisThread() {
  return FinishesOnThread;
}

// ---- attachment ----------------------------------------------------------------

void TRasterIO::SettleBeforeAttach() {
  if (!InIOThread()) WaitForIOThreads(false);
}

void TRasterIO::Unregister() {
  TPxView* view = FAttachedRaster.load();
  if (view && FViewHandle >= 0) view->RemoveBitmapChangeEvent(FViewHandle);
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
  if (TPxBitmap* bitmap = View->IEBitmap()) {
    FOwnedBitmap.reset();
    FWorkingBitmap = bitmap;
    FAttachedBitmap = nullptr;
  } else {
    UseOwnBitmap();
    if (TBitmap* vcl = View->VclBitmap()) {
      FWorkingBitmap->EncapsulateTBitmap(vcl, true);
      FAttachedBitmap = vcl;
    }
  }
  FViewHandle = View->RegisterBitmapChangeEvent([this](bool Destroying) { ViewBitmapChanged(Destroying); });
}

void TRasterIO::ViewBitmapChanged(bool Destroying) {
  TPxView* view = FAttachedRaster.load();
  if (!view) return;
  if (Destroying) {
    // The view's image goes with the view: requests still working on it
    // are cancelled, and the component works on an own empty bitmap again.
    if (!InIOThread()) WaitForIOThreads(true);
    FViewHandle = -1;
    FAttachedRaster.store(nullptr);
    UseOwnBitmap();
    return;
  }
  if (FWorkingBitmap && view->IEBitmap()) {
    if (FWorkingBitmap != view->IEBitmap()) {
      FOwnedBitmap.reset();
      FWorkingBitmap = view->IEBitmap();
    }
    FAttachedBitmap = nullptr;
  } else if (TBitmap* vcl = view->VclBitmap()) {
    FAttachedBitmap = vcl;
  }
  FParams->SetDpiX(view->ViewDpiX());
  FParams->SetDpiY(view->ViewDpiY());
}

TColor TRasterIO::Background() {
  TPxView* view = FAttachedRaster.load();
  return view ? view->Background() : FOwnBackground;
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
  const TPxPixelFormat format = FWorkingBitmap->PixelFormat();
  for (TPxPixelFormat f : Allowed)
    if (f == format && format <= 15) return true;
  return false;
}

TProgressRec TRasterIO::MakeProgress(bool Silent) {
  TProgressRec progress;
  if (!Silent) {
    // Each report is where a cancel reaches the codec: on its own thread.
    progress.Callback = [this](TObject* Sender, int Percent) {
      if (CancelRequested()) SetAborting(true);
      DoProgress(Sender, Percent);
    };
    progress.Sender = this;
  }
  TRequestScope* request = FindRequest(this);
  progress.AbortFlag = request ? &request->Flag : nullptr;
  return progress;
}

void TRasterIO::Update() {
  if (FAttachedBitmap && FWorkingBitmap) FWorkingBitmap->RemoveAlphaChannel(false, 0);
  TPxView* view = FAttachedRaster.load();
  if (!view) return;
  if (InIOThread()) {
    const bool parented = view->HasParentWindow();
    view->PostToViewThread([view, parented] {
      if (parented) view->IOMessage(kIOMsgRefresh, 0);
      view->ImageChange();
    });
  } else {
    view->Repaint();
    view->ImageChange();
  }
}

void TRasterIO::FixDefaultDPI() {
  if (FParams->DpiX < 2) FParams->SetDpiX(DefaultDPIX);
  if (FParams->DpiY < 2) FParams->SetDpiY(DefaultDPIY);
}

void TRasterIO::UpdateViewDPI() {
  TPxView* view = FAttachedRaster.load();
  if (view && view->KeepsDPI()) view->SetViewDPI(FParams->DpiX, FParams->DpiY);
}

void TRasterIO::EqualizeDPI() {
  TIOParamsVals& p = *FParams;
  if (!FWorkingBitmap || p.DpiX == p.DpiY || p.DpiX <= 0 || p.DpiY <= 0) return;
  if (FWorkingBitmap->IsEmpty() || p.Width <= 0 || p.Height <= 0) return;
  int w = p.Width, h = p.Height;
  if (h < w) {
    h = static_cast<int>(std::trunc(static_cast<double>(h) / p.DpiY * p.DpiX));
    p.DpiY = p.DpiX;
  } else {
    w = static_cast<int>(std::trunc(static_cast<double>(w) / p.DpiX * p.DpiY));
    p.DpiX = p.DpiY;
  }
  if (w < 1 || h < 1) return;
  // The parameters describe the image as it now is.
  p.Width = w;
  p.Height = h;
  std::unique_ptr<TPxBitmap> alpha = FWorkingBitmap->DetachAlphaChannel();
  TPxBitmap scaled;
  // The filtered resampler leaves a single pixel alone; it is a plain fill either way.
  const bool filtered = FFilteredAdjustDPI && FWorkingBitmap->Width() * int64_t{FWorkingBitmap->Height()} > 1;
  if (filtered) {
    FWorkingBitmap->SetPixelFormat(px24RGB);
    if (!scaled.Allocate(w, h, px24RGB)) return;
    ResampleImage(*FWorkingBitmap, scaled, rfFastLinear, nullptr, nullptr);
  } else {
    if (!scaled.Allocate(w, h, FWorkingBitmap->PixelFormat())) return;
    ResampleNearest(*FWorkingBitmap, scaled, nullptr, nullptr);
  }
  FWorkingBitmap->AssignImage(scaled);
  if (alpha) {
    auto scaledAlpha = std::make_unique<TPxBitmap>();
    if (scaledAlpha->Allocate(w, h, alpha->PixelFormat())) {
      ResampleNearest(*alpha, *scaledAlpha, nullptr, nullptr);
      FWorkingBitmap->AttachAlphaChannel(std::move(scaledAlpha));
    }
  }
}

// ---- background requests --------------------------------------------------------------

bool TRasterIO::InIOThread() {
  const std::thread::id me = std::this_thread::get_id();
  std::lock_guard<std::mutex> guard(FState->ThreadLock);
  for (const auto& t : FState->Threads)
    if (t->ThreadId() == me) return true;
  return false;
}

bool TRasterIO::HandsOver() {
  return FAsynchronous.load() && !OwnsWorkingBitmap() && FWorkingBitmap && !InIOThread();
}

void TRasterIO::StartIOThread(uint8_t RequestKind, std::function<void()> Operation) {
  std::vector<std::unique_ptr<TPxIOThread>> done;
  {
    std::lock_guard<std::mutex> guard(FState->ThreadLock);
    done.swap(FState->Finished);
    FState->Threads.push_back(std::make_unique<TPxIOThread>(*this, RequestKind, std::move(Operation)));
  }
  done.clear();  // joins the finished threads
}

void TRasterIO::WaitUntilListed() {
  std::lock_guard<std::mutex> listed(FState->ThreadLock);
}

void TRasterIO::MarkFailed() {
  FState->Aborting.store(true);
}

void TRasterIO::ThreadDone(const TPxIOThread* Thread) {
  std::lock_guard<std::mutex> guard(FState->ThreadLock);
  auto& running = FState->Threads;
  auto it = std::find_if(running.begin(), running.end(), [Thread](const auto& T) { return T.get() == Thread; });
  if (it != running.end()) {
    FState->Finished.push_back(std::move(*it));
    running.erase(it);
  }
  if (running.empty()) FState->ThreadsDone.notify_all();
}

void TRasterIO::WaitForIOThreads(bool SetAborting) {
  std::vector<std::unique_ptr<TPxIOThread>> done;
  {
    std::unique_lock<std::mutex> lock(FState->ThreadLock);
    if (SetAborting) FState->Cancelling.store(true);
    while (!FState->Threads.empty()) FState->ThreadsDone.wait(lock);
    if (SetAborting) FState->Cancelling.store(false);
    done.swap(FState->Finished);
  }
  done.clear();
}

// ---- events ----------------------------------------------------------------------------

bool TRasterIO::PostsToView() {
  TPxView* view = FAttachedRaster.load();
  return view && view->HasParentWindow() && InIOThread();
}

void TRasterIO::PostToView(int Message, int WParam, std::function<void()> Then) {
  TPxView* view = FAttachedRaster.load();
  std::shared_ptr<std::atomic<bool>> alive = FState->Alive;
  view->PostToViewThread([view, Message, WParam, alive, Then = std::move(Then)] {
    view->IOMessage(Message, WParam);
    if (alive->load()) Then();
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
  TRequestScope request{this, FState->Cancelling.load(), CurrentRequests, FState->CancelEpoch.load()};
  CurrentRequests = &request;
  struct TPop {
    TRequestScope& R;
    ~TPop() { CurrentRequests = R.Outer; }
  } pop{request};
  RecordError({});
  auto finish = [&] {
    FState->Aborting.store(request.Flag);
    ++FinishesOnThread;
    DoFinishWork();
  };
  try {
    Body();
  } catch (const std::exception& e) {
    request.Flag = true;
    RecordError(e.what());
    finish();
    throw;
  } catch (...) {
    request.Flag = true;
    RecordError(kMsgUnknownError);
    finish();
    throw;
  }
  finish();
}

void TRasterIO::FailRequest(const std::string& Error) {
  RunRequest([&] {
    SetAborting(true);
    if (!Error.empty()) RecordError(Error);
  });
}

}  // namespace vindral

#pragma once
// Fake codecs for the I/O component's tests: a tiny format of our own
// ("FAKEIMG", width, height, then BGR rows) whose reader and writer can be
// told to succeed, give up, raise, wait for the test, or run until cancelled.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "imaging/io/CodecTable.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/RasterIO.h"

namespace vindral::testing {

constexpr int kFakeFileType = 9001;

enum class TFakeMode { Succeed, Abort, Throw, WaitForRelease, RunUntilAborted };

// A door a background request waits at until the test opens it.
class TLatch {
 public:
  void Reset() {
    std::lock_guard<std::mutex> AG(FLock);
    FOpen = FArrived = false;
  }
  void Open() {
    std::lock_guard<std::mutex> AG(FLock);
    FOpen = true;
    FChanged.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> L(FLock);
    FChanged.wait(L, [this] { return FOpen; });
  }
  void Arrive() {
    std::lock_guard<std::mutex> AG(FLock);
    FArrived = true;
    FChanged.notify_all();
  }
  void WaitArrived() {
    std::unique_lock<std::mutex> L(FLock);
    FChanged.wait(L, [this] { return FArrived; });
  }

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FOpen = false;
  bool FArrived = false;
};

class TFakeCodec : public TPxImageCodec {
 public:
  explicit TFakeCodec(int FileType = kFakeFileType, bool AWrites = true, std::string AExtensions = "FAKE;FKE")
      : TPxImageCodec(FileType), FWrites(AWrites), FExtensions(std::move(AExtensions)) {}

  std::string Description() const override { return "Fake Bitmap"; }
  std::string Extensions() const override { return FExtensions; }
  bool CanWrite() const override { return FWrites; }
  bool WantsAlphaMask() const override { return true; }

  std::atomic<TFakeMode> Mode{TFakeMode::Succeed};
  // Readers set these DPI values (0: leave Params as they are).
  int FileDpiX = 0, FileDpiY = 0;
  bool ReturnAlpha = false;
  std::atomic<int> Reads{0}, Writes{0};
  std::atomic<bool> SawMask{false};
  TLatch Latch;

  bool Detect(TStream& Stream) override;
  void Read(TPxReadJob& Job) override;
  void Write(TPxWriteJob& Job) override;

 private:
  // Waits, raises or gives up as the mode says; False when the job must stop.
  bool Behave(TProgressRec& Progress);
  bool FWrites;
  std::string FExtensions;
};

// A view whose queued calls wait until the test, standing in for the GUI
// thread, runs them with Pump.
class TFakeView : public TPxView {
 public:
  TPxBitmap Image;
  bool Parented = true;
  bool KeepsResolution = false;
  int DpiX = 0, DpiY = 0;
  TColor Back = 0x00123456;

  TPxBitmap* IEBitmap() override { return &Image; }
  TColor Background() override { return Back; }
  bool HasParentWindow() override { return Parented; }
  void PostToViewThread(std::function<void()> Call) override {
    std::lock_guard<std::mutex> AG(Lock);
    Queue.push_back(std::move(Call));
    Changed.notify_all();
  }
  void IOMessage(int Message, int WParam) override {
    std::lock_guard<std::mutex> AG(Lock);
    Messages.push_back({Message, WParam});
  }
  void Repaint() override { ++Repaints; }
  void ImageChange() override { ++ImageChanges; }
  bool KeepsDPI() override { return KeepsResolution; }
  void SetViewDPI(int X, int Y) override {
    std::lock_guard<std::mutex> AG(Lock);
    DpiX = X;
    DpiY = Y;
  }
  int ViewDpiX() override {
    std::lock_guard<std::mutex> AG(Lock);
    return DpiX;
  }
  int ViewDpiY() override {
    std::lock_guard<std::mutex> AG(Lock);
    return DpiY;
  }
  int RegisterBitmapChangeEvent(std::function<void(bool)> Callback) override {
    Callbacks.push_back(std::move(Callback));
    return static_cast<int>(Callbacks.size()) - 1;
  }
  void RemoveBitmapChangeEvent(int Handle) override {
    if (Handle >= 0 && Handle < static_cast<int>(Callbacks.size())) Callbacks[Handle] = nullptr;
  }
  // The view goes away: its registered components hear of it.
  void NotifyDestroying() {
    for (auto& AC : Callbacks)
      if (AC) AC(true);
  }
  // Runs the queued calls in the calling thread; returns how many ran.
  int Pump() {
    std::vector<std::function<void()>> ACalls;
    {
      std::lock_guard<std::mutex> AG(Lock);
      ACalls.swap(Queue);
    }
    for (auto& AC : ACalls) AC();
    return static_cast<int>(ACalls.size());
  }
  int Count(int Message) {
    std::lock_guard<std::mutex> AG(Lock);
    int AN = 0;
    for (auto& AM : Messages) AN += AM.first == Message;
    return AN;
  }

  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<std::function<void()>> Queue;
  std::vector<std::pair<int, int>> Messages;
  std::vector<std::function<void(bool)>> Callbacks;
  std::atomic<int> Repaints{0}, ImageChanges{0};
};

// The bytes of a fake image of Width x Height, pixel (x, y) = (x, y, x + y).
std::string FakeImageBytes(int Width, int Height);

// Registers a codec for the test's life; afterwards the codec that was
// registered before (a real one) is back.
class TCodecRegistration {
 public:
  explicit TCodecRegistration(std::shared_ptr<TPxImageCodec> Codec)
      : FFileType(Codec->FileType()), FPrevious(FindImageCodec(FFileType)) {
    RegisterImageCodec(std::move(Codec));
  }
  ~TCodecRegistration() {
    if (FPrevious)
      RegisterImageCodec(FPrevious);
    else
      UnregisterImageCodec(FFileType);
  }

 private:
  int FFileType;
  std::shared_ptr<TPxImageCodec> FPrevious;
};

// Counts the end-of-work events of a component and remembers the Aborting
// flag each one saw.
struct TFinishCounter {
  std::mutex Lock;
  std::condition_variable Changed;
  int Count = 0;
  bool LastAborting = false;
  std::string LastError;

  void Attach(TRasterIO& IO) {
    IO.OnFinishWork = [this, &IO](TObject*) {
      std::lock_guard<std::mutex> AG(Lock);
      ++Count;
      LastAborting = IO.Aborting();
      LastError = IO.LastIOError();
      Changed.notify_all();
    };
  }
  int Get() {
    std::lock_guard<std::mutex> AG(Lock);
    return Count;
  }
  void WaitFor(int N) {
    std::unique_lock<std::mutex> L(Lock);
    Changed.wait(L, [&] { return Count >= N; });
  }
};

}  // namespace vindral::testing

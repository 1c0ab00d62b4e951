#pragma once
// Fake codecs for the I/O component's tests: a tiny format of our own
// ("FAKEIMG", width, height, then BGR rows) whose reader and writer can be
// told to succeed, give up, raise, wait for the test, or run until cancelled.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "imaging/io/ImageCodec.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/RasterIO.h"

namespace vindral::testing {

constexpr int kFakeFileType = 9001;

enum class TFakeMode { Succeed, Abort, Throw, WaitForRelease, RunUntilAborted };

// A door a background request waits at until the test opens it.
class TLatch {
 public:
  void Open() {
    std::lock_guard<std::mutex> g(Lock_);
    Open_ = true;
    Changed_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> l(Lock_);
    Changed_.wait(l, [this] { return Open_; });
  }
  void Arrive() {
    std::lock_guard<std::mutex> g(Lock_);
    Arrived_ = true;
    Changed_.notify_all();
  }
  void WaitArrived() {
    std::unique_lock<std::mutex> l(Lock_);
    Changed_.wait(l, [this] { return Arrived_; });
  }

 private:
  std::mutex Lock_;
  std::condition_variable Changed_;
  bool Open_ = false;
  bool Arrived_ = false;
};

class TFakeCodec : public TPxImageCodec {
 public:
  explicit TFakeCodec(int FileType = kFakeFileType, bool Writes = true)
      : TPxImageCodec(FileType), Writes_(Writes) {}

  std::string Description() const override { return "Fake Bitmap"; }
  std::string Extensions() const override { return "FAKE;FKE"; }
  bool CanWrite() const override { return Writes_; }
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
  bool Writes_;
};

// The bytes of a fake image of Width x Height, pixel (x, y) = (x, y, x + y).
std::string FakeImageBytes(int Width, int Height);

// Registers a codec for the test's life; afterwards the codec that was
// registered before (a real one) is back.
class TCodecRegistration {
 public:
  explicit TCodecRegistration(std::shared_ptr<TPxImageCodec> Codec)
      : FileType_(Codec->FileType()), Previous_(FindImageCodec(FileType_)) {
    RegisterImageCodec(std::move(Codec));
  }
  ~TCodecRegistration() {
    if (Previous_)
      RegisterImageCodec(Previous_);
    else
      UnregisterImageCodec(FileType_);
  }

 private:
  int FileType_;
  std::shared_ptr<TPxImageCodec> Previous_;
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
      std::lock_guard<std::mutex> g(Lock);
      ++Count;
      LastAborting = IO.Aborting();
      LastError = IO.LastIOError();
      Changed.notify_all();
    };
  }
  int Get() {
    std::lock_guard<std::mutex> g(Lock);
    return Count;
  }
  void WaitFor(int N) {
    std::unique_lock<std::mutex> l(Lock);
    Changed.wait(l, [&] { return Count >= N; });
  }
};

}  // namespace vindral::testing

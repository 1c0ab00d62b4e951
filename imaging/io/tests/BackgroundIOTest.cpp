#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <algorithm>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FakeCodecs.h"
#include "imaging/io/FileFormats.h"
#include "imaging/io/PxViewCallQueue.h"
#include "imaging/io/RasterIO.h"
#include "platform/testing/TestSupport.h"

namespace vindral {
namespace {

namespace fs = std::filesystem;
using testing::FakeImageBytes;
using testing::kFakeFileType;
using testing::TCodecRegistration;
using testing::TFakeCodec;
using testing::TFakeMode;
using testing::TFakeView;
using testing::TFinishCounter;
using testing::WriteFileBytes;

class BackgroundIO : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = testing::TestFolder() / "bg";
    fs::create_directories(Dir);
    WriteFileBytes(Dir / "image.fake", FakeImageBytes(6, 5));
  }
  std::string Path(const std::string& Name) { return (Dir / Name).string(); }
  // A component in asynchronous mode on a bitmap it does not own.
  std::unique_ptr<TRasterIO> AsyncIO(TPxBitmap& Bitmap, TFinishCounter& Counter) {
    auto io = TRasterIO::CreateFromBitmap(&Bitmap);
    io->SetAsynchronous(true);
    Counter.Attach(*io);
    return io;
  }
  // Waits until Count reads or writes of the codec have begun (no timing:
  // the codec tells when it got there).
  void WaitForCalls(const std::atomic<int>& Calls, int Count) {
    while (Calls.load() < Count) std::this_thread::yield();
  }

  fs::path Dir;
  std::shared_ptr<TFakeCodec> Codec = std::make_shared<TFakeCodec>();
  TCodecRegistration Registration{Codec};
};

TEST_F(BackgroundIO, AnOwnBitmapKeepsRequestsSynchronous) {
  TRasterIO io;
  TFinishCounter counter;
  counter.Attach(io);
  io.SetAsynchronous(true);
  io.LoadFromFile(Path("image.fake"));
  EXPECT_EQ(counter.Get(), 1);
  EXPECT_EQ(io.WorkingBitmap()->Width(), 6);
}

TEST_F(BackgroundIO, ALoadReturnsAtOnceAndFinishesOnItsThread) {
  TPxBitmap bitmap;
  TFinishCounter counter;
  auto io = AsyncIO(bitmap, counter);
  std::thread::id finishedOn;
  bool inThread = false;
  io->OnFinishWork = [&](TObject*) {
    finishedOn = std::this_thread::get_id();
    inThread = io->InIOThread();
    std::lock_guard<std::mutex> g(counter.Lock);
    ++counter.Count;
    counter.Changed.notify_all();
  };
  Codec->Mode = TFakeMode::WaitForRelease;
  EXPECT_EQ(io->LoadFromFileWithCodec(kFakeFileType, Path("image.fake")), -1);
  Codec->Latch.WaitArrived();
  EXPECT_EQ(counter.Get(), 0);  // the codec waits for us: the request is still running
  EXPECT_FALSE(io->InIOThread());
  Codec->Latch.Open();
  io->WaitForIOThreads(false);
  EXPECT_EQ(counter.Get(), 1);
  EXPECT_NE(finishedOn, std::this_thread::get_id());
  EXPECT_TRUE(inThread);
  EXPECT_FALSE(io->Aborting());
  EXPECT_EQ(bitmap.Width(), 6);
  EXPECT_EQ(io->Params().FileName, Path("image.fake"));
}

TEST_F(BackgroundIO, EveryPathEndsOnceInTheBackgroundToo) {
  const std::string image = FakeImageBytes(3, 3);
  struct TCase {
    const char* Name;
    TFakeMode Mode;
    std::function<void(TRasterIO&)> Run;
    bool Aborting;
  };
  TBytesStream stream(image);
  const std::vector<TCase> cases = {
      {"load", TFakeMode::Succeed, [&](TRasterIO& io) { io.LoadFromFile(Path("image.fake")); }, false},
      {"load a missing file", TFakeMode::Succeed, [&](TRasterIO& io) { io.LoadFromFile(Path("none.fake")); }, true},
      {"codec gives up", TFakeMode::Abort, [&](TRasterIO& io) { io.LoadFromFile(Path("image.fake")); }, true},
      {"codec raises", TFakeMode::Throw, [&](TRasterIO& io) { io.LoadFromFile(Path("image.fake")); }, true},
      {"unknown extension", TFakeMode::Succeed, [&](TRasterIO& io) { io.LoadFromFile(Path("image.xyz")); }, true},
      {"stream", TFakeMode::Succeed,
       [&](TRasterIO& io) {
         stream.SetPosition(0);
         io.LoadFromStream(stream);
       },
       false},
      {"buffer", TFakeMode::Succeed, [&](TRasterIO& io) { io.LoadFromBuffer(image.data(), image.size(), 0); }, false},
      {"by content", TFakeMode::Succeed, [&](TRasterIO& io) { io.LoadFromFileAuto(Path("image.fake")); }, false},
      {"save", TFakeMode::Succeed, [&](TRasterIO& io) { io.SaveToFile(Path("saved.fake")); }, false},
      {"save raises", TFakeMode::Throw, [&](TRasterIO& io) { io.SaveToFile(Path("saved.fake")); }, true},
      {"save into a missing folder", TFakeMode::Succeed,
       [&](TRasterIO& io) { io.SaveToFile(Path("no/such/saved.fake")); }, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Codec->Mode = c.Mode;
    TPxBitmap bitmap(3, 3, px24RGB);
    TFinishCounter counter;
    auto io = AsyncIO(bitmap, counter);
    io->SetAborting(!c.Aborting);
    c.Run(*io);  // never raises here: errors of the thread reach the event
    io->WaitForIOThreads(false);
    EXPECT_EQ(counter.Get(), 1);
    EXPECT_EQ(counter.LastAborting, c.Aborting);
    EXPECT_EQ(io->Aborting(), c.Aborting);
    if (c.Mode == TFakeMode::Throw) {
      EXPECT_EQ(counter.LastError, "Fehler im Testcodec");
    }
  }
}

TEST_F(BackgroundIO, DestroyCancelsAndWaitsForRunningRequests) {
  Codec->Mode = TFakeMode::RunUntilAborted;
  TPxBitmap bitmap(4, 4, px24RGB);
  TFinishCounter counter;
  auto io = AsyncIO(bitmap, counter);
  TBytesStream first, second;
  io->SaveToStream(first, kFakeFileType);
  io->SaveToStream(second, kFakeFileType);
  WaitForCalls(Codec->Writes, 2);  // both requests run until cancelled
  io.reset();
  EXPECT_EQ(counter.Get(), 2);
  EXPECT_TRUE(counter.LastAborting);
}

TEST_F(BackgroundIO, CancelledLoadsFinishOnce) {
  Codec->Mode = TFakeMode::RunUntilAborted;
  TPxBitmap bitmap;
  TFinishCounter counter;
  auto io = AsyncIO(bitmap, counter);
  io->LoadFromFile(Path("image.fake"));
  Codec->Latch.WaitArrived();
  io->WaitForIOThreads(true);
  EXPECT_EQ(counter.Get(), 1);
  EXPECT_TRUE(counter.LastAborting);
  // The cancel is over: the next request runs normally.
  Codec->Mode = TFakeMode::Succeed;
  io->LoadFromFile(Path("image.fake"));
  io->WaitForIOThreads(false);
  EXPECT_EQ(counter.Get(), 2);
  EXPECT_FALSE(counter.LastAborting);
}

TEST_F(BackgroundIO, AParentedViewGetsItsMessagesInItsOwnThread) {
  TFakeView view;
  auto io = std::make_unique<TRasterIO>();
  io->SetAttachedRaster(&view);
  io->SetAsynchronous(true);
  std::vector<std::thread::id> finishedOn;
  std::vector<int> percents;
  io->OnFinishWork = [&](TObject*) { finishedOn.push_back(std::this_thread::get_id()); };
  io->OnProgress = [&](TObject*, int Percent) { percents.push_back(Percent); };
  io->LoadFromFile(Path("image.fake"));
  io->WaitForIOThreads(false);
  EXPECT_TRUE(finishedOn.empty());  // queued for the view's thread, not run yet
  EXPECT_GT(view.Pump(), 0);
  ASSERT_EQ(finishedOn.size(), 1u);
  EXPECT_EQ(finishedOn[0], std::this_thread::get_id());
  EXPECT_EQ(view.Count(kIOMsgRefresh), 1);
  EXPECT_EQ(view.Count(kIOMsgFinishWork), 1);
  EXPECT_EQ(view.Count(kIOMsgProgress), 6);  // five rows and the final 100 %
  EXPECT_EQ(percents.back(), 100);
  EXPECT_EQ(view.ImageChanges, 1);
  EXPECT_EQ(view.Repaints, 0);  // the thread never paints the view itself
  EXPECT_EQ(view.Image.Width(), 6);
}

TEST_F(BackgroundIO, WithoutAParentTheEventsRunOnTheThread) {
  TFakeView view;
  view.Parented = false;
  TFinishCounter counter;
  TRasterIO io;
  io.SetAttachedRaster(&view);
  io.SetAsynchronous(true);
  counter.Attach(io);
  io.LoadFromFile(Path("image.fake"));
  io.WaitForIOThreads(false);
  EXPECT_EQ(counter.Get(), 1);
  EXPECT_EQ(view.Count(kIOMsgFinishWork), 0);
  view.Pump();
  EXPECT_EQ(view.Count(kIOMsgRefresh), 0);
  EXPECT_EQ(view.ImageChanges, 1);
}

TEST_F(BackgroundIO, AViewStillGetsTheEndOfWorkOfARequestCancelledByDestroy) {
  Codec->Mode = TFakeMode::RunUntilAborted;
  TFakeView view;
  int componentEvents = 0;
  {
    TRasterIO io;
    io.SetAttachedRaster(&view);
    io.SetAsynchronous(true);
    io.OnFinishWork = [&](TObject*) { ++componentEvents; };
    io.LoadFromFile(Path("image.fake"));
    Codec->Latch.WaitArrived();
  }  // cancels and joins; the GUI thread (this one) never had to serve the request
  view.Pump();
  EXPECT_EQ(view.Count(kIOMsgFinishWork), 1);
  EXPECT_EQ(componentEvents, 0);  // the component is gone; its handler is not called
}

TEST_F(BackgroundIO, RequestsMadeOnTheThreadRunThere) {
  TPxBitmap bitmap;
  TFinishCounter counter;
  auto io = AsyncIO(bitmap, counter);
  TBytesStream out;
  int events = 0, nested = -1;  // touched on the request's thread only, read after the join
  io->OnFinishWork = [&](TObject*) {
    if (++events == 1) {
      // A save started from the end-of-work handler on the thread runs at once.
      io->SaveToStream(out, kFakeFileType);
      nested = events;
    }
  };
  io->LoadFromFile(Path("image.fake"));
  io->WaitForIOThreads(false);
  EXPECT_EQ(nested, 2);
  EXPECT_EQ(out.Bytes().size(), 9u + 6 * 5 * 3);
}

TEST_F(BackgroundIO, AViewThatGoesCancelsTheRequestsOnItsImage) {
  Codec->Mode = TFakeMode::RunUntilAborted;
  TFakeView view;
  TFinishCounter counter;
  TRasterIO io;
  io.SetAttachedRaster(&view);
  io.SetAsynchronous(true);
  counter.Attach(io);
  io.LoadFromFile(Path("image.fake"));
  Codec->Latch.WaitArrived();
  view.NotifyDestroying();  // returns once the request has stopped
  EXPECT_EQ(io.AttachedRaster(), nullptr);
  EXPECT_TRUE(io.OwnsWorkingBitmap());
  view.Pump();
  EXPECT_EQ(view.Count(kIOMsgFinishWork), 1);
  EXPECT_EQ(counter.Get(), 1);
  EXPECT_TRUE(counter.LastAborting);
}

// A view in a Qt thread: its messages come through Qt's event queue.
class TQtView : public TPxView {
 public:
  explicit TQtView(QObject* Receiver) : Queue(Receiver) {}
  TPxBitmap Image;
  std::vector<int> Messages;
  std::vector<std::thread::id> Threads;
  TPxBitmap* IEBitmap() override { return &Image; }
  void PostToViewThread(std::function<void()> Call) override { Queue.Post(std::move(Call)); }
  void IOMessage(int Message, int) override {
    Messages.push_back(Message);
    Threads.push_back(std::this_thread::get_id());
  }
  int RegisterBitmapChangeEvent(std::function<void(bool)>) override { return 0; }
  void RemoveBitmapChangeEvent(int) override {}
  TPxViewCallQueue Queue;
};

TEST_F(BackgroundIO, MessagesReachAQtViewThroughItsEventQueue) {
  int argc = 1;
  char name[] = "imaging_io_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  QObject widget;  // stands in for the view's widget in the GUI thread
  TQtView view(&widget);
  TRasterIO io;
  io.SetAttachedRaster(&view);
  io.SetAsynchronous(true);
  std::thread::id finishedOn;
  io.OnFinishWork = [&](TObject*) { finishedOn = std::this_thread::get_id(); };
  io.LoadFromFile(Path("image.fake"));
  io.WaitForIOThreads(false);
  EXPECT_TRUE(view.Messages.empty());  // queued, not run on the request's thread
  QCoreApplication::processEvents();
  ASSERT_FALSE(view.Messages.empty());
  EXPECT_EQ(view.Messages.back(), kIOMsgFinishWork);
  EXPECT_EQ(std::count(view.Messages.begin(), view.Messages.end(), kIOMsgRefresh), 1);
  EXPECT_EQ(std::count(view.Messages.begin(), view.Messages.end(), kIOMsgFinishWork), 1);
  for (std::thread::id t : view.Threads) EXPECT_EQ(t, std::this_thread::get_id());
  EXPECT_EQ(finishedOn, std::this_thread::get_id());
  EXPECT_EQ(view.Image.Width(), 6);

  // Calls still queued for a receiver that is gone are dropped.
  int ran = 0;
  {
    QObject gone;
    TPxViewCallQueue(&gone).Post([&] { ++ran; });
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace vindral

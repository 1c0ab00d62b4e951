/*
 * Checks that requests handed to a background thread end once, with the right abort state, whether
 * they succeed, fail or are cancelled. A fake codec is registered for each test; its mode decides
 * how a request goes, and its latch and call counters tell the test when the request has reached
 * the codec. WaitForIOThreads then joins the threads, after which their results can be read. The
 * tests with a view also check which thread the events run on: messages for a parented view wait
 * in a queue until its own thread serves them.
 */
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
    // The tests below rely on this size: width 6 after a load, five rows of progress.
    WriteFileBytes(Dir / "image.fake", FakeImageBytes(6, 5));
  }
  std::string Path(const std::string& Name) { return (Dir / Name).string(); }
  // A component in asynchronous mode on a bitmap it does not own.
  std::unique_ptr<TRasterIO> AsyncIO(TPxBitmap& Bitmap, TFinishCounter& Counter) {
    // The bitmap has to come from outside, since a component with its own bitmap works
    // synchronously even when set to asynchronous. Callers declare the bitmap and the counter
    // before the component, so that both outlive its threads.
    auto Io = TRasterIO::CreateFromBitmap(&Bitmap);
    Io->SetAsynchronous(true);
    Counter.Attach(*Io);
    return Io;
  }
  // Waits until Count reads or writes of the codec have begun (no timing:
  // the codec tells when it got there).
  void WaitForCalls(const std::atomic<int>& Calls, int Count) {
    while (Calls.load() < Count) std::this_thread::yield();
  }

  fs::path Dir;
  std::shared_ptr<TFakeCodec> Codec = std::make_shared<TFakeCodec>();
  // Declared after Codec because it is built from it; members are initialised in the order of
  // their declaration.
  TCodecRegistration Registration{Codec};
};

// There is no wait between the load and the checks: the count is already 1 when LoadFromFile
// returns.
TEST_F(BackgroundIO, AnOwnBitmapKeepsRequestsSynchronous) {
  TRasterIO Io;
  TFinishCounter ACounter;
  ACounter.Attach(Io);
  Io.SetAsynchronous(true);
  Io.LoadFromFile(Path("image.fake"));
  EXPECT_EQ(ACounter.Get(), 1);
  EXPECT_EQ(Io.WorkingBitmap()->Width(), 6);
}

TEST_F(BackgroundIO, ALoadReturnsAtOnceAndFinishesOnItsThread) {
  TPxBitmap ABitmap;
  TFinishCounter ACounter;
  auto Io = AsyncIO(ABitmap, ACounter);
  std::thread::id FinishedOn;
  bool InThread = false;
  // This handler does the counting itself, under the counter's lock, because it also has to note
  // the thread it runs on.
  Io->OnFinishWork = [&](TObject*) {
    FinishedOn = std::this_thread::get_id();
    InThread = Io->InIOThread();
    std::lock_guard<std::mutex> AG(ACounter.Lock);
    ++ACounter.Count;
    ACounter.Changed.notify_all();
  };
  // Holds the load inside the codec until the latch opens, so the checks in between cannot be
  // overtaken by a fast thread.
  Codec->Mode = TFakeMode::WaitForRelease;
  EXPECT_EQ(Io->LoadFromFileWithCodec(kFakeFileType, Path("image.fake")), -1);
  Codec->Latch.WaitArrived();
  EXPECT_EQ(ACounter.Get(), 0);  // the codec waits for us: the request is still running
  EXPECT_FALSE(Io->InIOThread());
  Codec->Latch.Open();
  // The join makes it sound to read FinishedOn and InThread without a lock, as the thread that
  // wrote them has ended.
  Io->WaitForIOThreads(false);
  EXPECT_EQ(ACounter.Get(), 1);
  EXPECT_NE(FinishedOn, std::this_thread::get_id());
  EXPECT_TRUE(InThread);
  EXPECT_FALSE(Io->Aborting());
  EXPECT_EQ(ABitmap.Width(), 6);
  EXPECT_EQ(Io->Params().FileName, Path("image.fake"));
}

// Runs each kind of request, good and failing, on a fresh component and expects one end of work
// with the abort state given in the table.
TEST_F(BackgroundIO, EveryPathEndsOnceInTheBackgroundToo) {
  const std::string AImage = FakeImageBytes(3, 3);
  struct TCase {
    const char* Name;
    TFakeMode Mode;
    std::function<void(TRasterIO&)> Run;
    bool Aborting;
  };
  // Lives outside the table because the thread reads the stream after the call that started the
  // load has returned.
  TBytesStream AStream(AImage);
  const std::vector<TCase> Cases = {
      {"load", TFakeMode::Succeed, [&](TRasterIO& Io) { Io.LoadFromFile(Path("image.fake")); }, false},
      {"load a missing file", TFakeMode::Succeed, [&](TRasterIO& Io) { Io.LoadFromFile(Path("none.fake")); }, true},
      {"codec gives up", TFakeMode::Abort, [&](TRasterIO& Io) { Io.LoadFromFile(Path("image.fake")); }, true},
      {"codec raises", TFakeMode::Throw, [&](TRasterIO& Io) { Io.LoadFromFile(Path("image.fake")); }, true},
      {"unknown extension", TFakeMode::Succeed, [&](TRasterIO& Io) { Io.LoadFromFile(Path("image.xyz")); }, true},
      {"stream", TFakeMode::Succeed,
       [&](TRasterIO& Io) {
         AStream.SetPosition(0);
         Io.LoadFromStream(AStream);
       },
       false},
      {"buffer", TFakeMode::Succeed, [&](TRasterIO& Io) { Io.LoadFromBuffer(AImage.data(), AImage.size(), 0); }, false},
      {"by content", TFakeMode::Succeed, [&](TRasterIO& Io) { Io.LoadFromFileAuto(Path("image.fake")); }, false},
      {"save", TFakeMode::Succeed, [&](TRasterIO& Io) { Io.SaveToFile(Path("saved.fake")); }, false},
      {"save raises", TFakeMode::Throw, [&](TRasterIO& Io) { Io.SaveToFile(Path("saved.fake")); }, true},
      {"save into a missing folder", TFakeMode::Succeed,
       [&](TRasterIO& Io) { Io.SaveToFile(Path("no/such/saved.fake")); }, true},
  };
  for (const TCase& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    Codec->Mode = AC.Mode;
    TPxBitmap ABitmap(3, 3, px24RGB);
    TFinishCounter ACounter;
    auto Io = AsyncIO(ABitmap, ACounter);
    // Starts from the opposite of the expected state, so a request that never sets the flag fails
    // the test.
    Io->SetAborting(!AC.Aborting);
    AC.Run(*Io);  // never raises here: errors of the thread reach the event
    Io->WaitForIOThreads(false);
    EXPECT_EQ(ACounter.Get(), 1);
    EXPECT_EQ(ACounter.LastAborting, AC.Aborting);
    EXPECT_EQ(Io->Aborting(), AC.Aborting);
    if (AC.Mode == TFakeMode::Throw) {
      EXPECT_EQ(ACounter.LastError, "Fehler im Testcodec");
    }
  }
}

TEST_F(BackgroundIO, DestroyCancelsAndWaitsForRunningRequests) {
  Codec->Mode = TFakeMode::RunUntilAborted;
  TPxBitmap ABitmap(4, 4, px24RGB);
  TFinishCounter ACounter;
  auto Io = AsyncIO(ABitmap, ACounter);
  TBytesStream AFirst, ASecond;
  Io->SaveToStream(AFirst, kFakeFileType);
  Io->SaveToStream(ASecond, kFakeFileType);
  // Both saves must be inside the codec before the component goes, or the test would not show that
  // running requests are cancelled.
  WaitForCalls(Codec->Writes, 2);  // both requests run until cancelled
  // The destructor returns only after both threads have ended, so the count can be read at once.
  // The two streams are still alive here, as the saves need them to be.
  Io.reset();
  EXPECT_EQ(ACounter.Get(), 2);
  EXPECT_TRUE(ACounter.LastAborting);
}

TEST_F(BackgroundIO, CancelledLoadsFinishOnce) {
  Codec->Mode = TFakeMode::RunUntilAborted;
  TPxBitmap ABitmap;
  TFinishCounter ACounter;
  auto Io = AsyncIO(ABitmap, ACounter);
  Io->LoadFromFile(Path("image.fake"));
  Codec->Latch.WaitArrived();
  // With true the running requests are cancelled before the wait; with false, as below, they are
  // left to finish.
  Io->WaitForIOThreads(true);
  EXPECT_EQ(ACounter.Get(), 1);
  EXPECT_TRUE(ACounter.LastAborting);
  // The cancel is over: the next request runs normally.
  Codec->Mode = TFakeMode::Succeed;
  Io->LoadFromFile(Path("image.fake"));
  Io->WaitForIOThreads(false);
  EXPECT_EQ(ACounter.Get(), 2);
  EXPECT_FALSE(ACounter.LastAborting);
}

// The view counts as parented, so the events of the component are queued for the view's thread,
// which is the test's own.
TEST_F(BackgroundIO, AParentedViewGetsItsMessagesInItsOwnThread) {
  TFakeView AView;
  auto Io = std::make_unique<TRasterIO>();
  Io->SetAttachedRaster(&AView);
  Io->SetAsynchronous(true);
  std::vector<std::thread::id> FinishedOn;
  std::vector<int> Percents;
  Io->OnFinishWork = [&](TObject*) { FinishedOn.push_back(std::this_thread::get_id()); };
  Io->OnProgress = [&](TObject*, int Percent) { Percents.push_back(Percent); };
  Io->LoadFromFile(Path("image.fake"));
  // Returns although nobody serves the queue yet, which shows that the request does not wait for
  // the view's thread.
  Io->WaitForIOThreads(false);
  EXPECT_TRUE(FinishedOn.empty());  // queued for the view's thread, not run yet
  // Runs the queued calls here, on the test's thread; only now do the handlers fire.
  EXPECT_GT(AView.Pump(), 0);
  ASSERT_EQ(FinishedOn.size(), 1u);
  EXPECT_EQ(FinishedOn[0], std::this_thread::get_id());
  EXPECT_EQ(AView.Count(kIOMsgRefresh), 1);
  EXPECT_EQ(AView.Count(kIOMsgFinishWork), 1);
  EXPECT_EQ(AView.Count(kIOMsgProgress), 6);  // five rows and the final 100 %
  EXPECT_EQ(Percents.back(), 100);
  EXPECT_EQ(AView.ImageChanges, 1);
  EXPECT_EQ(AView.Repaints, 0);  // the thread never paints the view itself
  EXPECT_EQ(AView.Image.Width(), 6);
}

// Without a parent nothing is queued for the end of work: the handler has run by the time the join
// returns, and pumping afterwards brings no refresh message. The change of the image is still
// announced once.
TEST_F(BackgroundIO, WithoutAParentTheEventsRunOnTheThread) {
  TFakeView AView;
  AView.Parented = false;
  TFinishCounter ACounter;
  TRasterIO Io;
  Io.SetAttachedRaster(&AView);
  Io.SetAsynchronous(true);
  ACounter.Attach(Io);
  Io.LoadFromFile(Path("image.fake"));
  Io.WaitForIOThreads(false);
  EXPECT_EQ(ACounter.Get(), 1);
  EXPECT_EQ(AView.Count(kIOMsgFinishWork), 0);
  AView.Pump();
  EXPECT_EQ(AView.Count(kIOMsgRefresh), 0);
  EXPECT_EQ(AView.ImageChanges, 1);
}

// The view outlives the component. Its own end-of-work message must still arrive, while the
// handler of the destroyed component must not be called.
TEST_F(BackgroundIO, AViewStillGetsTheEndOfWorkOfARequestCancelledByDestroy) {
  Codec->Mode = TFakeMode::RunUntilAborted;
  TFakeView AView;
  int ComponentEvents = 0;
  {
    TRasterIO Io;
    Io.SetAttachedRaster(&AView);
    Io.SetAsynchronous(true);
    Io.OnFinishWork = [&](TObject*) { ++ComponentEvents; };
    Io.LoadFromFile(Path("image.fake"));
    // Makes sure that the load is running in the codec when the scope ends, so that the destructor
    // has something to cancel.
    Codec->Latch.WaitArrived();
  }  // cancels and joins; the GUI thread (this one) never had to serve the request
  AView.Pump();
  EXPECT_EQ(AView.Count(kIOMsgFinishWork), 1);
  EXPECT_EQ(ComponentEvents, 0);  // the component is gone; its handler is not called
}

TEST_F(BackgroundIO, RequestsMadeOnTheThreadRunThere) {
  TPxBitmap ABitmap;
  TFinishCounter ACounter;
  auto Io = AsyncIO(ABitmap, ACounter);
  TBytesStream Out;
  int Events = 0, Nested = -1;  // touched on the request's thread only, read after the join
  Io->OnFinishWork = [&](TObject*) {
    if (++Events == 1) {
      // A save started from the end-of-work handler on the thread runs at once.
      Io->SaveToStream(Out, kFakeFileType);
      // The save calls this same handler before SaveToStream returns, raising Events from 1 to 2.
      // Had the save gone to another thread, the value noted here could still be 1.
      Nested = Events;
    }
  };
  Io->LoadFromFile(Path("image.fake"));
  Io->WaitForIOThreads(false);
  EXPECT_EQ(Nested, 2);
  // The saved 6 x 5 image takes 6 * 5 * 3 = 90 bytes of pixels plus 9 others, 99 in all, so the
  // nested save ran to its end.
  EXPECT_EQ(Out.Bytes().size(), 9u + 6 * 5 * 3);
}

TEST_F(BackgroundIO, AViewThatGoesCancelsTheRequestsOnItsImage) {
  Codec->Mode = TFakeMode::RunUntilAborted;
  TFakeView AView;
  TFinishCounter ACounter;
  TRasterIO Io;
  Io.SetAttachedRaster(&AView);
  Io.SetAsynchronous(true);
  ACounter.Attach(Io);
  Io.LoadFromFile(Path("image.fake"));
  Codec->Latch.WaitArrived();
  AView.NotifyDestroying();  // returns once the request has stopped
  // The component survives its view: it lets go of it and goes on with a working bitmap of its
  // own.
  EXPECT_EQ(Io.AttachedRaster(), nullptr);
  EXPECT_TRUE(Io.OwnsWorkingBitmap());
  AView.Pump();
  EXPECT_EQ(AView.Count(kIOMsgFinishWork), 1);
  // Unlike after a destroy, the component still exists, so its handler does get the end of the
  // cancelled request.
  EXPECT_EQ(ACounter.Get(), 1);
  EXPECT_TRUE(ACounter.LastAborting);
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
    // Noted along with each message, so the test can check the delivering thread of each one.
    Threads.push_back(std::this_thread::get_id());
  }
  // This view offers no change events; 0 is a dummy id, which RemoveBitmapChangeEvent ignores.
  int RegisterBitmapChangeEvent(std::function<void(bool)>) override { return 0; }
  void RemoveBitmapChangeEvent(int) override {}
  TPxViewCallQueue Queue;
};

TEST_F(BackgroundIO, MessagesReachAQtViewThroughItsEventQueue) {
  int Argc = 1;
  char AName[] = "imaging_io_tests";
  char* AArgv[] = {AName, nullptr};
  // Qt's event queue needs an application object, and creating it here makes the test's thread the
  // GUI thread.
  QCoreApplication App(Argc, AArgv);
  QObject Widget;  // stands in for the view's widget in the GUI thread
  TQtView AView(&Widget);
  TRasterIO Io;
  Io.SetAttachedRaster(&AView);
  Io.SetAsynchronous(true);
  std::thread::id FinishedOn;
  Io.OnFinishWork = [&](TObject*) { FinishedOn = std::this_thread::get_id(); };
  Io.LoadFromFile(Path("image.fake"));
  Io.WaitForIOThreads(false);
  EXPECT_TRUE(AView.Messages.empty());  // queued, not run on the request's thread
  // Delivers what was posted to Widget, in the thread Widget belongs to, which is this one.
  QCoreApplication::processEvents();
  ASSERT_FALSE(AView.Messages.empty());
  // The end of work has to come last, after the refresh.
  EXPECT_EQ(AView.Messages.back(), kIOMsgFinishWork);
  EXPECT_EQ(std::count(AView.Messages.begin(), AView.Messages.end(), kIOMsgRefresh), 1);
  EXPECT_EQ(std::count(AView.Messages.begin(), AView.Messages.end(), kIOMsgFinishWork), 1);
  for (std::thread::id AT : AView.Threads) EXPECT_EQ(AT, std::this_thread::get_id());
  EXPECT_EQ(FinishedOn, std::this_thread::get_id());
  EXPECT_EQ(AView.Image.Width(), 6);

  // Calls still queued for a receiver that is gone are dropped.
  int Ran = 0;
  {
    QObject Gone;
    // The call is posted while the receiver exists, and the receiver dies before events are
    // processed. Ran lives in the outer scope, so a call delivered by mistake would show up as 1.
    TPxViewCallQueue(&Gone).Post([&] { ++Ran; });
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(Ran, 0);
}

}  // namespace
}  // namespace vindral

/*
 * Runs loads, saves and parameter reads of TRasterIO on files, streams and buffers and checks how
 * they end: the end-of-work event, the aborting flag, the error text and what is left on disk. The
 * fixture registers a fake codec and counts finish events; the request table adds plug-in formats
 * to the shared registry and removes them afterwards. Tests set the codec's mode or resolution
 * before a request and look at the outcome after it. A background request has to be waited for
 * before its outcome is read or its streams are replaced.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FakeCodecs.h"
#include "imaging/io/CodecTable.h"
#include "imaging/io/FileFormats.h"
#include "imaging/io/RasterIO.h"
#include "platform/testing/TestSupport.h"

namespace vindral {
namespace {

namespace fs = std::filesystem;
using testing::FakeImageBytes;
using testing::kFakeFileType;
using testing::ReadFileBytes;
using testing::TCodecRegistration;
using testing::TFakeCodec;
using testing::TFakeMode;
using testing::TFakeView;
using testing::TFinishCounter;
using testing::WriteFileBytes;

class RasterIOTest : public ::testing::Test {
 protected:
  // The same image bytes lie under a known and an unknown extension, and random.fake pairs the
  // known extension with foreign content. Loads by name and loads by content therefore give
  // different outcomes on the same files.
  void SetUp() override {
    Dir = testing::TestFolder() / "io";
    fs::create_directories(Dir);
    WriteFileBytes(Dir / "image.fake", FakeImageBytes(4, 3));
    WriteFileBytes(Dir / "image.bin", FakeImageBytes(4, 3));
    WriteFileBytes(Dir / "random.fake", "this is no image at all");
    Counter.Attach(IO);
  }
  std::string Path(const std::string& Name) { return (Dir / Name).string(); }
  // Temporary files a save may have left behind.
  int StrayFiles() {
    int AN = 0;
    for (auto& AE : fs::directory_iterator(Dir)) AN += AE.path().filename().string()[0] == '.';
    return AN;
  }

  fs::path Dir;
  // The order of these members matters: Registration is built from Codec, and destruction runs
  // backwards, so Counter and IO are gone before the registration and the codec are.
  std::shared_ptr<TFakeCodec> Codec = std::make_shared<TFakeCodec>();
  TCodecRegistration Registration{Codec};
  TRasterIO IO;
  TFinishCounter Counter;
};

// One request and its outcome: exactly one end-of-work event, with Aborting
// as expected, whether or not the request raised.
struct TRequest {
  const char* Name;
  // Takes the component as an argument, so the same request can run on a fresh synchronous
  // component and on a background one.
  std::function<void(TRasterIO&)> Run;
  bool Aborting;
  bool Raises = false;  // in the caller's thread; a background request never raises
};

class RequestTable : public RasterIOTest {
 protected:
  void SetUp() override {
    // The base has to run first: it creates the folder that the plug-in files are written to
    // below.
    RasterIOTest::SetUp();
    // A plug-in format: read and written through its registry procedures;
    // its content starts with "#", a "!" makes its reader raise.
    auto Plugin = std::make_unique<TPxFileFormatInfo>();
    Plugin->FileType = kPlugIn;
    Plugin->Description = "Plug-in";
    Plugin->Extensions = "PLUG";
    // Three outcomes by first byte: "#" gives a 2 x 1 image, "!" raises, and anything else, an
    // empty stream included, sets the abort flag and returns quietly.
    Plugin->ReadProc = [](TStream& S, TPxBitmap& B, TIOParamsVals&, TProgressRec& Progress, bool Preview) {
      char AC = 0;
      if (S.Read(&AC, 1) != 1 || AC != '#') {
        if (AC == '!') throw EReadError("Plug-in kaputt");
        Progress.SetAborting();
        return;
      }
      // A parameter read arrives with Preview set and must leave the bitmap untouched.
      if (!Preview) B.Allocate(2, 1, px24RGB);
    };
    Plugin->WriteProc = [](TStream& S, TPxBitmap&, TIOParamsVals&, TProgressRec&) { S.Write("#", 1); };
    // Lets a load by content find this format; an empty stream is no match because the read has to
    // return exactly one byte.
    Plugin->TryProc = [](TStream& S, int) {
      char AC = 0;
      return S.Read(&AC, 1) == 1 && AC == '#';
    };
    // Ownership passes to the registry and Plugin is null from here on, so everything has to be
    // set before this call.
    AddFileFormat(std::move(Plugin));
    // A plug-in that can neither read nor write.
    auto Mute = std::make_unique<TPxFileFormatInfo>();
    Mute->FileType = kMute;
    Mute->Description = "Stumm";
    Mute->Extensions = "MUTE";
    AddFileFormat(std::move(Mute));
    // A plug-in whose writer writes nothing.
    auto ASilent = std::make_unique<TPxFileFormatInfo>();
    ASilent->FileType = kSilent;
    ASilent->Description = "Leer";
    ASilent->Extensions = "HUSH";
    // Returns without an error and without output, so the save itself has to notice that nothing
    // was written.
    ASilent->WriteProc = [](TStream&, TPxBitmap&, TIOParamsVals&, TProgressRec&) {};
    AddFileFormat(std::move(ASilent));
    WriteFileBytes(Dir / "a.plug", "#plug-in data");
    WriteFileBytes(Dir / "bad.plug", "!plug-in data");
    // The content is what the plug-in format above recognises, yet a load by name must still be
    // refused, because the format that owns the extension has no reader.
    WriteFileBytes(Dir / "a.mute", "#plug-in data");
  }
  // The registry outlives the fixture, so formats left in it would still be there when the next
  // test adds the same ids.
  void TearDown() override {
    RemoveFileFormat(kPlugIn);
    RemoveFileFormat(kMute);
    RemoveFileFormat(kSilent);
  }
  // Streams that live until the background requests are done.
  void ResetStreams() {
    Image = std::make_unique<TBytesStream>(FakeImageBytes(4, 3));
    Junk = std::make_unique<TBytesStream>("nothing to see here, really nothing");
    PlugIn = std::make_unique<TBytesStream>("#plug");
    Out = std::make_unique<TBytesStream>();
  }

  static constexpr int kPlugIn = ioPlugInFirst + 7;
  static constexpr int kMute = ioPlugInFirst + 8;
  static constexpr int kSilent = ioPlugInFirst + 9;
  std::unique_ptr<TBytesStream> Image, Junk, PlugIn, Out;
};

TEST_F(RequestTable, EveryRequestEndsWithExactlyOneEndOfWork) {
  // The video case needs a build without a video reader.
  const std::shared_ptr<TPxImageCodec> AVideoReader = FindImageCodec(ioAVI);
  UnregisterImageCodec(ioAVI);
  // Declared outside the loops, so the memory handed over as a buffer outlives the requests, those
  // in the background included.
  const std::string AImage = FakeImageBytes(4, 3);
  auto P = [this](const char* Name) { return Path(Name); };
  // The lambdas look up the fixture's streams when they run, so they get the ones made by the
  // latest ResetStreams. The trailing flags are Aborting and Raises: a missing file raises when it
  // is loaded but only ends aborted when its parameters are read, and a failing plug-in reader
  // raises by id but not by name.
  const std::vector<TRequest> Requests = {
      {"load by extension", [&](TRasterIO& Io) { Io.LoadFromFile(P("image.fake")); }, false},
      {"load a missing file", [&](TRasterIO& Io) { Io.LoadFromFile(P("missing.fake")); }, true, true},
      {"load an unknown extension", [&](TRasterIO& Io) { Io.LoadFromFile(P("image.xyz")); }, true},
      {"load without extension", [&](TRasterIO& Io) { Io.LoadFromFile(P("image")); }, true},
      {"load an empty name", [&](TRasterIO& Io) { Io.LoadFromFile(""); }, true},
      {"load bad content", [&](TRasterIO& Io) { Io.LoadFromFile(P("random.fake")); }, true},
      {"load a video without reader", [&](TRasterIO& Io) { Io.LoadFromFile(P("clip.avi")); }, true},
      {"load by content", [&](TRasterIO& Io) { Io.LoadFromFileAuto(P("image.bin")); }, false},
      {"load by content, nothing known", [&](TRasterIO& Io) { Io.LoadFromFileAuto(P("random.fake")); }, true},
      {"load by an unknown id", [&](TRasterIO& Io) { Io.LoadFromFileFormat(P("image.fake"), 4711); }, true},
      {"load by id", [&](TRasterIO& Io) { Io.LoadFromFileFormat(P("image.bin"), kFakeFileType); }, false},
      {"load by a write-only id", [&](TRasterIO& Io) { Io.LoadFromFileFormat(P("image.ps"), ioPS); }, true},
      {"load from an address", [&](TRasterIO& Io) { Io.LoadFromFile("http://127.0.0.1:1/x.fake"); }, true},
      {"load a plug-in file", [&](TRasterIO& Io) { Io.LoadFromFile(P("a.plug")); }, false},
      {"load a plug-in file whose reader raises", [&](TRasterIO& Io) { Io.LoadFromFile(P("bad.plug")); }, true},
      {"load a plug-in file by id", [&](TRasterIO& Io) { Io.LoadFromFileFormat(P("a.plug"), kPlugIn); }, false},
      {"load a plug-in file by id, reader raises",
       [&](TRasterIO& Io) { Io.LoadFromFileFormat(P("bad.plug"), kPlugIn); }, true, true},
      {"load a plug-in format without reader", [&](TRasterIO& Io) { Io.LoadFromFile(P("a.mute")); }, true},
      {"stream by content", [&](TRasterIO& Io) { Io.LoadFromStream(*Image); }, false},
      {"stream of unknown content", [&](TRasterIO& Io) { Io.LoadFromStream(*Junk); }, true},
      {"stream by an unknown id", [&](TRasterIO& Io) { Io.LoadFromStreamFormat(*Image, 4711); }, true},
      {"stream by a write-only id", [&](TRasterIO& Io) { Io.LoadFromStreamFormat(*Image, ioPDF); }, true},
      {"stream by id 0 is by content", [&](TRasterIO& Io) { Io.LoadFromStreamFormat(*Image, 0); }, false},
      {"plug-in stream by content", [&](TRasterIO& Io) { Io.LoadFromStream(*PlugIn); }, false},
      {"plug-in stream by id", [&](TRasterIO& Io) { Io.LoadFromStreamFormat(*PlugIn, kPlugIn); }, false},
      {"plug-in stream without reader", [&](TRasterIO& Io) { Io.LoadFromStreamFormat(*PlugIn, kMute); }, true},
      {"buffer", [&](TRasterIO& Io) { Io.LoadFromBuffer(AImage.data(), AImage.size(), 0); }, false},
      {"buffer by id", [&](TRasterIO& Io) { Io.LoadFromBuffer(AImage.data(), AImage.size(), kFakeFileType); }, false},
      {"buffer of unknown content", [&](TRasterIO& Io) { Io.LoadFromBuffer("junk, junk, junk", 16, 0); }, true},
      {"no buffer", [&](TRasterIO& Io) { Io.LoadFromBuffer(nullptr, 10, 0); }, true},
      {"empty buffer", [&](TRasterIO& Io) { Io.LoadFromBuffer(AImage.data(), 0, 0); }, true},
      {"save by extension", [&](TRasterIO& Io) { Io.SaveToFile(P("saved.fake")); }, false},
      {"save to an unknown extension", [&](TRasterIO& Io) { Io.SaveToFile(P("saved.xyz")); }, true},
      {"save to an extension without writer", [&](TRasterIO& Io) { Io.SaveToFile(P("saved.dcm")); }, true},
      {"save as vector objects", [&](TRasterIO& Io) { Io.SaveToFile(P("saved.iev")); }, true},
      {"save as layers", [&](TRasterIO& Io) { Io.SaveToFile(P("saved.lyr")); }, true},
      {"save as layers and objects", [&](TRasterIO& Io) { Io.SaveToFile(P("saved.all")); }, true},
      {"save to an empty name", [&](TRasterIO& Io) { Io.SaveToFile(""); }, true},
      {"save into a missing folder", [&](TRasterIO& Io) { Io.SaveToFile(P("no/such/saved.fake")); }, true, true},
      {"save a plug-in file", [&](TRasterIO& Io) { Io.SaveToFile(P("saved.plug")); }, false},
      {"save a plug-in format without writer", [&](TRasterIO& Io) { Io.SaveToFile(P("saved.mute")); }, true},
      {"save with a writer that writes nothing", [&](TRasterIO& Io) { Io.SaveToFile(P("saved.hush")); }, true},
      {"save to a stream", [&](TRasterIO& Io) { Io.SaveToStream(*Out, kFakeFileType); }, false},
      {"save to a stream by an unknown id", [&](TRasterIO& Io) { Io.SaveToStream(*Out, 4711); }, true},
      {"save to a stream by a read-only id", [&](TRasterIO& Io) { Io.SaveToStream(*Out, ioCUR); }, true},
      {"save a plug-in stream", [&](TRasterIO& Io) { Io.SaveToStream(*Out, kPlugIn); }, false},
      {"save a plug-in stream without writer", [&](TRasterIO& Io) { Io.SaveToStream(*Out, kMute); }, true},
      {"parameters of a file", [&](TRasterIO& Io) { Io.ParamsFromFile(P("image.fake")); }, false},
      {"parameters of a missing file", [&](TRasterIO& Io) { Io.ParamsFromFile(P("missing.fake")); }, true},
      {"parameters of unknown content", [&](TRasterIO& Io) { Io.ParamsFromFile(P("random.fake")); }, true},
      {"parameters by id", [&](TRasterIO& Io) { Io.ParamsFromFileFormat(P("image.bin"), kFakeFileType); }, false},
      {"parameters by an unknown id", [&](TRasterIO& Io) { Io.ParamsFromFileFormat(P("image.bin"), 4711); }, true},
      {"parameters of a plug-in file", [&](TRasterIO& Io) { Io.ParamsFromFileFormat(P("a.plug"), kPlugIn); }, false},
      {"parameters of a stream", [&](TRasterIO& Io) { Io.ParamsFromStream(*Image); }, false},
      {"parameters of a stream of unknown content", [&](TRasterIO& Io) { Io.ParamsFromStream(*Junk); }, true},
      {"parameters of a buffer", [&](TRasterIO& Io) { Io.ParamsFromBuffer(AImage.data(), AImage.size(), 0); }, false},
      {"parameters of no buffer", [&](TRasterIO& Io) { Io.ParamsFromBuffer(nullptr, 0, 0); }, true},
  };
  for (bool ABackground : {false, true})
    for (const TRequest& AR : Requests) {
      SCOPED_TRACE(::testing::Message() << AR.Name << (ABackground ? " (in the background)" : ""));
      ResetStreams();
      // Declared before Io so that it is destroyed after it; the background component works
      // directly on this bitmap.
      TPxBitmap ABitmap(2, 2, px24RGB);
      std::unique_ptr<TRasterIO> Io = std::make_unique<TRasterIO>();
      if (ABackground) {
        Io = TRasterIO::CreateFromBitmap(&ABitmap);
        Io->SetAsynchronous(true);
      } else {
        // The saves need an image to write; without one they would end aborted for a reason other
        // than the one under test.
        Io->WorkingBitmap()->Allocate(2, 2, px24RGB);
      }
      TFinishCounter ACounter;
      ACounter.Attach(*Io);
      // The flag starts as the opposite of what is expected: a load that should succeed begins
      // with true, a refused one with false. Neither can pass by leaving the flag alone.
      Io->SetAborting(!AR.Aborting);  // a stale flag must not survive the request
      bool Raised = false;
      try {
        AR.Run(*Io);
      } catch (const Exception&) {
        Raised = true;
      }
      // Has to come before the checks, as a background request may not have sent its event yet
      // when Run returns.
      Io->WaitForIOThreads(false);
      // The same failure that raises in the synchronous pass must stay out of the caller's thread
      // in the background pass and show only in the event.
      EXPECT_EQ(Raised, AR.Raises && !ABackground);
      EXPECT_EQ(ACounter.Get(), 1);
      EXPECT_EQ(Io->Aborting(), AR.Aborting);
      EXPECT_EQ(ACounter.LastAborting, AR.Aborting);  // the event already sees the outcome
      if (AR.Raises) {
        EXPECT_FALSE(ACounter.LastError.empty());  // the error reaches the event
      }
    }
  // Checked after both passes, so neither the synchronous nor the background form of a refused
  // save may have created its target.
  for (const char* AName :
       {"saved.xyz", "saved.dcm", "saved.iev", "saved.lyr", "saved.all", "saved.mute", "saved.hush"})
    EXPECT_FALSE(fs::exists(Dir / AName)) << AName;  // never an empty file for a save that did not happen
  EXPECT_EQ(StrayFiles(), 0);
  if (AVideoReader) RegisterImageCodec(AVideoReader);
}

TEST_F(RequestTable, RequestsThatCannotBeCarriedOutSayWhy) {
  // Gives the saves an image, so that each is refused for the reason in the table and not for lack
  // of one.
  IO.WorkingBitmap()->Allocate(2, 2, px24RGB);
  // One component runs all the cases, so each refusal has to replace the message left by the one
  // before.
  const struct {
    std::function<void()> Run;
    const char* Message;
  } Cases[] = {
      {[&] { IO.LoadFromFile(Path("image.xyz")); }, "Unbekanntes Dateiformat."},
      {[&] { IO.LoadFromStream(*Junk); }, "Unbekanntes Dateiformat."},
      {[&] { IO.SaveToFile(Path("saved.iev")); }, "Dieses Dateiformat kann nicht gespeichert werden."},
      {[&] { IO.SaveToFile(Path("saved.mute")); }, "Dieses Dateiformat kann nicht gespeichert werden."},
      {[&] { IO.SaveToStream(*Out, ioCUR); }, "Dieses Dateiformat kann nicht gespeichert werden."},
      {[&] { IO.LoadFromFile(Path("a.mute")); }, "Dieses Dateiformat kann nicht geladen werden."},
      {[&] { IO.LoadFromFile(Path("a.lyr")); }, "Dieses Dateiformat kann nicht geladen werden."},
      {[&] { IO.SaveToFile(""); }, "Kein Dateiname angegeben."},
      {[&] { IO.LoadFromBuffer(nullptr, 0, 0); }, "Keine Bilddaten angegeben."},
      {[&] { IO.SaveToFile(Path("saved.hush")); }, "Es wurden keine Bilddaten geschrieben."},
  };
  // May come after the table is built, because the lambdas dereference the stream pointers only
  // when run. One set is enough: Junk and Out are each used by a single case.
  ResetStreams();
  for (const auto& AC : Cases) {
    SCOPED_TRACE(AC.Message);
    // Not wrapped in a try block: these refusals are reported through the flag and the message,
    // and an exception would fail the test.
    AC.Run();
    EXPECT_TRUE(IO.Aborting());
    EXPECT_EQ(IO.LastIOError(), AC.Message);
  }
  IO.LoadFromFile(Path("image.fake"));  // a request that works clears the message
  EXPECT_EQ(IO.LastIOError(), "");
}

TEST_F(RequestTable, CancelledRequestsEndOnceWithAborting) {
  // Synchronous: the progress handler cancels; in the background: the
  // caller's thread cancels while the codec works.
  Codec->Mode = TFakeMode::RunUntilAborted;
  for (bool ASave : {false, true}) {
    SCOPED_TRACE(ASave ? "save" : "load");
    auto ARequest = [&](TRasterIO& Io) {
      if (ASave)
        Io.SaveToStream(*Out, kFakeFileType);
      else
        Io.LoadFromFile(Path("image.fake"));
    };
    ResetStreams();
    {
      TRasterIO Io;
      Io.WorkingBitmap()->Allocate(2, 2, px24RGB);
      TFinishCounter ACounter;
      ACounter.Attach(Io);
      int Reports = 0;
      Io.OnProgress = [&](TObject*, int) {
        // The comparison with 3 makes this fire once, in the middle of the work; later reports,
        // the one at the end of work included, leave the flag alone.
        if (++Reports == 3) Io.SetAborting(true);
      };
      ARequest(Io);
      EXPECT_EQ(ACounter.Get(), 1);
      EXPECT_TRUE(ACounter.LastAborting);
      EXPECT_TRUE(Io.Aborting());
    }
    {
      TPxBitmap ABitmap(2, 2, px24RGB);
      auto Io = TRasterIO::CreateFromBitmap(&ABitmap);
      Io->SetAsynchronous(true);
      TFinishCounter ACounter;
      ACounter.Attach(*Io);
      // Reset before the request starts; done afterwards, it could wipe out an arrival that had
      // already happened.
      Codec->Latch.Reset();
      ARequest(*Io);
      // Waits until the codec is at work. A cancel set earlier could be cleared as a stale flag
      // when the request starts.
      Codec->Latch.WaitArrived();
      Io->SetAborting(true);
      Io->WaitForIOThreads(false);
      EXPECT_EQ(ACounter.Get(), 1);
      EXPECT_TRUE(ACounter.LastAborting);
      EXPECT_TRUE(Io->Aborting());
      // The cancel does not stick: the next request runs normally.
      Codec->Mode = TFakeMode::Succeed;
      ARequest(*Io);
      Io->WaitForIOThreads(false);
      // The counter runs on over both requests: one event for the cancelled one and one for this.
      EXPECT_EQ(ACounter.Get(), 2);
      EXPECT_FALSE(ACounter.LastAborting);
      // Set back for the next turn of the loop, where the save is cancelled in the same way.
      Codec->Mode = TFakeMode::RunUntilAborted;
    }
  }
}

// The two modes differ only in how the caller hears of the failure: giving up returns quietly,
// raising passes the exception on. Both must give one event and leave the component aborted.
TEST_F(RasterIOTest, CodecsThatGiveUpOrRaiseEndTheRequestOnce) {
  for (TFakeMode AMode : {TFakeMode::Abort, TFakeMode::Throw}) {
    Codec->Mode = AMode;
    TRasterIO Io;
    TFinishCounter ACounter;
    ACounter.Attach(Io);
    Io.WorkingBitmap()->Allocate(2, 2, px24RGB);
    auto ARun = [&](const std::function<void()>& Request) {
      // Three requests share one component and counter, so the check is on the increase and not on
      // the total.
      const int Before = ACounter.Get();
      bool Raised = false;
      try {
        Request();
      } catch (const EReadError& AE) {
        Raised = true;
        EXPECT_EQ(Io.LastIOError(), AE.what());
      }
      EXPECT_EQ(Raised, AMode == TFakeMode::Throw);
      EXPECT_EQ(ACounter.Get(), Before + 1);
      EXPECT_TRUE(Io.Aborting());
    };
    ARun([&] { Io.LoadFromFile(Path("image.fake")); });
    TBytesStream AS(FakeImageBytes(2, 2));
    ARun([&] { Io.LoadFromStream(AS); });
    TBytesStream AOut;
    ARun([&] { Io.SaveToStream(AOut, kFakeFileType); });
  }
}

TEST_F(RasterIOTest, LoadFillsTheImageAndTheParameters) {
  Codec->FileDpiX = 1;  // below 2: the default takes its place
  Codec->FileDpiY = 72;
  Codec->ReturnAlpha = true;
  std::vector<int> Percents;
  // The 3 rows of the 4 x 3 image report 33, 66 and 100, and the end of work adds a second 100,
  // which gives the four values expected below.
  IO.OnProgress = [&](TObject* Sender, int Percent) {
    EXPECT_EQ(Sender, &IO);
    Percents.push_back(Percent);
  };
  WriteFileBytes(Dir / "UPPER.FAKE", FakeImageBytes(4, 3));
  IO.LoadFromFile(Path("UPPER.FAKE"));  // the extension compares without case
  ASSERT_FALSE(IO.Aborting());
  TPxBitmap& AB = *IO.WorkingBitmap();
  EXPECT_EQ(AB.Width(), 4);
  EXPECT_EQ(AB.Height(), 3);
  EXPECT_EQ(AB.GetRGB(3, 2), (TRGB{5, 2, 3}));
  ASSERT_TRUE(AB.HasAlphaChannel());
  EXPECT_EQ(AB.GetAlpha(1, 1), 77);
  EXPECT_EQ(IO.Params().FileName, Path("UPPER.FAKE"));
  EXPECT_EQ(IO.Params().FileType, kFakeFileType);
  EXPECT_EQ(IO.Params().DpiX, 300);
  EXPECT_EQ(IO.Params().DpiY, 72);
  EXPECT_EQ(Percents, (std::vector<int>{33, 66, 100, 100}));  // rows, then the end of work

  // A stream load clears the file name.
  TBytesStream AS(FakeImageBytes(2, 2));
  IO.LoadFromStream(AS);
  EXPECT_EQ(IO.Params().FileName, "");
  EXPECT_EQ(IO.Params().FileType, kFakeFileType);
}

TEST_F(RasterIOTest, ParameterReadsLeaveThePixelsAlone) {
  // Differs from the file in size and pixel format, 7 x 7 grey against a width of 4, so a
  // parameter read that touched the pixels would show.
  IO.WorkingBitmap()->Allocate(7, 7, px8g);
  IO.ParamsFromFile(Path("image.fake"));
  EXPECT_EQ(IO.Params().Width, 4);
  EXPECT_EQ(IO.Params().FileType, kFakeFileType);
  EXPECT_EQ(IO.Params().FileName, Path("image.fake"));
  EXPECT_EQ(IO.WorkingBitmap()->Width(), 7);
  EXPECT_EQ(IO.WorkingBitmap()->PixelFormat(), px8g);
  TBytesStream AS("Not an image at all, really not");
  IO.ParamsFromStream(AS);
  // The type of the earlier successful read must not linger: unknown content sets it back to 0.
  EXPECT_EQ(IO.Params().FileType, 0);
  EXPECT_TRUE(IO.Aborting());
}

TEST_F(RasterIOTest, SaveWritesTheImageAndRecordsTheFile) {
  TPxBitmap& AB = *IO.WorkingBitmap();
  AB.Allocate(4, 3, px8g);  // the writer takes 24-bit colour: converted first
  // The alpha channel has to survive the conversion to 24 bits and reach the writer, which SawMask
  // confirms.
  AB.GetAlphaChannel()->Fill(9);
  IO.SaveToFile(Path("out.FKE"));
  ASSERT_FALSE(IO.Aborting());
  // The conversion is done on the working image itself, so the caller's image stays 24-bit after
  // the save.
  EXPECT_EQ(AB.PixelFormat(), px24RGB);
  EXPECT_TRUE(Codec->SawMask);
  EXPECT_EQ(IO.Params().FileName, Path("out.FKE"));
  EXPECT_EQ(IO.Params().FileType, kFakeFileType);
  // Nine bytes come before the pixels, then 4 * 3 pixels of 3 bytes each: 9 + 36 = 45.
  EXPECT_EQ(ReadFileBytes(Dir / "out.FKE").size(), 9u + 4 * 3 * 3);

  TBytesStream AS;
  IO.Params().FileName = "kept";
  IO.SaveToStream(AS, kFakeFileType);
  EXPECT_EQ(AS.Bytes().size(), 9u + 36);
  EXPECT_EQ(IO.Params().FileName, "kept");  // stream saves leave the record's file
}

TEST_F(RasterIOTest, AFailedSaveKeepsTheFileItWouldHaveReplaced) {
  WriteFileBytes(Dir / "keep.fake", "the old picture");
  // A mode unlikely to come from the defaults, so the check at the end can tell kept rights from
  // those of a newly created file.
  chmod(Path("keep.fake").c_str(), 0640);
  fs::create_symlink(Dir / "keep.fake", Dir / "link.fake");
  IO.WorkingBitmap()->Allocate(3, 3, px24RGB);
  for (TFakeMode AMode : {TFakeMode::Abort, TFakeMode::Throw}) {
    Codec->Mode = AMode;
    // Giving up returns and raising throws; either way the old file must be intact, so the
    // exception itself is of no interest here.
    try {
      IO.SaveToFile(Path("keep.fake"));
    } catch (const Exception&) {
    }
    EXPECT_TRUE(IO.Aborting());
    EXPECT_EQ(ReadFileBytes(Dir / "keep.fake"), "the old picture");
    EXPECT_EQ(StrayFiles(), 0);
  }
  // A save that succeeds replaces the file behind a link, with the file's rights.
  Codec->Mode = TFakeMode::Succeed;
  IO.SaveToFile(Path("link.fake"));
  ASSERT_FALSE(IO.Aborting());
  // The link must remain a link: replacing the link itself would leave keep.fake with the old
  // content.
  EXPECT_TRUE(fs::is_symlink(Dir / "link.fake"));
  EXPECT_EQ(ReadFileBytes(Dir / "keep.fake").substr(0, 7), "FAKEIMG");
  struct stat St {};
  ASSERT_EQ(stat(Path("keep.fake").c_str(), &St), 0);
  // The mask removes the file type bits, leaving the permission bits to compare.
  EXPECT_EQ(St.st_mode & 0777, 0640u);
}

TEST_F(RasterIOTest, AWriteProtectedFileIsNotReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write every file";
  WriteFileBytes(Dir / "locked.fake", "the old picture");
  chmod(Path("locked.fake").c_str(), 0444);
  IO.WorkingBitmap()->Allocate(3, 3, px24RGB);
  // The folder is still writable, and on POSIX systems that is enough to rename a new file over a
  // read-only one. The save therefore has to respect the rights of the file itself.
  EXPECT_THROW(IO.SaveToFile(Path("locked.fake")), Exception);
  EXPECT_TRUE(IO.Aborting());
  EXPECT_EQ(ReadFileBytes(Dir / "locked.fake"), "the old picture");
  EXPECT_EQ(StrayFiles(), 0);
}

TEST_F(RasterIOTest, ExtensionsWithoutAWriterWriteNoFile) {
  // A built-in format read but not written, and one that is both.
  TCodecRegistration ATiff(std::make_shared<TFakeCodec>(ioTIFF, false));
  IO.WorkingBitmap()->Allocate(2, 2, px24RGB);
  for (const char* AName : {"a.xif", "a.tif", "a.dcm"}) {
    const int Before = Counter.Get();
    // Clears the flag left by the previous name, so that true below comes from this save.
    IO.SetAborting(false);
    IO.SaveToFile(Path(AName));
    EXPECT_TRUE(IO.Aborting()) << AName;
    EXPECT_EQ(Counter.Get(), Before + 1) << AName;
    EXPECT_FALSE(fs::exists(Dir / AName)) << AName;
  }
  // Now the same format has a writer, and the extension refused in the loop must be accepted.
  TCodecRegistration Writable(std::make_shared<TFakeCodec>(ioTIFF, true));
  IO.SaveToFile(Path("a.xif"));  // an extension of TIFF the saver list lacks goes to the TIFF saver
  EXPECT_FALSE(IO.Aborting());
  EXPECT_EQ(IO.Params().FileType, ioTIFF);
  EXPECT_TRUE(fs::exists(Dir / "a.xif"));
}

TEST_F(RasterIOTest, PlugInFormatsLoadAndSaveThroughTheirProcedures) {
  // The procedures below hold references to these locals, so the format has to leave the registry
  // before the test returns.
  int AReads = 0, AWrites = 0;
  bool AFail = false;
  auto Plugin = std::make_unique<TPxFileFormatInfo>();
  Plugin->FileType = ioPlugInFirst + 1;
  Plugin->Description = "Plug-in";
  Plugin->Extensions = "PLUG";
  Plugin->ReadProc = [&](TStream& S, TPxBitmap& B, TIOParamsVals& P, TProgressRec& Progress, bool Preview) {
    // Counted before the failure is raised, so failed reads are part of the total checked at the
    // end.
    ++AReads;
    if (AFail) throw EReadError("Plug-in kaputt");
    P.Width = 5;
    if (!Preview) B.Allocate(5, 1, px24RGB);
    char AC;
    if (S.Read(&AC, 1) != 1) Progress.SetAborting();
  };
  Plugin->WriteProc = [&](TStream& S, TPxBitmap&, TIOParamsVals&, TProgressRec&) {
    ++AWrites;
    S.Write("PLUG", 4);
  };
  Plugin->TryProc = [](TStream& S, int) {
    char AC = 0;
    S.Read(&AC, 1);
    return AC == '#';
  };
  AddFileFormat(std::move(Plugin));
  WriteFileBytes(Dir / "a.plug", "#plug-in data");

  IO.LoadFromFile(Path("a.plug"));
  EXPECT_FALSE(IO.Aborting());
  EXPECT_EQ(IO.WorkingBitmap()->Width(), 5);
  EXPECT_EQ(IO.Params().FileType, ioPlugInFirst + 1);
  IO.SaveToFile(Path("b.plug"));
  EXPECT_EQ(ReadFileBytes(Dir / "b.plug"), "PLUG");
  TBytesStream AS("#xyz");
  IO.LoadFromStream(AS);
  EXPECT_FALSE(IO.Aborting());
  TBytesStream AOut;
  IO.SaveToStream(AOut, ioPlugInFirst + 1);
  EXPECT_EQ(AOut.Bytes(), "PLUG");
  IO.ParamsFromFileFormat(Path("a.plug"), ioPlugInFirst + 1);
  EXPECT_EQ(IO.Params().FileType, ioPlugInFirst + 1);
  // One event for each request so far: file load, file save, stream load, stream save and
  // parameter read.
  EXPECT_EQ(Counter.Get(), 5);

  // A failing read procedure: the name load catches it, the format load passes it on.
  AFail = true;
  IO.LoadFromFile(Path("a.plug"));
  EXPECT_TRUE(IO.Aborting());
  EXPECT_EQ(IO.LastIOError(), "Plug-in kaputt");
  EXPECT_THROW(IO.LoadFromFileFormat(Path("a.plug"), ioPlugInFirst + 1), EReadError);
  // Both failing loads finish with an event, the one that raises included, which takes the count
  // from 5 to 7.
  EXPECT_EQ(Counter.Get(), 7);
  // Three reads succeeded, namely the file load, the stream load and the parameter read; the two
  // failing ones make 5.
  EXPECT_EQ(AReads, 5);
  EXPECT_EQ(AWrites, 2);
  // Reached even if a check above fails, since they are all EXPECT; otherwise the registry would
  // keep procedures that refer to dead locals.
  RemoveFileFormat(ioPlugInFirst + 1);
}

TEST_F(RasterIOTest, AComponentWithoutImageOnlyFinishes) {
  // Detaching with null while no view is attached takes away even the component's own image.
  // Requests then neither raise nor write a file, but each still sends its event.
  IO.SetAttachedPxBitmap(nullptr);
  ASSERT_EQ(IO.WorkingBitmap(), nullptr);
  IO.LoadFromFile(Path("image.fake"));
  IO.LoadFromFileWithCodec(kFakeFileType, Path("image.fake"));
  IO.SaveToFile(Path("x.fake"));
  EXPECT_EQ(Counter.Get(), 3);
  EXPECT_TRUE(IO.Aborting());
  EXPECT_FALSE(fs::exists(Dir / "x.fake"));
}

TEST_F(RasterIOTest, AutoAdjustDPIMakesBothResolutionsEqual) {
  // The axis with the lower resolution is stretched up to the higher one. For 200 x 100 pixels at
  // 200 x 100 dpi the height grows by 200 / 100 to 200 and both resolutions become 200; with equal
  // resolutions the image stays as it is.
  struct TCase {
    int W, H, DpiX, DpiY, ExpectW, ExpectH, ExpectDpi;
  };
  const TCase Cases[] = {
      {200, 100, 200, 100, 200, 200, 200}, {100, 200, 100, 200, 200, 200, 200}, {100, 100, 150, 150, 100, 100, 150}};
  // Filtering may change pixel values but not the resulting size or resolution, so both passes
  // share the expected numbers.
  for (bool Filtered : {false, true})
    for (const TCase& AC : Cases) {
      SCOPED_TRACE(::testing::Message() << AC.W << "x" << AC.H << " filtered " << Filtered);
      WriteFileBytes(Dir / "dpi.fake", FakeImageBytes(AC.W, AC.H));
      Codec->FileDpiX = AC.DpiX;
      Codec->FileDpiY = AC.DpiY;
      TRasterIO Io;
      Io.SetAutoAdjustDPI(true);
      Io.SetFilteredAdjustDPI(Filtered);
      Io.LoadFromFile(Path("dpi.fake"));
      ASSERT_FALSE(Io.Aborting());
      EXPECT_EQ(Io.WorkingBitmap()->Width(), AC.ExpectW);
      EXPECT_EQ(Io.WorkingBitmap()->Height(), AC.ExpectH);
      EXPECT_EQ(Io.Params().DpiX, AC.ExpectDpi);
      EXPECT_EQ(Io.Params().DpiY, AC.ExpectDpi);
      // The parameter record must follow the resized image and not keep the size read from the
      // file.
      EXPECT_EQ(Io.Params().Width, AC.ExpectW);
      EXPECT_EQ(Io.Params().Height, AC.ExpectH);
    }
}

TEST_F(RasterIOTest, FinishReportsAHundredPercentWithoutAnEndOfWorkHandler) {
  // A component of its own, since the fixture's has the counter attached as its end-of-work
  // handler.
  TRasterIO Io;
  std::vector<int> Percents;
  Io.OnProgress = [&](TObject*, int Percent) { Percents.push_back(Percent); };
  Io.DoFinishWork();
  EXPECT_EQ(Percents, std::vector<int>{100});
  Io.Params().SetDpiX(1);
  Io.Params().SetDpiY(72);
  // Each axis is handled by itself: 1 is below the limit of 2 and becomes 300, while 72 is kept.
  Io.FixDefaultDPI();
  EXPECT_EQ(Io.Params().DpiX, 300);
  EXPECT_EQ(Io.Params().DpiY, 72);
}

TEST_F(RasterIOTest, PrepareBitmapChecksTheAllowedFormats) {
  IO.WorkingBitmap()->Allocate(2, 2, px8g);
  EXPECT_TRUE(IO.PrepareBitmap());
  // With a list, the image's format only has to be one of those named; without a list the grey
  // image passes as well.
  EXPECT_TRUE(IO.PrepareBitmap({px24RGB, px8g}));
  EXPECT_FALSE(IO.PrepareBitmap({px24RGB}));
}

TEST_F(RasterIOTest, AnAttachedViewLendsItsImageAndFollowsTheLoad) {
  TFakeView AView;
  AView.KeepsResolution = true;
  IO.SetAttachedRaster(&AView);
  // The component works on the view's image in place, so a load shows up in the view without a
  // further step.
  EXPECT_EQ(IO.WorkingBitmap(), &AView.Image);
  EXPECT_FALSE(IO.OwnsWorkingBitmap());
  EXPECT_EQ(IO.Background(), AView.Back);
  IO.SetBackground(0);  // dropped while a view is attached
  EXPECT_EQ(IO.Background(), AView.Back);
  Codec->FileDpiX = 96;
  Codec->FileDpiY = 120;
  IO.LoadFromFile(Path("image.fake"));
  EXPECT_EQ(AView.Image.Width(), 4);
  // One load gives exactly one repaint and one change notice, delivered directly because the load
  // runs in the view's own thread.
  EXPECT_EQ(AView.Repaints, 1);
  EXPECT_EQ(AView.ImageChanges, 1);
  EXPECT_EQ(AView.ViewDpiX(), 96);
  EXPECT_EQ(AView.ViewDpiY(), 120);
  EXPECT_EQ(AView.Pump(), 0);  // nothing is queued from the view's own thread

  // Detaching a bitmap is ignored while the view is attached; the view stays
  // registered.
  IO.SetAttachedPxBitmap(nullptr);
  IO.SetAttachedBitmap(nullptr);
  EXPECT_EQ(IO.AttachedRaster(), &AView);
  EXPECT_EQ(IO.WorkingBitmap(), &AView.Image);

  // The view goes: the component works on an own empty image again.
  AView.NotifyDestroying();
  EXPECT_EQ(IO.AttachedRaster(), nullptr);
  EXPECT_TRUE(IO.OwnsWorkingBitmap());
  EXPECT_TRUE(IO.WorkingBitmap()->IsEmpty());
  IO.SetBackground(0x00ABCDEF);
  EXPECT_EQ(IO.Background(), 0x00ABCDEFu);

  // Its own image handed back to it stays its own and alive.
  TPxBitmap* Own = IO.WorkingBitmap();
  Own->Allocate(2, 2, px24RGB);
  // Attaching normally replaces the component's own image. Here both are the same object, so
  // releasing the old one would destroy the one being attached.
  IO.SetAttachedPxBitmap(Own);
  EXPECT_EQ(IO.WorkingBitmap(), Own);
  EXPECT_TRUE(IO.OwnsWorkingBitmap());
  EXPECT_EQ(IO.WorkingBitmap()->Width(), 2);
}

TEST_F(RasterIOTest, ASystemBitmapIsTheStorageOfTheImage) {
  TBitmap Vcl;
  IO.SetAttachedBitmap(&Vcl);
  // The load has to put its pixels into the attached bitmap, so the new size can be read from Vcl
  // itself.
  IO.LoadFromFile(Path("image.fake"));
  ASSERT_FALSE(IO.Aborting());
  EXPECT_EQ(Vcl.Width(), 4);
  EXPECT_EQ(Vcl.Height(), 3);
  EXPECT_EQ(IO.GetVclBitmap(), &Vcl);

  // Attached while a view lends its image, the system bitmap does not take
  // over the view's image: the view keeps it, whatever is loaded next.
  TFakeView AView;
  AView.Image.Allocate(5, 5, px24RGB);
  // A marked pixel and a size unlike the file's 4 x 3 reveal whether a later load has written into
  // the view's image.
  AView.Image.SetRGB(1, 1, TRGB{1, 2, 3});
  IO.SetAttachedRaster(&AView);
  TBitmap AOther;
  // Attaching a system bitmap ends the tie to the view, so the load that follows must go to AOther
  // alone.
  IO.SetAttachedBitmap(&AOther);
  EXPECT_EQ(IO.AttachedRaster(), nullptr);
  EXPECT_NE(IO.WorkingBitmap(), &AView.Image);
  IO.LoadFromFile(Path("image.fake"));
  ASSERT_FALSE(IO.Aborting());
  EXPECT_EQ(AOther.Width(), 4);
  EXPECT_EQ(AView.Image.Width(), 5);
  EXPECT_EQ(AView.Image.GetRGB(1, 1), (TRGB{1, 2, 3}));
}

}  // namespace
}  // namespace vindral

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FakeCodecs.h"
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
    int n = 0;
    for (auto& e : fs::directory_iterator(Dir)) n += e.path().filename().string()[0] == '.';
    return n;
  }

  fs::path Dir;
  std::shared_ptr<TFakeCodec> Codec = std::make_shared<TFakeCodec>();
  TCodecRegistration Registration{Codec};
  TRasterIO IO;
  TFinishCounter Counter;
};

// One request and its outcome: exactly one end-of-work event, with Aborting
// as expected, whether or not the request raised.
struct TRequest {
  const char* Name;
  std::function<void(TRasterIO&)> Run;
  bool Aborting;
  bool Raises = false;  // in the caller's thread; a background request never raises
};

class RequestTable : public RasterIOTest {
 protected:
  void SetUp() override {
    RasterIOTest::SetUp();
    // A plug-in format: read and written through its registry procedures;
    // its content starts with "#", a "!" makes its reader raise.
    auto plugin = std::make_unique<TPxFileFormatInfo>();
    plugin->FileType = kPlugIn;
    plugin->Description = "Plug-in";
    plugin->Extensions = "PLUG";
    plugin->ReadProc = [](TStream& S, TPxBitmap& B, TIOParamsVals&, TProgressRec& Progress, bool Preview) {
      char c = 0;
      if (S.Read(&c, 1) != 1 || c != '#') {
        if (c == '!') throw EReadError("Plug-in kaputt");
        Progress.SetAborting();
        return;
      }
      if (!Preview) B.Allocate(2, 1, px24RGB);
    };
    plugin->WriteProc = [](TStream& S, TPxBitmap&, TIOParamsVals&, TProgressRec&) { S.Write("#", 1); };
    plugin->TryProc = [](TStream& S, int) {
      char c = 0;
      return S.Read(&c, 1) == 1 && c == '#';
    };
    AddFileFormat(std::move(plugin));
    // A plug-in that can neither read nor write.
    auto mute = std::make_unique<TPxFileFormatInfo>();
    mute->FileType = kMute;
    mute->Description = "Stumm";
    mute->Extensions = "MUTE";
    AddFileFormat(std::move(mute));
    // A plug-in whose writer writes nothing.
    auto silent = std::make_unique<TPxFileFormatInfo>();
    silent->FileType = kSilent;
    silent->Description = "Leer";
    silent->Extensions = "HUSH";
    silent->WriteProc = [](TStream&, TPxBitmap&, TIOParamsVals&, TProgressRec&) {};
    AddFileFormat(std::move(silent));
    WriteFileBytes(Dir / "a.plug", "#plug-in data");
    WriteFileBytes(Dir / "bad.plug", "!plug-in data");
    WriteFileBytes(Dir / "a.mute", "#plug-in data");
  }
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
  const std::string image = FakeImageBytes(4, 3);
  auto P = [this](const char* Name) { return Path(Name); };
  const std::vector<TRequest> requests = {
      {"load by extension", [&](TRasterIO& io) { io.LoadFromFile(P("image.fake")); }, false},
      {"load a missing file", [&](TRasterIO& io) { io.LoadFromFile(P("missing.fake")); }, true, true},
      {"load an unknown extension", [&](TRasterIO& io) { io.LoadFromFile(P("image.xyz")); }, true},
      {"load without extension", [&](TRasterIO& io) { io.LoadFromFile(P("image")); }, true},
      {"load an empty name", [&](TRasterIO& io) { io.LoadFromFile(""); }, true},
      {"load bad content", [&](TRasterIO& io) { io.LoadFromFile(P("random.fake")); }, true},
      {"load a video without reader", [&](TRasterIO& io) { io.LoadFromFile(P("clip.avi")); }, true},
      {"load by content", [&](TRasterIO& io) { io.LoadFromFileAuto(P("image.bin")); }, false},
      {"load by content, nothing known", [&](TRasterIO& io) { io.LoadFromFileAuto(P("random.fake")); }, true},
      {"load by an unknown id", [&](TRasterIO& io) { io.LoadFromFileFormat(P("image.fake"), 4711); }, true},
      {"load by id", [&](TRasterIO& io) { io.LoadFromFileFormat(P("image.bin"), kFakeFileType); }, false},
      {"load by a write-only id", [&](TRasterIO& io) { io.LoadFromFileFormat(P("image.fake"), ioPS); }, true},
      {"load from an address", [&](TRasterIO& io) { io.LoadFromFile("http://127.0.0.1:1/x.fake"); }, true},
      {"load a plug-in file", [&](TRasterIO& io) { io.LoadFromFile(P("a.plug")); }, false},
      {"load a plug-in file whose reader raises", [&](TRasterIO& io) { io.LoadFromFile(P("bad.plug")); }, true},
      {"load a plug-in file by id", [&](TRasterIO& io) { io.LoadFromFileFormat(P("a.plug"), kPlugIn); }, false},
      {"load a plug-in file by id, reader raises",
       [&](TRasterIO& io) { io.LoadFromFileFormat(P("bad.plug"), kPlugIn); }, true, true},
      {"load a plug-in format without reader", [&](TRasterIO& io) { io.LoadFromFile(P("a.mute")); }, true},
      {"stream by content", [&](TRasterIO& io) { io.LoadFromStream(*Image); }, false},
      {"stream of unknown content", [&](TRasterIO& io) { io.LoadFromStream(*Junk); }, true},
      {"stream by an unknown id", [&](TRasterIO& io) { io.LoadFromStreamFormat(*Image, 4711); }, true},
      {"stream by a write-only id", [&](TRasterIO& io) { io.LoadFromStreamFormat(*Image, ioPDF); }, true},
      {"stream by id 0 is by content", [&](TRasterIO& io) { io.LoadFromStreamFormat(*Image, 0); }, false},
      {"plug-in stream by content", [&](TRasterIO& io) { io.LoadFromStream(*PlugIn); }, false},
      {"plug-in stream by id", [&](TRasterIO& io) { io.LoadFromStreamFormat(*PlugIn, kPlugIn); }, false},
      {"plug-in stream without reader", [&](TRasterIO& io) { io.LoadFromStreamFormat(*PlugIn, kMute); }, true},
      {"buffer", [&](TRasterIO& io) { io.LoadFromBuffer(image.data(), image.size(), 0); }, false},
      {"buffer by id", [&](TRasterIO& io) { io.LoadFromBuffer(image.data(), image.size(), kFakeFileType); }, false},
      {"buffer of unknown content", [&](TRasterIO& io) { io.LoadFromBuffer("junk, junk, junk", 16, 0); }, true},
      {"no buffer", [&](TRasterIO& io) { io.LoadFromBuffer(nullptr, 10, 0); }, true},
      {"empty buffer", [&](TRasterIO& io) { io.LoadFromBuffer(image.data(), 0, 0); }, true},
      {"save by extension", [&](TRasterIO& io) { io.SaveToFile(P("saved.fake")); }, false},
      {"save to an unknown extension", [&](TRasterIO& io) { io.SaveToFile(P("saved.xyz")); }, true},
      {"save to an extension without writer", [&](TRasterIO& io) { io.SaveToFile(P("saved.pix")); }, true},
      {"save as vector objects", [&](TRasterIO& io) { io.SaveToFile(P("saved.iev")); }, true},
      {"save as layers", [&](TRasterIO& io) { io.SaveToFile(P("saved.lyr")); }, true},
      {"save as layers and objects", [&](TRasterIO& io) { io.SaveToFile(P("saved.all")); }, true},
      {"save to an empty name", [&](TRasterIO& io) { io.SaveToFile(""); }, true},
      {"save into a missing folder", [&](TRasterIO& io) { io.SaveToFile(P("no/such/saved.fake")); }, true, true},
      {"save a plug-in file", [&](TRasterIO& io) { io.SaveToFile(P("saved.plug")); }, false},
      {"save a plug-in format without writer", [&](TRasterIO& io) { io.SaveToFile(P("saved.mute")); }, true},
      {"save with a writer that writes nothing", [&](TRasterIO& io) { io.SaveToFile(P("saved.hush")); }, true},
      {"save to a stream", [&](TRasterIO& io) { io.SaveToStream(*Out, kFakeFileType); }, false},
      {"save to a stream by an unknown id", [&](TRasterIO& io) { io.SaveToStream(*Out, 4711); }, true},
      {"save to a stream by a read-only id", [&](TRasterIO& io) { io.SaveToStream(*Out, ioCUR); }, true},
      {"save a plug-in stream", [&](TRasterIO& io) { io.SaveToStream(*Out, kPlugIn); }, false},
      {"save a plug-in stream without writer", [&](TRasterIO& io) { io.SaveToStream(*Out, kMute); }, true},
      {"parameters of a file", [&](TRasterIO& io) { io.ParamsFromFile(P("image.fake")); }, false},
      {"parameters of a missing file", [&](TRasterIO& io) { io.ParamsFromFile(P("missing.fake")); }, true},
      {"parameters of unknown content", [&](TRasterIO& io) { io.ParamsFromFile(P("random.fake")); }, true},
      {"parameters by id", [&](TRasterIO& io) { io.ParamsFromFileFormat(P("image.bin"), kFakeFileType); }, false},
      {"parameters by an unknown id", [&](TRasterIO& io) { io.ParamsFromFileFormat(P("image.bin"), 4711); }, true},
      {"parameters of a plug-in file", [&](TRasterIO& io) { io.ParamsFromFileFormat(P("a.plug"), kPlugIn); }, false},
      {"parameters of a stream", [&](TRasterIO& io) { io.ParamsFromStream(*Image); }, false},
      {"parameters of a stream of unknown content", [&](TRasterIO& io) { io.ParamsFromStream(*Junk); }, true},
      {"parameters of a buffer", [&](TRasterIO& io) { io.ParamsFromBuffer(image.data(), image.size(), 0); }, false},
      {"parameters of no buffer", [&](TRasterIO& io) { io.ParamsFromBuffer(nullptr, 0, 0); }, true},
  };
  for (bool background : {false, true})
    for (const TRequest& r : requests) {
      SCOPED_TRACE(::testing::Message() << r.Name << (background ? " (in the background)" : ""));
      ResetStreams();
      TPxBitmap bitmap(2, 2, px24RGB);
      std::unique_ptr<TRasterIO> io = std::make_unique<TRasterIO>();
      if (background) {
        io = TRasterIO::CreateFromBitmap(&bitmap);
        io->SetAsynchronous(true);
      } else {
        io->WorkingBitmap()->Allocate(2, 2, px24RGB);
      }
      TFinishCounter counter;
      counter.Attach(*io);
      io->SetAborting(!r.Aborting);  // a stale flag must not survive the request
      bool raised = false;
      try {
        r.Run(*io);
      } catch (const Exception&) {
        raised = true;
      }
      io->WaitForIOThreads(false);
      EXPECT_EQ(raised, r.Raises && !background);
      EXPECT_EQ(counter.Get(), 1);
      EXPECT_EQ(io->Aborting(), r.Aborting);
      EXPECT_EQ(counter.LastAborting, r.Aborting);  // the event already sees the outcome
      if (r.Raises) {
        EXPECT_FALSE(counter.LastError.empty());  // the error reaches the event
      }
    }
  for (const char* name : {"saved.xyz", "saved.pix", "saved.iev", "saved.lyr", "saved.all", "saved.mute", "saved.hush"})
    EXPECT_FALSE(fs::exists(Dir / name)) << name;  // never an empty file for a save that did not happen
  EXPECT_EQ(StrayFiles(), 0);
}

TEST_F(RequestTable, RequestsThatCannotBeCarriedOutSayWhy) {
  IO.WorkingBitmap()->Allocate(2, 2, px24RGB);
  const struct {
    std::function<void()> Run;
    const char* Message;
  } cases[] = {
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
  ResetStreams();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Message);
    c.Run();
    EXPECT_TRUE(IO.Aborting());
    EXPECT_EQ(IO.LastIOError(), c.Message);
  }
  IO.LoadFromFile(Path("image.fake"));  // a request that works clears the message
  EXPECT_EQ(IO.LastIOError(), "");
}

TEST_F(RequestTable, CancelledRequestsEndOnceWithAborting) {
  // Synchronous: the progress handler cancels; in the background: the
  // caller's thread cancels while the codec works.
  Codec->Mode = TFakeMode::RunUntilAborted;
  for (bool save : {false, true}) {
    SCOPED_TRACE(save ? "save" : "load");
    auto request = [&](TRasterIO& io) {
      if (save)
        io.SaveToStream(*Out, kFakeFileType);
      else
        io.LoadFromFile(Path("image.fake"));
    };
    ResetStreams();
    {
      TRasterIO io;
      io.WorkingBitmap()->Allocate(2, 2, px24RGB);
      TFinishCounter counter;
      counter.Attach(io);
      int reports = 0;
      io.OnProgress = [&](TObject*, int) {
        if (++reports == 3) io.SetAborting(true);
      };
      request(io);
      EXPECT_EQ(counter.Get(), 1);
      EXPECT_TRUE(counter.LastAborting);
      EXPECT_TRUE(io.Aborting());
    }
    {
      TPxBitmap bitmap(2, 2, px24RGB);
      auto io = TRasterIO::CreateFromBitmap(&bitmap);
      io->SetAsynchronous(true);
      TFinishCounter counter;
      counter.Attach(*io);
      Codec->Latch.Reset();
      request(*io);
      Codec->Latch.WaitArrived();
      io->SetAborting(true);
      io->WaitForIOThreads(false);
      EXPECT_EQ(counter.Get(), 1);
      EXPECT_TRUE(counter.LastAborting);
      EXPECT_TRUE(io->Aborting());
      // The cancel does not stick: the next request runs normally.
      Codec->Mode = TFakeMode::Succeed;
      request(*io);
      io->WaitForIOThreads(false);
      EXPECT_EQ(counter.Get(), 2);
      EXPECT_FALSE(counter.LastAborting);
      Codec->Mode = TFakeMode::RunUntilAborted;
    }
  }
}

TEST_F(RasterIOTest, CodecsThatGiveUpOrRaiseEndTheRequestOnce) {
  for (TFakeMode mode : {TFakeMode::Abort, TFakeMode::Throw}) {
    Codec->Mode = mode;
    TRasterIO io;
    TFinishCounter counter;
    counter.Attach(io);
    io.WorkingBitmap()->Allocate(2, 2, px24RGB);
    auto run = [&](const std::function<void()>& Request) {
      const int before = counter.Get();
      bool raised = false;
      try {
        Request();
      } catch (const EReadError& e) {
        raised = true;
        EXPECT_EQ(io.LastIOError(), e.what());
      }
      EXPECT_EQ(raised, mode == TFakeMode::Throw);
      EXPECT_EQ(counter.Get(), before + 1);
      EXPECT_TRUE(io.Aborting());
    };
    run([&] { io.LoadFromFile(Path("image.fake")); });
    TBytesStream s(FakeImageBytes(2, 2));
    run([&] { io.LoadFromStream(s); });
    TBytesStream out;
    run([&] { io.SaveToStream(out, kFakeFileType); });
  }
}

TEST_F(RasterIOTest, LoadFillsTheImageAndTheParameters) {
  Codec->FileDpiX = 1;  // below 2: the default takes its place
  Codec->FileDpiY = 72;
  Codec->ReturnAlpha = true;
  std::vector<int> percents;
  IO.OnProgress = [&](TObject* Sender, int Percent) {
    EXPECT_EQ(Sender, &IO);
    percents.push_back(Percent);
  };
  WriteFileBytes(Dir / "UPPER.FAKE", FakeImageBytes(4, 3));
  IO.LoadFromFile(Path("UPPER.FAKE"));  // the extension compares without case
  ASSERT_FALSE(IO.Aborting());
  TPxBitmap& b = *IO.WorkingBitmap();
  EXPECT_EQ(b.Width(), 4);
  EXPECT_EQ(b.Height(), 3);
  EXPECT_EQ(b.GetRGB(3, 2), (TRGB{5, 2, 3}));
  ASSERT_TRUE(b.HasAlphaChannel());
  EXPECT_EQ(b.GetAlpha(1, 1), 77);
  EXPECT_EQ(IO.Params().FileName, Path("UPPER.FAKE"));
  EXPECT_EQ(IO.Params().FileType, kFakeFileType);
  EXPECT_EQ(IO.Params().DpiX, 300);
  EXPECT_EQ(IO.Params().DpiY, 72);
  EXPECT_EQ(percents, (std::vector<int>{33, 66, 100, 100}));  // rows, then the end of work

  // A stream load clears the file name.
  TBytesStream s(FakeImageBytes(2, 2));
  IO.LoadFromStream(s);
  EXPECT_EQ(IO.Params().FileName, "");
  EXPECT_EQ(IO.Params().FileType, kFakeFileType);
}

TEST_F(RasterIOTest, ParameterReadsLeaveThePixelsAlone) {
  IO.WorkingBitmap()->Allocate(7, 7, px8g);
  IO.ParamsFromFile(Path("image.fake"));
  EXPECT_EQ(IO.Params().Width, 4);
  EXPECT_EQ(IO.Params().FileType, kFakeFileType);
  EXPECT_EQ(IO.Params().FileName, Path("image.fake"));
  EXPECT_EQ(IO.WorkingBitmap()->Width(), 7);
  EXPECT_EQ(IO.WorkingBitmap()->PixelFormat(), px8g);
  TBytesStream s("Not an image at all, really not");
  IO.ParamsFromStream(s);
  EXPECT_EQ(IO.Params().FileType, 0);
  EXPECT_TRUE(IO.Aborting());
}

TEST_F(RasterIOTest, SaveWritesTheImageAndRecordsTheFile) {
  TPxBitmap& b = *IO.WorkingBitmap();
  b.Allocate(4, 3, px8g);  // the writer takes 24-bit colour: converted first
  b.GetAlphaChannel()->Fill(9);
  IO.SaveToFile(Path("out.FKE"));
  ASSERT_FALSE(IO.Aborting());
  EXPECT_EQ(b.PixelFormat(), px24RGB);
  EXPECT_TRUE(Codec->SawMask);
  EXPECT_EQ(IO.Params().FileName, Path("out.FKE"));
  EXPECT_EQ(IO.Params().FileType, kFakeFileType);
  EXPECT_EQ(ReadFileBytes(Dir / "out.FKE").size(), 9u + 4 * 3 * 3);

  TBytesStream s;
  IO.Params().FileName = "kept";
  IO.SaveToStream(s, kFakeFileType);
  EXPECT_EQ(s.Bytes().size(), 9u + 36);
  EXPECT_EQ(IO.Params().FileName, "kept");  // stream saves leave the record's file
}

TEST_F(RasterIOTest, AFailedSaveKeepsTheFileItWouldHaveReplaced) {
  WriteFileBytes(Dir / "keep.fake", "the old picture");
  chmod(Path("keep.fake").c_str(), 0640);
  fs::create_symlink(Dir / "keep.fake", Dir / "link.fake");
  IO.WorkingBitmap()->Allocate(3, 3, px24RGB);
  for (TFakeMode mode : {TFakeMode::Abort, TFakeMode::Throw}) {
    Codec->Mode = mode;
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
  EXPECT_TRUE(fs::is_symlink(Dir / "link.fake"));
  EXPECT_EQ(ReadFileBytes(Dir / "keep.fake").substr(0, 7), "FAKEIMG");
  struct stat st {};
  ASSERT_EQ(stat(Path("keep.fake").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(RasterIOTest, AWriteProtectedFileIsNotReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write every file";
  WriteFileBytes(Dir / "locked.fake", "the old picture");
  chmod(Path("locked.fake").c_str(), 0444);
  IO.WorkingBitmap()->Allocate(3, 3, px24RGB);
  EXPECT_THROW(IO.SaveToFile(Path("locked.fake")), Exception);
  EXPECT_TRUE(IO.Aborting());
  EXPECT_EQ(ReadFileBytes(Dir / "locked.fake"), "the old picture");
  EXPECT_EQ(StrayFiles(), 0);
}

TEST_F(RasterIOTest, ExtensionsWithoutAWriterWriteNoFile) {
  // A built-in format read but not written, and one that is both.
  TCodecRegistration tiff(std::make_shared<TFakeCodec>(ioTIFF, false));
  IO.WorkingBitmap()->Allocate(2, 2, px24RGB);
  for (const char* name : {"a.xif", "a.tif", "a.pix"}) {
    const int before = Counter.Get();
    IO.SetAborting(false);
    IO.SaveToFile(Path(name));
    EXPECT_TRUE(IO.Aborting()) << name;
    EXPECT_EQ(Counter.Get(), before + 1) << name;
    EXPECT_FALSE(fs::exists(Dir / name)) << name;
  }
  TCodecRegistration writable(std::make_shared<TFakeCodec>(ioTIFF, true));
  IO.SaveToFile(Path("a.xif"));  // an extension of TIFF the saver list lacks goes to the TIFF saver
  EXPECT_FALSE(IO.Aborting());
  EXPECT_EQ(IO.Params().FileType, ioTIFF);
  EXPECT_TRUE(fs::exists(Dir / "a.xif"));
}

TEST_F(RasterIOTest, PlugInFormatsLoadAndSaveThroughTheirProcedures) {
  int reads = 0, writes = 0;
  bool fail = false;
  auto plugin = std::make_unique<TPxFileFormatInfo>();
  plugin->FileType = ioPlugInFirst + 1;
  plugin->Description = "Plug-in";
  plugin->Extensions = "PLUG";
  plugin->ReadProc = [&](TStream& S, TPxBitmap& B, TIOParamsVals& P, TProgressRec& Progress, bool Preview) {
    ++reads;
    if (fail) throw EReadError("Plug-in kaputt");
    P.Width = 5;
    if (!Preview) B.Allocate(5, 1, px24RGB);
    char c;
    if (S.Read(&c, 1) != 1) Progress.SetAborting();
  };
  plugin->WriteProc = [&](TStream& S, TPxBitmap&, TIOParamsVals&, TProgressRec&) {
    ++writes;
    S.Write("PLUG", 4);
  };
  plugin->TryProc = [](TStream& S, int) {
    char c = 0;
    S.Read(&c, 1);
    return c == '#';
  };
  AddFileFormat(std::move(plugin));
  WriteFileBytes(Dir / "a.plug", "#plug-in data");

  IO.LoadFromFile(Path("a.plug"));
  EXPECT_FALSE(IO.Aborting());
  EXPECT_EQ(IO.WorkingBitmap()->Width(), 5);
  EXPECT_EQ(IO.Params().FileType, ioPlugInFirst + 1);
  IO.SaveToFile(Path("b.plug"));
  EXPECT_EQ(ReadFileBytes(Dir / "b.plug"), "PLUG");
  TBytesStream s("#xyz");
  IO.LoadFromStream(s);
  EXPECT_FALSE(IO.Aborting());
  TBytesStream out;
  IO.SaveToStream(out, ioPlugInFirst + 1);
  EXPECT_EQ(out.Bytes(), "PLUG");
  IO.ParamsFromFileFormat(Path("a.plug"), ioPlugInFirst + 1);
  EXPECT_EQ(IO.Params().FileType, ioPlugInFirst + 1);
  EXPECT_EQ(Counter.Get(), 5);

  // A failing read procedure: the name load catches it, the format load passes it on.
  fail = true;
  IO.LoadFromFile(Path("a.plug"));
  EXPECT_TRUE(IO.Aborting());
  EXPECT_EQ(IO.LastIOError(), "Plug-in kaputt");
  EXPECT_THROW(IO.LoadFromFileFormat(Path("a.plug"), ioPlugInFirst + 1), EReadError);
  EXPECT_EQ(Counter.Get(), 7);
  EXPECT_EQ(reads, 5);
  EXPECT_EQ(writes, 2);
  RemoveFileFormat(ioPlugInFirst + 1);
}

TEST_F(RasterIOTest, AComponentWithoutImageOnlyFinishes) {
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
  struct TCase {
    int W, H, DpiX, DpiY, ExpectW, ExpectH, ExpectDpi;
  };
  const TCase cases[] = {
      {200, 100, 200, 100, 200, 200, 200}, {100, 200, 100, 200, 200, 200, 200}, {100, 100, 150, 150, 100, 100, 150}};
  for (bool filtered : {false, true})
    for (const TCase& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.W << "x" << c.H << " filtered " << filtered);
      WriteFileBytes(Dir / "dpi.fake", FakeImageBytes(c.W, c.H));
      Codec->FileDpiX = c.DpiX;
      Codec->FileDpiY = c.DpiY;
      TRasterIO io;
      io.SetAutoAdjustDPI(true);
      io.SetFilteredAdjustDPI(filtered);
      io.LoadFromFile(Path("dpi.fake"));
      ASSERT_FALSE(io.Aborting());
      EXPECT_EQ(io.WorkingBitmap()->Width(), c.ExpectW);
      EXPECT_EQ(io.WorkingBitmap()->Height(), c.ExpectH);
      EXPECT_EQ(io.Params().DpiX, c.ExpectDpi);
      EXPECT_EQ(io.Params().DpiY, c.ExpectDpi);
      EXPECT_EQ(io.Params().Width, c.ExpectW);
      EXPECT_EQ(io.Params().Height, c.ExpectH);
    }
}

TEST_F(RasterIOTest, FinishReportsAHundredPercentWithoutAnEndOfWorkHandler) {
  TRasterIO io;
  std::vector<int> percents;
  io.OnProgress = [&](TObject*, int Percent) { percents.push_back(Percent); };
  io.DoFinishWork();
  EXPECT_EQ(percents, std::vector<int>{100});
  io.Params().SetDpiX(1);
  io.Params().SetDpiY(72);
  io.FixDefaultDPI();
  EXPECT_EQ(io.Params().DpiX, 300);
  EXPECT_EQ(io.Params().DpiY, 72);
}

TEST_F(RasterIOTest, PrepareBitmapChecksTheAllowedFormats) {
  IO.WorkingBitmap()->Allocate(2, 2, px8g);
  EXPECT_TRUE(IO.PrepareBitmap());
  EXPECT_TRUE(IO.PrepareBitmap({px24RGB, px8g}));
  EXPECT_FALSE(IO.PrepareBitmap({px24RGB}));
}

TEST_F(RasterIOTest, AnAttachedViewLendsItsImageAndFollowsTheLoad) {
  TFakeView view;
  view.KeepsResolution = true;
  IO.SetAttachedRaster(&view);
  EXPECT_EQ(IO.WorkingBitmap(), &view.Image);
  EXPECT_FALSE(IO.OwnsWorkingBitmap());
  EXPECT_EQ(IO.Background(), view.Back);
  IO.SetBackground(0);  // dropped while a view is attached
  EXPECT_EQ(IO.Background(), view.Back);
  Codec->FileDpiX = 96;
  Codec->FileDpiY = 120;
  IO.LoadFromFile(Path("image.fake"));
  EXPECT_EQ(view.Image.Width(), 4);
  EXPECT_EQ(view.Repaints, 1);
  EXPECT_EQ(view.ImageChanges, 1);
  EXPECT_EQ(view.ViewDpiX(), 96);
  EXPECT_EQ(view.ViewDpiY(), 120);
  EXPECT_EQ(view.Pump(), 0);  // nothing is queued from the view's own thread

  // Detaching a bitmap is ignored while the view is attached; the view stays
  // registered.
  IO.SetAttachedPxBitmap(nullptr);
  IO.SetAttachedBitmap(nullptr);
  EXPECT_EQ(IO.AttachedRaster(), &view);
  EXPECT_EQ(IO.WorkingBitmap(), &view.Image);

  // The view goes: the component works on an own empty image again.
  view.NotifyDestroying();
  EXPECT_EQ(IO.AttachedRaster(), nullptr);
  EXPECT_TRUE(IO.OwnsWorkingBitmap());
  EXPECT_TRUE(IO.WorkingBitmap()->IsEmpty());
  IO.SetBackground(0x00ABCDEF);
  EXPECT_EQ(IO.Background(), 0x00ABCDEFu);

  // Its own image handed back to it stays its own and alive.
  TPxBitmap* own = IO.WorkingBitmap();
  own->Allocate(2, 2, px24RGB);
  IO.SetAttachedPxBitmap(own);
  EXPECT_EQ(IO.WorkingBitmap(), own);
  EXPECT_TRUE(IO.OwnsWorkingBitmap());
  EXPECT_EQ(IO.WorkingBitmap()->Width(), 2);
}

TEST_F(RasterIOTest, ASystemBitmapIsTheStorageOfTheImage) {
  TBitmap vcl;
  IO.SetAttachedBitmap(&vcl);
  IO.LoadFromFile(Path("image.fake"));
  ASSERT_FALSE(IO.Aborting());
  EXPECT_EQ(vcl.Width(), 4);
  EXPECT_EQ(vcl.Height(), 3);
  EXPECT_EQ(IO.GetVclBitmap(), &vcl);

  // Attached while a view lends its image, the system bitmap does not take
  // over the view's image: the view keeps it, whatever is loaded next.
  TFakeView view;
  view.Image.Allocate(5, 5, px24RGB);
  view.Image.SetRGB(1, 1, TRGB{1, 2, 3});
  IO.SetAttachedRaster(&view);
  TBitmap other;
  IO.SetAttachedBitmap(&other);
  EXPECT_EQ(IO.AttachedRaster(), nullptr);
  EXPECT_NE(IO.WorkingBitmap(), &view.Image);
  IO.LoadFromFile(Path("image.fake"));
  ASSERT_FALSE(IO.Aborting());
  EXPECT_EQ(other.Width(), 4);
  EXPECT_EQ(view.Image.Width(), 5);
  EXPECT_EQ(view.Image.GetRGB(1, 1), (TRGB{1, 2, 3}));
}

}  // namespace
}  // namespace vindral

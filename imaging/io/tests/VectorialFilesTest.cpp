// Object and layer files (ids 25 to 27): the I/O hands them to their codec
// together with the attached view that takes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FakeCodecs.h"
#include "imaging/codec/LayerTarget.h"
#include "imaging/io/IOMessages.h"
#include "imaging/io/RasterIO.h"
#include "platform/testing/TestSupport.h"

namespace vindral {
namespace {

namespace fs = std::filesystem;
using testing::TCodecRegistration;
using testing::TFakeView;
using testing::TFinishCounter;
using testing::WriteFileBytes;

// A view with vector objects; loading objects counts them.
class TObjectsView : public TFakeView, public TPxObjectStreams {
 public:
  int ObjectLoads = 0;
  TPxObjectStreams* ObjectStreams() override { return this; }
  void SaveObjectsToStream(TStream&) override {}
  void LoadObjectsFromStream(TStream&) override { ++ObjectLoads; }
  void SaveLayersAndObjectsToStream(TStream&, int) override {}
  void LoadLayersAndObjectsFromStream(TStream&) override {}
};

// An object-file codec as the vector layer registers it: into the job's
// view, or without one a 3 x 2 image standing for the drawn objects.
class TObjectsCodec : public TPxImageCodec {
 public:
  TObjectsCodec() : TPxImageCodec(ioIEV) {}
  int Reads = 0;
  TPxView* SawView = nullptr;
  bool SawPost = false;
  void Read(TPxReadJob& Job) override {
    ++Reads;
    SawView = Job.Target ? &Job.Target->View() : nullptr;
    SawPost = Job.Target && Job.Target->Posts();
    if (Job.Target)
      Job.Target->View().ObjectStreams()->LoadObjectsFromStream(Job.Stream);
    else
      Job.Bitmap->Allocate(3, 2, px24RGB);
  }
};

class VectorialFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = testing::TestFolder() / "vectorial";
    fs::create_directories(Dir);
    WriteFileBytes(Dir / "a.iev", Objects);
    WriteFileBytes(Dir / "a.all", Objects);
  }
  std::string Path(const char* Name) { return (Dir / Name).string(); }

  fs::path Dir;
  // The object-file header the content detection knows.
  const std::string Objects = "IEV1 objects follow";
};

TEST_F(VectorialFilesTest, WithoutACodecTheyCannotBeLoaded) {
  TFakeView View;
  TRasterIO IO;
  IO.SetAttachedRaster(&View);
  for (const char* Name : {"a.iev", "a.all"}) {
    SCOPED_TRACE(Name);
    IO.LoadFromFile(Path(Name));
    EXPECT_TRUE(IO.Aborting());
    EXPECT_EQ(IO.LastIOError(), kMsgCannotLoad);
  }
  TBytesStream S(Objects);
  IO.LoadFromStreamVectorial(S, ioIEV);
  EXPECT_TRUE(IO.Aborting());
  EXPECT_EQ(IO.LastIOError(), kMsgCannotLoad);
  // Other ids are no object or layer files.
  IO.LoadFromFileVectorial(Path("a.iev"), ioBMP);
  EXPECT_TRUE(IO.Aborting());
  EXPECT_EQ(IO.LastIOError(), kMsgCannotLoad);
}

TEST_F(VectorialFilesTest, ARegisteredCodecGetsTheViewThatTakesTheFile) {
  struct TCase {
    const char* Name;
    bool WithObjects;
    bool FromStream;
    bool Background;
    bool Reads;
    bool GetsView;
  };
  const TCase Cases[] = {
      {"a file into a view with objects", true, false, false, true, true},
      {"a stream into a view with objects", true, true, false, true, true},
      {"a file in the background into a view with objects", true, false, true, true, true},
      {"a file into a view without objects", false, false, false, true, false},
      {"a stream into a view without objects", false, true, false, false, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Codec = std::make_shared<TObjectsCodec>();
    TCodecRegistration Registration{Codec};
    TObjectsView WithObjects;
    TFakeView Plain;
    TFakeView& View = C.WithObjects ? WithObjects : Plain;
    View.Image.Allocate(1, 1, px24RGB);
    TRasterIO IO;
    IO.SetAttachedRaster(&View);
    IO.SetAsynchronous(C.Background);
    TFinishCounter Finished;
    Finished.Attach(IO);
    TBytesStream S(Objects);
    if (C.FromStream)
      IO.LoadFromStream(S);
    else
      IO.LoadFromFile(Path("a.iev"));
    IO.WaitForIOThreads(false);
    View.Pump();
    EXPECT_EQ(Finished.Get(), 1);
    EXPECT_EQ(Codec->Reads, C.Reads ? 1 : 0);
    EXPECT_EQ(IO.Aborting(), !C.Reads);
    if (!C.Reads) {
      EXPECT_EQ(IO.LastIOError(), kMsgCannotLoad);
    }
    EXPECT_EQ(Codec->SawView, C.GetsView ? &View : nullptr);
    // Only a view in a window on another thread needs its changes posted.
    EXPECT_EQ(Codec->SawPost, C.Background);
    EXPECT_EQ(WithObjects.ObjectLoads, C.GetsView ? 1 : 0);
    // The objects go into the view; without one the image is the codec's.
    EXPECT_EQ(View.Image.Width(), C.Reads && !C.GetsView ? 3 : 1);
    if (C.Reads) {
      EXPECT_EQ(IO.Params().FileType, ioIEV);
    }
  }
}

}  // namespace
}  // namespace vindral

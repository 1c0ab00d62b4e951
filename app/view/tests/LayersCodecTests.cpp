// The layers file through the image I/O.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "app/view/LayersCodec.h"
#include "app/view/PxViewModel.h"
#include "app/view/VUvidaZaDaze.h"
#include "imaging/formats/PSDCodec.h"
#include "imaging/io/FormatDetection.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/RasterIO.h"

using namespace vindral;

namespace {
// Checks that layers files and Photoshop layers survive the way through TRasterIO. A test builds a
// source model or bitmap, writes it to a file or memory stream, loads it back and compares pixels,
// alpha and settings. The target decides the result: an attached view gets the layers themselves,
// a bare bitmap their merge. RegisterViewCodecs runs first wherever a layers file goes through the
// IO. TempFile gives fixed paths in the temp folder, so each test uses a file name of its own.
std::string TempFile(const char* Name) {
  return (std::filesystem::temp_directory_path() / Name).string();
}
}  // namespace

TEST(LayersFile, RoundTripsThroughTheIOAndIsRecognised) {
  RegisterViewCodecs();
  TPxBitmap Image;
  Image.Allocate(7, 5, px24RGB);
  // The products stay below 256 (6 x 30 = 180, 4 x 40 = 160), so each pixel has its own colour and
  // a shifted row or column shows.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) Image.SetRGB(x, y, TRGB{uint8_t(x * 30), uint8_t(y * 40), 99});
  // Setting one alpha value gives the image a channel in which the other pixels stay opaque; both
  // are checked after loading.
  Image.SetAlpha(2, 3, 17);
  const std::string File = TempFile("round.lyr");
  auto IO = TRasterIO::CreateFromBitmap(&Image);
  IO->SaveToFile(File);
  ASSERT_FALSE(IO->Aborting());
  EXPECT_EQ(FindFileFormat(File, true), kLayersFileType);

  TPxBitmap Back;
  auto In = TRasterIO::CreateFromBitmap(&Back);
  In->LoadFromFile(File);
  ASSERT_FALSE(In->Aborting());
  ASSERT_EQ(Back.Width(), 7);
  ASSERT_EQ(Back.Height(), 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(Back.GetRGB(x, y), Image.GetRGB(x, y));
  ASSERT_TRUE(Back.HasAlphaChannel());
  EXPECT_EQ(Back.GetAlpha(2, 3), 17);
  EXPECT_EQ(Back.GetAlpha(0, 0), 255);
}

TEST(LayersFile, ReadingMergesTheLayers) {
  RegisterViewCodecs();
  TPxViewModel M;
  M.Bitmap()->Allocate(2, 2, px24RGB);
  M.Bitmap()->Fill(0x000000);
  M.AddLayer();
  M.Bitmap()->Fill(0xFFFFFF);
  M.CurrentLayer()->SetTransparency(51);  // a fifth: (255 x 51 + 127) div 255 = 51
  const std::string File = TempFile("two.lyr");
  {
    // The block closes the file before it is detected and loaded by name.
    TFileStream S(File, fmCreate);
    M.SaveLayersToStream(S, kAllLayersWithPixels);
  }
  EXPECT_EQ(FindFileFormat(File, true), kLayersFileType);
  TPxBitmap Back;
  auto In = TRasterIO::CreateFromBitmap(&Back);
  In->LoadFromFile(File);
  ASSERT_FALSE(In->Aborting());
  EXPECT_EQ(Back.GetRGB(1, 1), (TRGB{51, 51, 51}));
}

TEST(LayersFile, ADamagedFileAbortsTheRead) {
  RegisterViewCodecs();
  const std::string File = TempFile("bad.lyr");
  {
    TFileStream S(File, fmCreate);
    // Twelve bytes of name, version 1, then a little-endian layer count of 0x7FFFFFFF; the rest of
    // the 25 bytes is zero. The load must abort on a count the file cannot hold.
    const char Head[25] = "RASTERLAYERS\x01\xff\xff\xff\x7f";
    S.Write(Head, 25);
  }
  TPxBitmap Back;
  auto In = TRasterIO::CreateFromBitmap(&Back);
  In->LoadFromFile(File);
  EXPECT_TRUE(In->Aborting());
}

namespace {

// A file of three layers of different sizes, formats and settings, layer 1
// current; Source keeps them to compare with.
struct TLayersFixture {
  TPxViewModel Source;
  std::string File;

  explicit TLayersFixture(const char* Name) : File(TempFile(Name)) {
    Source.Bitmap()->Allocate(6, 4, px24RGB);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) Source.Bitmap()->SetRGB(x, y, TRGB{uint8_t(x * 40), uint8_t(y * 60), 7});
    Source.AddLayer();
    Source.Bitmap()->Fill(0x204080);
    Source.Bitmap()->SetAlpha(1, 2, 33);
    Source.CurrentLayer()->SetTransparency(128);
    Source.AddLayer();
    Source.Bitmap()->Allocate(3, 2, px8g);
    Source.Bitmap()->Fill(200);
    Source.CurrentLayer()->SetVisible(false);
    // The middle layer is current, an index that neither a default of 0 nor the last layer read
    // would give by chance.
    Source.SetCurrentLayerIndex(1);
    // The stream goes at the end of the constructor, which closes the file for the tests that open
    // it next.
    TFileStream S(File, fmCreate);
    Source.SaveLayersToStream(S, kAllLayersWithPixels);
  }

  // An ASSERT here leaves only this helper, so the calling test still runs on after a failure.
  // Sizes and formats are asserted before the pixels, since the row comparison would otherwise
  // read past the smaller bitmap.
  void ExpectLayersOf(TPxViewModel& M) {
    ASSERT_EQ(M.LayerCount(), Source.LayerCount());
    EXPECT_EQ(M.CurrentLayerIndex(), 1);
    for (int i = 0; i < Source.LayerCount(); ++i) {
      SCOPED_TRACE(testing::Message() << "layer " << i);
      TPxLayer& Want = *Source.Layer(i);
      TPxLayer& Got = *M.Layer(i);
      EXPECT_EQ(Got.Id(), Want.Id());
      EXPECT_EQ(Got.Visible(), Want.Visible());
      EXPECT_EQ(Got.Transparency(), Want.Transparency());
      TPxBitmap& B = *Got.Bitmap();
      TPxBitmap& W = *Want.Bitmap();
      ASSERT_EQ(B.Width(), W.Width());
      ASSERT_EQ(B.Height(), W.Height());
      ASSERT_EQ(B.PixelFormat(), W.PixelFormat());
      ASSERT_EQ(B.HasAlphaChannel(), W.HasAlphaChannel());
      // Bytes of real pixels in a row: 3 x 8 / 8 = 3 for the gray layer, 6 x 24 / 8 = 18 for the
      // colour ones. Whatever a scanline holds beyond them is not compared.
      const size_t Row = static_cast<size_t>(W.Width()) * static_cast<size_t>(W.GetBitCount()) / 8;
      for (int y = 0; y < W.Height(); ++y) {
        ASSERT_EQ(std::memcmp(B.GetScanline(y), W.GetScanline(y), Row), 0) << "row " << y;
        if (W.HasAlphaChannel()) {
          for (int x = 0; x < W.Width(); ++x) ASSERT_EQ(B.GetAlpha(x, y), W.GetAlpha(x, y)) << x << "," << y;
        }
      }
    }
  }
};

}  // namespace

TEST(LayersFile, LoadsIntoAnAttachedViewModel) {
  RegisterViewCodecs();
  TLayersFixture F("into-model.lyr");
  struct TCase {
    const char* Name;
    bool Background;
    bool FromStream;
  };
  const TCase Cases[] = {
      {"by file name", false, false},
      {"by file name on a background thread", true, false},
      {"from a stream by its content", false, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TPxViewModel M;
    M.Bitmap()->Allocate(2, 2, px24RGB);
    // Two layers to start with, so that a count of 3 proves the file's layers replaced them and
    // were not added.
    M.AddLayer();
    TRasterIO IO;
    IO.SetAttachedRaster(&M.AsView());
    IO.SetAsynchronous(C.Background);
    int Finished = 0;
    bool LayersAtFinish = false;
    std::thread::id FinishedOn;
    // The handler takes the layer count at the moment it is called: whoever is told of the end
    // must already find the new layers.
    IO.OnFinishWork = [&](TObject*) {
      ++Finished;
      LayersAtFinish = M.LayerCount() == 3;
      FinishedOn = std::this_thread::get_id();
    };
    TFileStream S(F.File, fmOpenRead);
    if (C.FromStream)
      IO.LoadFromStream(S);
    else
      IO.LoadFromFile(F.File);
    // Without this wait the checks below would read the handler's variables while the loading
    // thread may still write them.
    IO.WaitForIOThreads(false);
    ASSERT_FALSE(IO.Aborting()) << IO.LastIOError();
    EXPECT_EQ(Finished, 1);
    EXPECT_TRUE(LayersAtFinish);
    // A model without a window gets its handler called in the loading thread, so the thread
    // differs exactly in the background case.
    EXPECT_EQ(FinishedOn != std::this_thread::get_id(), C.Background);
    F.ExpectLayersOf(M);
    // The component now works on the loaded current layer.
    EXPECT_EQ(IO.WorkingBitmap(), M.Bitmap());
    EXPECT_EQ(IO.Params().FileType, kLayersFileType);
    // The size is that of the current layer, not of the 3 x 2 layer on top.
    EXPECT_EQ(IO.Params().Width, 6);
    EXPECT_EQ(IO.Params().Height, 4);
  }
}

TEST(LayersFile, WithoutAViewAFileIsMergedAndAStreamRefused) {
  RegisterViewCodecs();
  TLayersFixture F("no-view.lyr");
  // The reference: the same file loaded by the model itself and merged by MergeAll, whose pixels
  // the IO's own merge must match.
  TPxViewModel Merged;
  {
    TFileStream S(F.File, fmOpenRead);
    ASSERT_TRUE(Merged.LoadLayersFromStream(S));
  }
  Merged.MergeAll();
  for (bool Background : {false, true}) {
    SCOPED_TRACE(Background ? "on a background thread" : "in this thread");
    TPxBitmap Back;
    auto IO = TRasterIO::CreateFromBitmap(&Back);
    IO->SetAsynchronous(Background);
    IO->LoadFromFile(F.File);
    IO->WaitForIOThreads(false);
    ASSERT_FALSE(IO->Aborting()) << IO->LastIOError();
    EXPECT_EQ(IO->Params().FileType, kLayersFileType);
    TPxBitmap& Want = *Merged.Bitmap();
    ASSERT_EQ(Back.Width(), 6);
    ASSERT_EQ(Back.Height(), 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) ASSERT_EQ(Back.GetRGB(x, y), Want.GetRGB(x, y)) << x << "," << y;
  }

  // A stream refused must leave the bitmap as it was, which the width of 1 shows at the end.
  TPxBitmap Kept;
  Kept.Allocate(1, 1, px24RGB);
  auto IO = TRasterIO::CreateFromBitmap(&Kept);
  TFileStream S(F.File, fmOpenRead);
  IO->LoadFromStream(S);
  EXPECT_TRUE(IO->Aborting());
  EXPECT_EQ(IO->LastIOError(), "Dieses Dateiformat kann nicht geladen werden.");
  EXPECT_EQ(Kept.Width(), 1);
}

TEST(LayersFile, ADamagedFileLeavesTheViewsLayers) {
  RegisterViewCodecs();
  const std::string File = TempFile("bad-into-view.lyr");
  {
    TFileStream S(File, fmCreate);
    // The header promises two layers but the file ends after 25 bytes, so the load fails after a
    // plausible start.
    const char Head[25] = "RASTERLAYERS\x01\x02\0\0\0";
    S.Write(Head, 25);
  }
  TPxViewModel M;
  M.Bitmap()->Allocate(2, 2, px24RGB);
  M.AddLayer();
  // The identifier tells the old bottom layer from a new one put in its place.
  const TPxLayerId Bottom = M.Layer(0)->Id();
  TRasterIO IO;
  IO.SetAttachedRaster(&M.AsView());
  IO.LoadFromFile(File);
  EXPECT_TRUE(IO.Aborting());
  ASSERT_EQ(M.LayerCount(), 2);
  EXPECT_EQ(M.Layer(0)->Id(), Bottom);
  EXPECT_EQ(M.Layer(0)->Bitmap()->Width(), 2);
}

TEST(LayersFile, AModelThatGoesDetachesItsIO) {
  // The IO outlives the model, whose end must detach it; it then falls back to a working bitmap of
  // its own instead of keeping a pointer to the destroyed one.
  TRasterIO IO;
  {
    TPxViewModel M;
    IO.SetAttachedRaster(&M.AsView());
    EXPECT_EQ(IO.WorkingBitmap(), M.Bitmap());
  }
  EXPECT_EQ(IO.AttachedRaster(), nullptr);
  EXPECT_TRUE(IO.OwnsWorkingBitmap());
}

TEST(LayersFile, ABackgroundLoadChangesAWindowedViewInItsOwnThread) {
  RegisterViewCodecs();
  TLayersFixture F("into-widget.lyr");
  VUvidaZaDaze View;
  View.resize(200, 150);
  View.IEBitmap()->Allocate(2, 2, px24RGB);
  TRasterIO IO;
  IO.SetAttachedRaster(&View);
  IO.SetAsynchronous(true);
  int Finished = 0;
  bool LayersAtFinish = false;
  IO.OnFinishWork = [&](TObject*) {
    ++Finished;
    LayersAtFinish = View.Model().LayerCount() == 3;
  };
  IO.LoadFromFile(F.File);
  IO.WaitForIOThreads(false);
  // The request is over, its layers wait for the view's thread.
  EXPECT_EQ(View.Model().LayerCount(), 1);
  // The queued layers arrive only while this thread handles events, so the test pumps them itself.
  // The limit of 5000 ms turns a lost event into a failed check instead of a hang.
  QElapsedTimer Clock;
  Clock.start();
  while (Finished == 0 && Clock.elapsed() < 5000) QCoreApplication::processEvents();
  ASSERT_FALSE(IO.Aborting()) << IO.LastIOError();
  EXPECT_EQ(Finished, 1);
  EXPECT_TRUE(LayersAtFinish);
  F.ExpectLayersOf(View.Model());
  EXPECT_EQ(IO.WorkingBitmap(), View.IEBitmap());
}

namespace {

// A Photoshop file of the given layers over a 20 x 12 merged image.
std::string PSDOf(TPxLayerList& Layers) {
  TPxBitmap Merged;
  Merged.Allocate(20, 12, px24RGB);
  // A colour that none of the layers has, so a merged image loaded in place of a layer would be
  // noticed.
  Merged.Fill(0x102030);
  TBytesStream Out;
  bool Abort = false;
  TProgressRec Progress;
  // The writer reports a failure through this flag, so it has to be connected before the call.
  Progress.AbortFlag = &Abort;
  TIOParamsVals Params;
  WritePSDStream(Out, Params, Progress, &Layers, &Merged);
  EXPECT_FALSE(Abort);
  return Out.Bytes();
}

// X and Y place the layer's top left pixel in the image. Colour has red in its low byte while TRGB
// lists blue first: 0x0000FF reads back as TRGB{0, 0, 255}.
void SetLayer(TPxLayerRecord& R, int X, int Y, int W, int H, TColor Colour) {
  R.Bitmap->Allocate(W, H, px24RGB);
  R.Bitmap->Fill(double(Colour));
  R.PosX = X;
  R.PosY = Y;
}

}  // namespace

// Photoshop layers go into the attached view's layers: replacing them or
// added on top, a first layer off the origin over a transparent background,
// the others at their place on layers of the image's size.
TEST(PSDLayers, LoadIntoTheViewsLayers) {
  TPxLayerList Layers(2);
  SetLayer(Layers[0], 0, 0, 20, 12, 0x0000FF);
  SetLayer(Layers[1], 3, 4, 5, 2, 0x00FF00);
  Layers[1].Transparency = 100;
  Layers[1].Visible = false;
  TPxLayerList Offset(1);
  SetLayer(Offset[0], 2, 1, 4, 4, 0xFF0000);
  const std::string Two = PSDOf(Layers), Off = PSDOf(Offset);

  struct TCase {
    const char* Name;
    // A reference, because the loop tells the cases apart by the address of the string; Two and
    // Off must outlive the table.
    const std::string& File;
    bool Replace;
    int Layers;       // in the view afterwards (it starts with two)
    int FirstLoaded;  // the view layer of the file's first layer
  };
  // Replacing leaves the file's 2 layers from index 0; adding gives 2 + 2 = 4, the first at 2; the
  // offset layer gets a background below it, so 1 + 1 = 2, the first at 1.
  const TCase Cases[] = {
      {"replacing", Two, true, 2, 0},
      {"added", Two, false, 4, 2},
      {"first off the origin", Off, true, 2, 1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TPxViewModel M;
    M.Bitmap()->Allocate(20, 12, px24RGB);
    M.AddLayer();
    // The value 7 marks the view's own upper layer, which must still be at index 1 when layers are
    // added.
    M.CurrentLayer()->SetTransparency(7);
    TRasterIO IO;
    IO.SetAttachedRaster(&M.AsView());
    IO.Params().PSD_LoadLayers = true;
    IO.Params().PSD_ReplaceLayers = C.Replace;
    TBytesStream In(C.File);
    IO.LoadFromStreamPSD(In);
    ASSERT_FALSE(IO.Aborting()) << IO.LastIOError();
    ASSERT_EQ(M.LayerCount(), C.Layers);
    EXPECT_EQ(M.Layer(0)->Transparency(), 255);
    if (!C.Replace) {
      EXPECT_EQ(M.Layer(1)->Transparency(), 7);
    }
    TPxBitmap& First = *M.Layer(C.FirstLoaded)->Bitmap();
    ASSERT_EQ(First.Width(), 20);
    ASSERT_EQ(First.Height(), 12);
    if (&C.File == &Off) {
      // A transparent background below the layer, which is at its place.
      TPxBitmap& Back = *M.Layer(0)->Bitmap();
      ASSERT_TRUE(Back.HasAlphaChannel());
      EXPECT_EQ(Back.GetAlpha(0, 0), 0);
      EXPECT_EQ(Back.GetAlpha(19, 11), 0);
      // The layer covers x 2 to 5 and y 1 to 4: its first pixel is opaque, the ones left and right
      // of it are transparent.
      EXPECT_EQ(First.GetRGB(2, 1), (TRGB{255, 0, 0}));
      EXPECT_EQ(First.GetAlpha(2, 1), 255);
      EXPECT_EQ(First.GetAlpha(1, 1), 0);
      EXPECT_EQ(First.GetAlpha(6, 4), 0);
      // This file has a single layer, so the checks of a second one would ask for index 2 of two
      // layers.
      continue;
    }
    EXPECT_EQ(First.GetRGB(5, 5), (TRGB{0, 0, 255}));
    TPxLayer& Second = *M.Layer(C.FirstLoaded + 1);
    EXPECT_EQ(Second.Transparency(), 100);
    EXPECT_FALSE(Second.Visible());
    TPxBitmap& B = *Second.Bitmap();
    ASSERT_EQ(B.Width(), 20);
    ASSERT_TRUE(B.HasAlphaChannel());
    // The layer covers x 3 to 7 and y 4 to 5. Two opposite corners are opaque, and the pixels just
    // left, right and below are transparent.
    EXPECT_EQ(B.GetRGB(3, 4), (TRGB{0, 255, 0}));
    EXPECT_EQ(B.GetAlpha(3, 4), 255);
    EXPECT_EQ(B.GetAlpha(7, 5), 255);
    EXPECT_EQ(B.GetAlpha(2, 4), 0);
    EXPECT_EQ(B.GetAlpha(8, 5), 0);
    EXPECT_EQ(B.GetAlpha(3, 6), 0);
  }
}

// Saving from a layered view writes its layers and their merge.
TEST(PSDLayers, SaveTheViewsLayersAndTheirMerge) {
  TPxViewModel M;
  M.Bitmap()->Allocate(6, 4, px24RGB);
  M.Bitmap()->Fill(0x000000);
  M.AddLayer();
  M.Bitmap()->Fill(0xFFFFFF);
  M.CurrentLayer()->SetTransparency(51);
  TRasterIO IO;
  IO.SetAttachedRaster(&M.AsView());
  TBytesStream Out;
  IO.SaveToStreamPSD(Out);
  ASSERT_FALSE(IO.Aborting()) << IO.LastIOError();
  EXPECT_EQ(M.LayerCount(), 2);  // the view keeps its layers

  TIOParamsVals Params;
  TProgressRec Progress;
  bool Abort = false;
  Progress.AbortFlag = &Abort;
  TPxLayerList Records;
  TBytesStream In(Out.Bytes());
  // The bytes are read twice, each time from a fresh stream at its start: first the layer records
  // without an image, then the merged image without records.
  ReadPSDStream(In, nullptr, Params, Progress, true, &Records);
  ASSERT_FALSE(Abort);
  ASSERT_EQ(Records.size(), 2u);
  // The transparency is stored as a setting and the pixels stay full white; only the merged image
  // shows the blend of 51.
  EXPECT_EQ(Records[1].Transparency, 51);
  EXPECT_EQ(Records[1].Bitmap->GetRGB(0, 0), (TRGB{255, 255, 255}));
  TPxBitmap Merged;
  TBytesStream Again(Out.Bytes());
  ReadPSDStream(Again, &Merged, Params, Progress, false, nullptr);
  ASSERT_FALSE(Abort);
  EXPECT_EQ(Merged.GetRGB(1, 1), (TRGB{51, 51, 51}));
}

// The parameters dialog through the application's factory, and scanning
// through SANE's test device, checked against scanimage.
#include <gtest/gtest.h>

#include <cstring>

#include "TestSupport.h"
#include "imaging/io/FileFormats.h"
#include "imaging/io/PxPreviewsDialog.h"
#include "imaging/io/RasterIO.h"

namespace vindral {
namespace {

// A dialog that shows nothing and answers as the test tells it. What it saw goes out through
// pointers to the test's variables, since the factory gives the dialog away; both pointers must be
// set before it is used.
struct TFakeDialog : TPxPreviewsDialog {
  bool Accept = true, Ok = true;
  int* Shown = nullptr;
  uint16_t* PagesSeen = nullptr;
  bool PreparePages(uint16_t Pages) override {
    *PagesSeen = Pages;
    return Accept;
  }
  bool ShowModal() override {
    ++*Shown;
    return Ok;
  }
};

class Previews : public ::testing::Test {
 protected:
  // The factory is shared by the whole program and the test's lambda refers to its local
  // variables, so it must not stay installed after the test.
  void TearDown() override { SetPreviewsDialogFactory({}); }
};

// Three stages on one component: a handler that answers in the dialog's place, neither handler nor
// dialog, and a fake dialog. The px16g bitmap shows where the conversion happens: a handled
// request leaves it alone, the next one turns it into px24RGB even though no dialog comes up.
TEST_F(Previews, HandlerDialogAndNoDialog) {
  TRasterIO IO;
  IO.WorkingBitmap()->Allocate(2, 2, px16g);
  bool Asked = false;
  IO.OnDoPreviews = [&](TObject*, bool& Handled) {
    Asked = true;
    Handled = true;
  };
  EXPECT_TRUE(IO.DoPreviews(ppJPEG));
  EXPECT_TRUE(Asked);
  EXPECT_EQ(IO.WorkingBitmap()->PixelFormat(), px16g);  // untouched

  IO.OnDoPreviews = nullptr;
  EXPECT_FALSE(IO.DoPreviews(ppJPEG));  // no dialog installed
  EXPECT_EQ(IO.WorkingBitmap()->PixelFormat(), px24RGB);

  struct Case {
    bool Accept, Ok, Expect;
    int Shown;
  };
  // The last case has PreparePages refuse the pages: the dialog is created and told the pages, but
  // neither shown nor announced through OnIOPreview, so both counts stay 0 although Ok is true.
  for (const Case C : {Case{true, true, true, 1}, Case{true, false, false, 1}, Case{false, true, false, 0}}) {
    int Shown = 0, Previewed = 0;
    uint16_t Pages = 0;
    TPxPreviewsDialogSetup Seen;
    SetPreviewsDialogFactory([&](TRasterIO&, const TPxPreviewsDialogSetup& Setup) {
      Seen = Setup;
      auto D = std::make_unique<TFakeDialog>();
      D->Accept = C.Accept;
      D->Ok = C.Ok;
      D->Shown = &Shown;
      D->PagesSeen = &Pages;
      return D;
    });
    IO.SetPreviewsParams(ioppApplyButton);
    TFont AFont;
    AFont.Name = "DejaVu Serif";
    AFont.Size = 11;
    IO.SetPreviewFont(AFont);
    IO.OnIOPreview = [&](TObject*, TPxPreviewsDialog*) { ++Previewed; };
    EXPECT_EQ(IO.DoPreviews(ppPNG | ppGIF), C.Expect);
    EXPECT_EQ(Shown, C.Shown);
    EXPECT_EQ(Previewed, C.Shown);
    EXPECT_EQ(Pages, ppPNG | ppGIF);
    EXPECT_TRUE(Seen.ApplyButton);
    EXPECT_FALSE(Seen.LockPreview);
    // Compares addresses: the dialog is given the component's own bitmap and parameters, not
    // copies.
    EXPECT_EQ(Seen.Source, IO.WorkingBitmap());
    EXPECT_EQ(Seen.Params, &IO.Params());
    EXPECT_EQ(Seen.Font.Name, "DejaVu Serif");
    EXPECT_EQ(Seen.Font.Size, 11);
  }
  EXPECT_EQ(PreviewsPageControlHeight(96), 122);
  EXPECT_EQ(PreviewsFormHeight(96), 360);
}

// An API number that is not served returns false, yet still reports the end of work once and does
// not count as an abort.
TEST(Acquire, OtherApisAcquireNothing) {
  TRasterIO IO;
  int Finished = 0;
  IO.OnFinishWork = [&](TObject*) { ++Finished; };
  EXPECT_FALSE(IO.Acquire(2));
  EXPECT_EQ(Finished, 1);
  EXPECT_FALSE(IO.Aborting());
}

// scanimage's picture of the test device with Options, as px24RGB.
bool ScanImage(const std::vector<std::string>& Options, TRasterIO& Out) {
  // Bound at load, or a reader thread cancelled inside a lazy symbol lookup
  // can leave scanimage's closing dlclose waiting on the loader's lock.
  std::vector<std::string> Argv = {
      testing::ToolPath("env"), "LD_BIND_NOW=1", testing::ToolPath("scanimage"), "-d", "test", "--format=pnm"};
  Argv.insert(Argv.end(), Options.begin(), Options.end());
  const auto R = testing::RunProcess(Argv);
  if (R.ExitCode != 0) return false;
  TBytesStream S(R.Output);
  Out.LoadFromStream(S);
  if (Out.Aborting()) return false;
  // Brings the reference to the format Acquire delivers by default, so that the rows can be
  // compared byte by byte.
  Out.WorkingBitmap()->SetPixelFormat(px24RGB);
  return true;
}

TEST(Acquire, ScansLikeScanimage) {
  VINDRAL_REQUIRE_TOOL("scanimage");
  struct Case {
    std::vector<std::pair<std::string, std::string>> Options;
    std::vector<std::string> Argv;
    // Samples per pixel as reported in the parameters, not those of the bitmap: the default scan
    // reports 1 although its bitmap is px24RGB.
    int Samples;
  };
  const Case Cases[] = {
      {{}, {}, 1},
      {{{"mode", "Color"}}, {"--mode", "Color"}, 3},
      {{{"mode", "Color"}, {"resolution", "100"}, {"test-picture", "Color pattern"}},
       {"--mode", "Color", "--resolution", "100", "--test-picture", "Color pattern"},
       3},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Argv.empty() ? "defaults" : C.Argv.back());
    TRasterIO Expected;
    ASSERT_TRUE(ScanImage(C.Argv, Expected));
    TRasterIO IO;
    IO.AcquireParams().Device = "test";
    IO.AcquireParams().Options = C.Options;
    int Finished = 0, BusyAnswers = 0, Reports = 0;
    IO.OnFinishWork = [&](TObject*) { ++Finished; };
    // Only the first progress report tries the nested acquisition, so BusyAnswers ends at 1.
    // Finished staying at 1 shows that the nested call reports no end of work of its own.
    IO.OnProgress = [&](TObject*, int) {
      // Another acquisition while this one scans answers at once.
      if (++Reports == 1 && IO.Acquire(0)) ++BusyAnswers;
    };
    ASSERT_TRUE(IO.Acquire(0)) << IO.AcquireParams().StatusText;
    EXPECT_EQ(Finished, 1);
    EXPECT_EQ(BusyAnswers, 1);
    TPxBitmap& A = *IO.WorkingBitmap();
    TPxBitmap& E = *Expected.WorkingBitmap();
    // The sizes are asserted first because the row comparison below reads A's width and height
    // from both bitmaps.
    ASSERT_EQ(A.Width(), E.Width());
    ASSERT_EQ(A.Height(), E.Height());
    EXPECT_EQ(A.PixelFormat(), px24RGB);
    EXPECT_EQ(IO.Params().SamplesPerPixel, C.Samples);
    for (int Y = 0; Y < A.Height(); ++Y)
      ASSERT_EQ(std::memcmp(A.Scanline(Y), E.Scanline(Y), static_cast<size_t>(A.Width()) * 3), 0) << Y;
  }
  // With the native format kept, the default scan stays px8g instead of being widened to px24RGB.
  TRasterIO Native;
  Native.SetNativePixelFormat(true);
  Native.AcquireParams().Device = "test";
  ASSERT_TRUE(Native.Acquire(1));
  EXPECT_EQ(Native.WorkingBitmap()->PixelFormat(), px8g);

  // Unlike an API that is not served, a device that cannot be opened is an abort and leaves a
  // status other than 0.
  TRasterIO Missing;
  Missing.AcquireParams().Device = "no-such-device";
  EXPECT_FALSE(Missing.Acquire(0));
  EXPECT_TRUE(Missing.Aborting());
  EXPECT_NE(Missing.AcquireParams().Status, 0);
}

}  // namespace
}  // namespace vindral

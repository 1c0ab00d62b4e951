// Scans from SANE's test device, compared with what scanimage gives for the
// same options.

#include <gtest/gtest.h>
#include <sane/sane.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include "SaneTestDevice.h"
#include "app/acquire/AcquireHooks.h"
#include "app/acquire/AcquireServices.h"
#include "app/acquire/PxTWainParams.h"
#include "app/acquire/SaneCapabilities.h"
#include "app/acquire/TwainDlg.h"
#include "app/acquire/Vindral_Twain.h"
#include "app/view/VUvidaZaDaze.h"
#include "foundation/controls/QHNumEdit.h"
#include "imaging/model/PxBitmap.h"
#include "platform/acquire/SaneScanner.h"
#include "platform/testing/TestSupport.h"

namespace vindral {
namespace {

using testing::TPnm;

// Pixels that differ between our scan and scanimage's (ImageMagick's AE).
long DifferingPixels(TPxBitmap& B, const TPnm& P) {
  if (B.Width() != P.Width || B.Height() != P.Height) return -1;
  long Diff = 0;
  for (int Y = 0; Y < P.Height; ++Y) {
    const uint8_t* S = P.Data.data() + static_cast<size_t>(Y) * P.RowBytes();
    const uint8_t* D = B.Scanline(Y);
    for (int X = 0; X < P.Width; ++X) {
      bool Same = false;
      if (P.Depth == 1) {
        // PBM has 1 for black, the 1-bit bitmap 1 for white.
        const bool Black = (S[X / 8] >> (7 - X % 8)) & 1;
        const bool White = (D[X / 8] >> (7 - X % 8)) & 1;
        Same = B.PixelFormat() == px1g && Black != White;
      } else if (P.Channels == 3) {
        Same = B.PixelFormat() == px24RGB && D[3 * X + 2] == S[3 * X] && D[3 * X + 1] == S[3 * X + 1] &&
               D[3 * X] == S[3 * X + 2];
      } else if (B.PixelFormat() == px24RGB) {
        Same = D[3 * X] == S[X] && D[3 * X + 1] == S[X] && D[3 * X + 2] == S[X];
      } else {
        Same = B.PixelFormat() == px8g && D[X] == S[X];
      }
      Diff += Same ? 0 : 1;
    }
  }
  return Diff;
}

class SaneScan : public ::testing::Test {
 protected:
  void SetUp() override {
    VINDRAL_REQUIRE_TOOL("scanimage");
    testing::UseSaneTestDevice();
  }
  // The first test device selected.
  static void SelectTestDevice(TPxTWainParams& P) {
    for (int I = 0; I < P.SourceCount(); ++I)
      if (P.SourceName(I) == "test:0") {
        ASSERT_TRUE(P.SetSelectedSource(I));
        return;
      }
    FAIL() << "no test:0 among " << P.SourceCount() << " sources";
  }
};

TEST_F(SaneScan, SourcesAndCapabilitiesComeFromTheDevice) {
  TPxTWainParams P;
  ASSERT_EQ(P.SourceCount(), 2);
  EXPECT_EQ(P.SourceName(0), "test:0");
  EXPECT_EQ(P.SourceName(1), "test:1");
  EXPECT_EQ(P.SourceName(2), "");
  EXPECT_FALSE(P.SetSelectedSource(5));
  SelectTestDevice(P);
  // Line art is the gray mode at one bit.
  ASSERT_EQ(P.PixelType.Count(), 3);
  EXPECT_EQ(P.PixelType.Item(0), ptBW);
  EXPECT_EQ(P.PixelType.Item(1), ptGray);
  EXPECT_EQ(P.PixelType.Item(2), ptRGB);
  EXPECT_EQ(P.PixelType.CurrentValue(), ptGray);
  EXPECT_EQ(P.XResolution.Min(), 1);
  EXPECT_EQ(P.XResolution.Max(), 1200);
  EXPECT_EQ(P.XResolution.CurrentValue(), 50);
  EXPECT_NEAR(P.PhysicalWidth, 200 / 25.4, 1e-9);
  EXPECT_NEAR(P.PhysicalHeight, 200 / 25.4, 1e-9);
  EXPECT_STREQ(PixelTypeNames[0], "Schwarz/Weiß");
  EXPECT_STREQ(PixelTypeNames[2], "Farbig");
  P.SetAppIdentity({"1.0", std::string(40, 'M'), "Image processing", "Vindral"});
  EXPECT_EQ(P.AppIdentity().Manufacturer.size(), 32u);
}

TEST_F(SaneScan, ScansEqualScanimageWithTheSameOptions) {
  const struct {
    int Type;
    double Dpi;
    double L, T, R, B;  // mm
    std::vector<std::string> Scanimage;
    int Width, Height;
    long long Bytes = -1;  // the size display, where the row checks it
  } Cases[] = {
      {ptRGB,
       75,
       10,
       20,
       60,
       50,
       {"--mode", "Color", "--depth", "8", "--resolution", "75", "-l", "10", "-t", "20", "-x", "50", "-y", "30"},
       147,
       88},
      {ptRGB,
       150,
       0,
       0,
       100,
       80,
       {"--mode", "Color", "--depth", "8", "--resolution", "150", "-l", "0", "-t", "0", "-x", "100", "-y", "80"},
       590,
       472},
      {ptGray,
       100,
       5,
       5,
       45,
       35,
       {"--mode", "Gray", "--depth", "8", "--resolution", "100", "-l", "5", "-t", "5", "-x", "40", "-y", "30"},
       157,
       118},
      // The device counts whole millimetres: 10 mm at 254 dpi are 100 x 100
      // pixels, 1250 bytes of line art.
      {ptBW,
       254,
       0,
       0,
       10,
       10,
       {"--mode", "Gray", "--depth", "1", "--resolution", "254", "-l", "0", "-t", "0", "-x", "10", "-y", "10"},
       100,
       100,
       1250},
      // 100 mm at 100 dpi: the device cuts to 393 pixels, the display rounds
      // to 394 x 394.
      {ptBW,
       100,
       0,
       0,
       100,
       100,
       {"--mode", "Gray", "--depth", "1", "--resolution", "100", "-l", "0", "-t", "0", "-x", "100", "-y", "100"},
       393,
       393,
       19404},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Type) + " at " + std::to_string(C.Dpi));
    TPxTWainParams P;
    SelectTestDevice(P);
    P.PixelType.SetCurrentValue(C.Type);
    P.XResolution.SetCurrentValue(C.Dpi);
    P.YResolution.SetCurrentValue(C.Dpi);
    P.AcquireFrame = {C.L / 25.4, C.T / 25.4, C.R / 25.4, C.B / 25.4};
    TPxBitmap Ours;
    ASSERT_TRUE(AcquireWithParams(&P, Ours));
    TPnm Theirs;
    ASSERT_TRUE(testing::Scanimage("test:0", C.Scanimage, Theirs));
    EXPECT_EQ(Theirs.Width, C.Width);
    EXPECT_EQ(Theirs.Height, C.Height);
    EXPECT_EQ(DifferingPixels(Ours, Theirs), 0);
    if (C.Type == ptBW) {
      EXPECT_EQ(Ours.PixelFormat(), px1g);
    }
    if (C.Bytes >= 0) {
      EXPECT_EQ(ScanSizeInfo(C.Type, C.Dpi, 100, {C.L, C.T, C.R, C.B}).Bytes, C.Bytes);
    }
  }
}

// Option values are read as scanimage reads them, whatever numeric locale
// the desktop gave the program: "50.6" mm is not cut to 50 on a German one.
TEST_F(SaneScan, OptionNumbersDoNotDependOnTheNumericLocale) {
  if (!testing::UseGermanNumericLocale()) GTEST_SKIP() << "no German numeric locale";
  TSaneRequest R;
  R.Device = "test:0";
  R.Options = {{"mode", "Color"}, {"depth", "8"},   {"resolution", "100"}, {"tl-x", "0"},
               {"tl-y", "0"},     {"br-x", "50.6"}, {"br-y", "30.4"}};
  TSaneImage Ours;
  const TSaneResult Result = SaneAcquire(R, Ours);
  std::setlocale(LC_NUMERIC, "C");
  ASSERT_TRUE(Result.Ok) << Result.Text;
  TPnm Theirs;
  ASSERT_TRUE(testing::Scanimage(
      "test:0",
      {"--mode", "Color", "--depth", "8", "--resolution", "100", "-l", "0", "-t", "0", "-x", "50.6", "-y", "30.4"},
      Theirs));
  EXPECT_EQ(Ours.Width, Theirs.Width);
  EXPECT_EQ(Ours.Height, Theirs.Height);
  EXPECT_TRUE(Ours.Data == Theirs.Data);
}

TEST_F(SaneScan, ScalingScansAtTheScaledResolution) {
  TPxTWainParams P;
  SelectTestDevice(P);
  P.PixelType.SetCurrentValue(ptRGB);
  P.XResolution.SetCurrentValue(100);
  P.XScaling.SetCurrentValue(0.5);
  // 127 mm, a whole number of millimetres as the device counts them.
  P.AcquireFrame = {0, 0, 5, 5};
  TPxBitmap Ours;
  ASSERT_TRUE(AcquireWithParams(&P, Ours));
  const TScanSizeInfo I = ScanSizeInfo(ptRGB, 100, 50, {0, 0, 127, 127});
  EXPECT_EQ(I.WidthPix, 250);
  EXPECT_EQ(Ours.Width(), I.WidthPix);
  EXPECT_EQ(Ours.Height(), I.HeightPix);
}

TEST_F(SaneScan, ScanWindowWithoutSourceCannotPreview) {
  TVindral_Twain W(nullptr, [] { return std::vector<std::string>(); });
  EXPECT_FALSE(W.cmdPreview->isEnabled());
  EXPECT_FALSE(W.cmdZoom->isEnabled());
  EXPECT_FALSE(W.cmdAcquire->isEnabled());
  EXPECT_EQ(W.cmbScanner->count(), 0);
}

TEST_F(SaneScan, PreviewZoomAndScanFollowTheArea) {
  TVindral_Twain W;
  W.resize(700, 640);
  W.show();
  ASSERT_EQ(W.cmbScanner->count(), 2);
  EXPECT_EQ(W.cmbColors->count(), 3);
  EXPECT_EQ(W.cmbColors->currentText(), QStringLiteral("Graustufen"));
  EXPECT_FALSE(W.View->isEnabled());
  ASSERT_TRUE(W.Preview());
  EXPECT_TRUE(W.cmdZoom->isEnabled());
  EXPECT_TRUE(W.cmdAcquire->isEnabled());
  EXPECT_TRUE(W.View->isEnabled());
  const double PW = W.PreviewWidthMM(), PH = W.PreviewHeightMM();
  EXPECT_NEAR(PW, 200, 200.0 / W.PreviewDpi() * 25.4 / 2 + 1e-6);
  // The whole preview is selected and the edits show it.
  TMMRect A = W.AreaEdits();
  EXPECT_DOUBLE_EQ(A.Left, 0);
  EXPECT_NEAR(A.Right, PW, 0.05);
  // The edits cannot leave the preview.
  W.edtRight->SetValue(500);
  W.edtLeft->SetValue(-20);
  A = W.AreaEdits();
  EXPECT_NEAR(A.Right, PW, 0.05);
  EXPECT_DOUBLE_EQ(A.Left, 0);

  // Near the top-left edge the margin is cut off there.
  W.SetAreaEdits({5, 4, 60, 50});
  ASSERT_TRUE(W.Zoom());
  EXPECT_EQ(W.ZoomAreaMM(), (TMMRect{0, 0, 70, 60}));
  EXPECT_GT(W.PreviewDpi(), 0);
  // After the zoom the edits stay inside the zoom area.
  W.edtRight->SetValue(150);
  EXPECT_NEAR(W.AreaEdits().Right, 70, 0.05);

  // The scan goes to a new document through the hook, with the dialog's values.
  W.SetAreaEdits({10, 20, 60, 50});
  W.cmbColors->setCurrentIndex(W.cmbColors->findText(QStringLiteral("Farbig")));
  W.edtDPI->SetValueAndNotify(75);
  EXPECT_EQ(W.txtWidthPix->text(), QStringLiteral("148"));
  EXPECT_EQ(W.txtHeightPix->text(), QStringLiteral("89"));
  EXPECT_EQ(W.txtSize->text(), QStringLiteral("39.516"));
  TPxBitmap Scanned;
  int Scans = 0;
  AcquireHooks().ScanIntoNewDocument = [&] {
    ++Scans;
    EXPECT_TRUE(AcquireImageFromSource(Scanned));
  };
  W.cmdAcquire->click();
  EXPECT_EQ(Scans, 1);
  TPnm Theirs;
  ASSERT_TRUE(testing::Scanimage(
      "test:0", {"--mode", "Color", "--resolution", "75", "-l", "10", "-t", "20", "-x", "50", "-y", "30"}, Theirs));
  EXPECT_EQ(DifferingPixels(Scanned, Theirs), 0);
}

TEST_F(SaneScan, SourceDialogShowsTheLastChoiceAndWaitsForAClick) {
  TPxTWainParams P;
  ASSERT_TRUE(P.SetSelectedSource(0));
  // Each round: what the list shows selected, whether OK is enabled before
  // the click, and the entry clicked (-1: Cancel).
  const struct {
    int Shown;
    int Click;
    int Selected;
  } Rounds[] = {{0, 1, 1}, {1, -1, 1}, {1, 0, 0}};
  for (const auto& R : Rounds) {
    bool SawOKDisabled = false;
    int Shown = -2;
    QTimer::singleShot(0, [&] {
      for (QWidget* W : QApplication::topLevelWidgets())
        if (auto* D = qobject_cast<TVindral_TwainDlg*>(W)) {
          Shown = D->lstSource->currentRow();
          SawOKDisabled = !D->cmdOK->isEnabled();
          if (R.Click < 0) {
            D->cmdCancel->click();
            return;
          }
          D->lstSource->setCurrentRow(R.Click);
          emit D->lstSource->itemClicked(D->lstSource->item(R.Click));
          D->cmdOK->click();
        }
    });
    EXPECT_EQ(RunTwainSourceDialog(nullptr, P), R.Click >= 0);
    EXPECT_EQ(Shown, R.Shown);
    EXPECT_TRUE(SawOKDisabled);
    EXPECT_EQ(P.SelectedSource(), R.Selected);
  }
}

TEST_F(SaneScan, ChoosingAnotherScannerStartsOver) {
  TVindral_Twain W;
  W.show();
  ASSERT_TRUE(W.Preview());
  W.cmbScanner->setCurrentIndex(1);
  EXPECT_EQ(W.Twain().SelectedSource(), 1);
  EXPECT_FALSE(W.cmdAcquire->isEnabled());
  EXPECT_FALSE(W.View->isEnabled());
  EXPECT_EQ(W.PreviewDpi(), 0);
  EXPECT_EQ(W.AreaEdits(), (TMMRect{0, 0, 0, 0}));
}

// The test device's reader thread, cancelled while it starts, can deadlock
// in the device's cancel or in unloading it (about one scan in fifty with
// a read error here): the scan fails instead of freezing the program, and
// SANE is left alone from then on.
TEST_F(SaneScan, AReadErrorEndsTheScanWithoutFreezing) {
#if defined(__SANITIZE_ADDRESS__)
  // A scan takes several times as long under AddressSanitizer: fewer scans,
  // which still meet the deadlock in most runs, and more time for them.
  constexpr int kScans = 100;
  constexpr auto kWait = std::chrono::seconds(240);
  std::printf("AddressSanitizer: %d scans instead of 300\n", kScans);
#else
  constexpr int kScans = 300;
  constexpr auto kWait = std::chrono::seconds(90);
#endif
  auto Finished = std::make_shared<std::promise<std::vector<std::string>>>();
  std::future<std::vector<std::string>> Texts = Finished->get_future();
  std::thread([Finished] {
    std::vector<std::string> T;
    for (int I = 0; I < kScans && !SaneBlocked(); ++I) {
      TSaneRequest R;
      R.Device = "test:0";
      R.Options = {{"mode", "Color"}, {"resolution", "300"}, {"read-return-value", "SANE_STATUS_IO_ERROR"}};
      TSaneImage Image;
      const TSaneResult Result = SaneAcquire(R, Image);
      T.push_back(Result.Ok ? "ok" : Result.Text);
    }
    Finished->set_value(std::move(T));
  }).detach();
  // Every path ends in _Exit below: a failed check must not return into a
  // process exit that waits for the device's thread.
  const bool Returned = Texts.wait_for(kWait) == std::future_status::ready;
  EXPECT_TRUE(Returned) << "a failed scan did not return";
  if (Returned)
    for (const std::string& T : Texts.get()) EXPECT_EQ(T, "read: Error during device I/O");
  if (Returned && SaneBlocked()) {
    TSaneImage Image;
    const TSaneResult After = SaneAcquire({"test:0", {}, {}}, Image);
    EXPECT_FALSE(After.Ok);
    EXPECT_EQ(After.Status, SANE_STATUS_DEVICE_BUSY);
    EXPECT_TRUE(SaneDevices().empty());
    EXPECT_FALSE(ReadSaneCapabilities("test:0").Ok);
    TVindral_Twain W;
    EXPECT_FALSE(W.cmdPreview->isEnabled());
  } else if (Returned) {
    std::printf("the device ended every failed scan\n");
  }
  // After a run of failed scans the device may leave a reader thread behind
  // that holds a lock the process's exit needs (the program loader's, for
  // unloading the backend), also when every scan ended: the process would
  // never end, so it ends here with the test's verdict as its exit code.
  std::fflush(nullptr);
  std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

// A listed source that cannot be opened. (A read error of the test device
// itself is no fixture: its reader thread is cancelled while it may hold
// the loader's lock, and sane_exit then waits for it forever.)
TEST_F(SaneScan, FailingPreviewResetsTheWindow) {
  TVindral_Twain W(nullptr, [] { return std::vector<std::string>{"test:9"}; });
  W.show();
  EXPECT_FALSE(W.Preview());
  EXPECT_FALSE(W.View->isEnabled());
  EXPECT_FALSE(W.cmdZoom->isEnabled());
  EXPECT_FALSE(W.cmdAcquire->isEnabled());
  EXPECT_EQ(W.PreviewDpi(), 0);
  TPxTWainParams P([] { return std::vector<std::string>{"test:9"}; });
  TPxBitmap B;
  EXPECT_FALSE(AcquireWithParams(&P, B));
}

}  // namespace
}  // namespace vindral

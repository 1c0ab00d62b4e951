// The processing previews dialog driven as a user would: each page shows
// its effect on a copy, OK applies it once with one undo entry, Cancel
// leaves the image; the user filter's files go out and come back.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cstring>
#include <functional>

#include "ShellTestSupport.h"
#include "app/document/Document.h"
#include "app/shell/Child.h"
#include "app/shell/PreviewsDlg.h"
#include "foundation/controls/QHNumEdit.h"
#include "imaging/processing/RasterProc.h"
#include "platform/testing/TestSupport.h"

namespace vindral {
namespace {

// Drives the processing previews dialog and compares pictures byte for byte. In the modal tests a
// callback is registered with OnNextDialog first, because ShowPreviewsDialog returns after the
// dialog has closed; the callback edits fields and clicks a button, and the test body then checks
// the bitmap, the undo list or the kept parameters. The light and filter tests call Setup, fill
// Source and show the dialog themselves. The source picture mixes two gradients with a checker of
// 6-pixel squares, so that edits of colour and of geometry both leave a trace.
void Pattern(TPxBitmap& B) {
  B.Allocate(48, 36, px24RGB);
  for (int Y = 0; Y < 36; ++Y)
    for (int X = 0; X < 48; ++X) {
      uint8_t* P = B.Scanline(Y) + 3 * X;
      P[0] = static_cast<uint8_t>(40 + X * 3);
      P[1] = static_cast<uint8_t>(30 + Y * 5);
      P[2] = (X / 6 + Y / 6) % 2 ? 220 : 60;
    }
}

// Three bytes per pixel are read from every row, so both bitmaps must be 24-bit. A different size
// returns early, before rows of the smaller bitmap could be read past their end.
bool Same(TPxBitmap& A, TPxBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
  for (int Y = 0; Y < A.Height(); ++Y)
    if (std::memcmp(A.Scanline(Y), B.Scanline(Y), size_t(3) * A.Width()) != 0) return false;
  return true;
}

struct PageCase {
  const char* Name;
  TPreviewsPage Page;
  std::function<void(TPreviewsDlg&)> Edit;
};

// Builds an edit that runs later, inside the dialog callback. The pointer Field is copied, not its
// text, so it has to be a string literal or live as long as the edit. The ASSERT leaves just the
// lambda; the caller goes on.
std::function<void(TPreviewsDlg&)> SetField(TPreviewsPage Page, const char* Field, double Value) {
  return [=](TPreviewsDlg& D) {
    TQHNumEdit* E = D.Field(Page, Field);
    ASSERT_NE(E, nullptr) << Field;
    E->SetValueAndNotify(Value);
  };
}

class PreviewsDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    RasterProcStartup();
    InstallPreviewsDialog();
  }
  void TearDown() override { SetPreviewsDialogFactory({}); }
};

TEST_F(PreviewsDialog, EveryPagePreviewsOnACopyAndAppliesOnce) {
  const PageCase Cases[] = {
      {"contrast", ppContrast, SetField(ppContrast, "&Contrast:", 50)},
      {"HSV", ppHSV, SetField(ppHSV, "Hue:", 90)},
      {"HSL", ppHSL, SetField(ppHSL, "Hue:", 90)},
      {"RGB", ppRGB, SetField(ppRGB, "Red:", 100)},
      {"user filter", ppUserFilter, [](TPreviewsDlg& D) { D.KernelEdits[4]->SetValueAndNotify(2); }},
      {"bump map", ppBumpMap, SetField(ppBumpMap, "Source image quantity (%):", 30)},
      {"lens", ppLens, SetField(ppLens, "Refraction:", 15)},
      {"wave", ppWave, SetField(ppWave, "Amplitude:", 4)},
      {"morph", ppMorph, SetField(ppMorph, "Window size:", 3)},
      {"gamma", ppGamma, SetField(ppGamma, "Gamma:", 20)},
  };
  for (const PageCase& C : Cases) {
    for (bool Ok : {true, false}) {
      SCOPED_TRACE(::testing::Message() << C.Name << (Ok ? " OK" : " Cancel"));
      TPxBitmap Image, Original, Expected;
      Pattern(Image);
      Original.Assign(Image);
      TRasterProc Proc;
      Proc.SetAutoUndo(true);
      Proc.SetAttachedBitmap(&Image);
      bool Seen = false;
      // The lambda returns bool, so the ASSERT macros, which return nothing, cannot be used here.
      // A different dialog is answered with false and leaves Seen unset.
      testing::OnNextDialog([&](QDialog* Q) {
        auto* D = qobject_cast<TPreviewsDlg*>(Q);
        if (!D) return false;
        Seen = true;
        EXPECT_EQ(D->Pages->count(), 1);
        C.Edit(*D);
        Expected.Assign(Original);
        // The expected picture is computed on a separate copy from the dialog's current values. It
        // serves twice: for the preview now and for the image after OK.
        ApplyPreviewsPage(C.Page, D->Values(), Expected);
        // Without this check, an edit that has no effect would let a dialog that does nothing
        // pass.
        EXPECT_FALSE(Same(Expected, Original)) << "the edit changes nothing";
        EXPECT_TRUE(Same(D->PreviewBitmap(), Expected));
        EXPECT_TRUE(Same(D->Source(), Original));
        EXPECT_TRUE(Same(Image, Original)) << "the image changed before OK";
        QTest::mouseClick(Ok ? D->cmdOK : D->cmdCancel, Qt::LeftButton);
        return true;
      });
      const bool R = Proc.ShowPreviewsDialog(C.Page, true, 0, 0, -1, -1);
      EXPECT_TRUE(Seen);
      EXPECT_EQ(R, Ok);
      if (Ok) {
        EXPECT_TRUE(Same(Image, Expected));
        EXPECT_EQ(Proc.GetUndoCount(), 1);
        std::string Caption;
        Proc.GetUndoCaption(0, Caption);
        EXPECT_EQ(Caption, PreviewsStepCaption(C.Page, Proc.IPDialogParams()));
        Proc.Undo();
        EXPECT_TRUE(Same(Image, Original));
      } else {
        EXPECT_TRUE(Same(Image, Original));
        EXPECT_EQ(Proc.GetUndoCount(), 0);
      }
      Proc.SetAttachedBitmap(nullptr);
    }
  }
}

// A document's processing component asks for German texts and a locked
// preview, and shows no reset button: the dialog opens that way.
TEST_F(PreviewsDialog, ADocumentsDialogIsGermanWithThePreviewLocked) {
  auto M = testing::MakeMain();
  TVindral_Child* C = M->CreateChild();
  C->show();
  C->NewDocument(30, 20, 72, 0xFFFFFF);
  bool Seen = false;
  testing::OnNextDialog([&](QDialog* Q) {
    auto* D = qobject_cast<TPreviewsDlg*>(Q);
    if (!D) return false;
    Seen = true;
    EXPECT_TRUE(D->chkLockPreview->isChecked());
    EXPECT_EQ(D->chkLockPreview->text().toStdString(), "Vorschau sperren");
    EXPECT_EQ(D->cmdCancel->text().toStdString(), "Abbrechen");
    EXPECT_EQ(D->cmdPreview->text().toStdString(), "Vorschau");
    EXPECT_TRUE(D->cmdPreview->isEnabled());
    EXPECT_FALSE(D->cmdReset->isVisibleTo(D));
    EXPECT_EQ(D->Pages->tabText(0).toStdString(), "Kontrast");
    auto* Form = qobject_cast<QFormLayout*>(D->Pages->widget(0)->layout());
    EXPECT_NE(Form, nullptr);
    if (Form) {
      // Field finds its row by the English caption even though the label shows the German one, so
      // the captions act as keys that do not change with the language.
      auto* Label = qobject_cast<QLabel*>(Form->labelForField(D->Field(ppContrast, "&Brightness:")));
      EXPECT_NE(Label, nullptr);
      if (Label) EXPECT_EQ(Label->text().toStdString(), "&Helligkeit:");
    }
    return false;
  });
  C->Document().Proc().ShowPreviewsDialog(ppContrast, true, 0, 0, -1, -1);
  EXPECT_TRUE(Seen);
}

TEST_F(PreviewsDialog, KeepsTheValuesOfAShownPageForTheNextRun) {
  TPxBitmap Image;
  Pattern(Image);
  TRasterProc Proc;
  Proc.SetAttachedBitmap(&Image);
  testing::OnNextDialog([&](QDialog* Q) {
    auto* D = qobject_cast<TPreviewsDlg*>(Q);
    D->Field(ppRGB, "Green:")->SetValueAndNotify(-40);
    QTest::mouseClick(D->cmdOK, Qt::LeftButton);
    return true;
  });
  ASSERT_TRUE(Proc.ShowPreviewsDialog(ppRGB, false, 0, 0, -1, -1));
  EXPECT_EQ(Proc.IPDialogParams().RgbGreen, -40);
  // Starts at 0, so a second dialog that opens with defaults, or not at all, is told apart from
  // one that shows -40.
  int Shown = 0;
  testing::OnNextDialog([&](QDialog* Q) {
    auto* D = qobject_cast<TPreviewsDlg*>(Q);
    Shown = D->Field(ppRGB, "Green:")->AsInteger();
    // Reset with hard reset takes the kept values back to their defaults.
    QTest::mouseClick(D->cmdReset, Qt::LeftButton);
    EXPECT_EQ(D->Field(ppRGB, "Green:")->AsInteger(), 0);
    QTest::mouseClick(D->cmdCancel, Qt::LeftButton);
    return true;
  });
  EXPECT_FALSE(Proc.ShowPreviewsDialog(ppRGB, false, 0, 0, -1, -1));
  EXPECT_EQ(Shown, -40);
  // Cancel does not bring -40 back: the reset has already written the default into the kept
  // parameters.
  EXPECT_EQ(Proc.IPDialogParams().RgbGreen, 0);
  Proc.SetAttachedBitmap(nullptr);
}

TEST_F(PreviewsDialog, LargePicturesPreviewScaledAndApplyWhole) {
  TPxBitmap Image(2400, 60, px24RGB);
  // 7200 is 2400 pixels times 3 bytes. X / 3 gives the three bytes of a pixel the same value, a
  // grey ramp that wraps at 256: pixel 300 in row 0 becomes 300 - 256 = 44.
  for (int Y = 0; Y < 60; ++Y)
    for (int X = 0; X < 7200; ++X) Image.Scanline(Y)[X] = static_cast<uint8_t>(X / 3 + Y);
  TPxBitmap Expected;
  Expected.Assign(Image);
  TRasterProc Proc;
  Proc.SetAttachedBitmap(&Image);
  int PreviewWidth = 0;
  testing::OnNextDialog([&](QDialog* Q) {
    auto* D = qobject_cast<TPreviewsDlg*>(Q);
    D->Field(ppWave, "Amplitude:")->SetValueAndNotify(6);
    PreviewWidth = D->PreviewBitmap().Width();
    // Runs on the full-size copy, so a result scaled up from the 1200-pixel preview would not
    // match.
    ApplyPreviewsPage(ppWave, D->Values(), Expected);
    QTest::mouseClick(D->cmdOK, Qt::LeftButton);
    return true;
  });
  ASSERT_TRUE(Proc.ShowPreviewsDialog(ppWave, true, 0, 0, -1, -1));
  EXPECT_EQ(PreviewWidth, 1200);
  EXPECT_EQ(Image.Width(), 2400);
  EXPECT_TRUE(Same(Image, Expected));
  Proc.SetAttachedBitmap(nullptr);
}

TEST_F(PreviewsDialog, TypedLightPlacePutsTheLightByHand) {
  TIPDialogParams Params;
  TPreviewsDlg D;
  D.Setup({.Pages = ppBumpMap, .Params = &Params});
  // Source is filled before the dialog is shown, because the first light place is worked out from
  // the picture's size.
  Pattern(D.Source());
  D.show();
  QTest::qWait(10);
  // Placed from the picture's size at first: centred, half the smaller side.
  EXPECT_TRUE(D.chkAutoPlaceBump->isChecked());
  // The picture is 48 by 36: half the smaller side is 36 / 2 = 18, and centring gives (48 - 18) /
  // 2 = 15 for the left edge.
  EXPECT_EQ(D.Field(ppBumpMap, "Width:")->AsInteger(), 18);
  EXPECT_EQ(D.Field(ppBumpMap, "Left:")->AsInteger(), 15);
  EXPECT_TRUE(D.Values().BumpAutoPlace);
  // A typed place switches automatic placing off, while the width keeps the 18 it was given
  // before.
  D.Field(ppBumpMap, "Left:")->SetValueAndNotify(2);
  EXPECT_FALSE(D.chkAutoPlaceBump->isChecked());
  EXPECT_FALSE(D.Values().BumpAutoPlace);
  EXPECT_EQ(D.Values().BumpLeft, 2);
  EXPECT_EQ(D.Values().BumpWidth, 18);
}

TEST_F(PreviewsDialog, FilterFileSavedIsLoadedBack) {
  const std::string File = (testing::TestFolder() / "sharpen.flt").string();
  TIPDialogParams Params;
  {
    TPreviewsDlg D;
    D.Setup({.Pages = ppUserFilter, .Params = &Params});
    Pattern(D.Source());
    D.show();
    QTest::qWait(10);
    // The -2 at index 7 and the 3 at index 9 break the symmetry, so swapped or shifted entries
    // show up after loading.
    const int Weights[10] = {0, -1, 0, -1, 5, -1, 0, -2, 0, 3};
    for (int K = 0; K < 10; ++K) D.KernelEdits[K]->SetValueAndNotify(Weights[K]);
    D.SaveFilterFile(File);
  }
  // Checked byte by byte with Python: the mark 1, 3, 3 and ten little-endian integers.
  const auto R = testing::RunProcess({"/usr/bin/python3", "-c",
                                      "import struct,sys; d=open(sys.argv[1],'rb').read(); "
                                      "print(len(d), d[:3].hex(), struct.unpack('<10i', d[3:]))",
                                      File});
  ASSERT_EQ(R.ExitCode, 0) << R.Errors;
  EXPECT_EQ(R.Output, "43 010303 (0, -1, 0, -1, 5, -1, 0, -2, 0, 3)\n");
  TPreviewsDlg D;
  D.Setup({.Pages = ppUserFilter, .Params = &Params});
  Pattern(D.Source());
  D.show();
  QTest::qWait(10);
  D.LoadFilterFile(File);
  EXPECT_EQ(D.KernelEdits[7]->AsInteger(), -2);
  EXPECT_EQ(D.KernelEdits[9]->AsInteger(), 3);
  // Index 4 is 1 * 3 + 1, so the fifth weight comes back in row 1, column 1.
  EXPECT_EQ(D.Values().UserFilter.Values[1][1], 5);
  // A file without the mark keeps the kernel and says so.
  testing::WriteFileBytes(testing::TestFolder() / "bad.flt", std::string("\x01\x03\x04", 3) + std::string(40, '\0'));
  {
    // The bad file has the right length, 3 + 40 = 43 bytes, and differs in the third mark byte, 4
    // instead of 3, so the mark alone has to cause the refusal. The queued Ok answers the message
    // box.
    testing::TBoxAnswers Boxes({QMessageBox::Ok});
    D.LoadFilterFile((testing::TestFolder() / "bad.flt").string());
    ASSERT_EQ(Boxes.Texts().size(), 1);
    EXPECT_TRUE(Boxes.Texts()[0].contains("ist keine Filterdatei"));
  }
  EXPECT_EQ(D.KernelEdits[4]->AsInteger(), 5);
  // A preset is copied into the user filter.
  D.cmbPresets->setCurrentIndex(1);
  // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user, so the
  // test emits it.
  emit D.cmbPresets->activated(1);
  EXPECT_EQ(D.Values().UserFilter.Divisor, 9);
  EXPECT_EQ(D.KernelEdits[0]->AsInteger(), 1);
}

}  // namespace
}  // namespace vindral

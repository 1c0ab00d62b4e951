// The editing dialogs as the user drives them: linked fields react to typing
// only, the rotate preview starts from the opening picture, the alignment
// turns and takes back, the magnifier enlarges, the settings survive.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <cstring>

#include "app/shell/AlignDlg.h"
#include "app/shell/ConvBWDlg.h"
#include "app/shell/HistogramDlg.h"
#include "app/shell/Magnifier.h"
#include "app/shell/RasterVect.h"
#include "app/shell/ResampleDlg.h"
#include "app/shell/ResizeDlg.h"
#include "app/shell/RotateDlg.h"
#include "app/shell/ScreenGrab.h"
#include "app/view/VUvidaZaDaze.h"
#include "foundation/controls/GammaPanel.h"
#include "foundation/controls/QHNumEdit.h"
#include "imaging/model/PxHelpers.h"
#include "imaging/processing/RasterProc.h"
#include "platform/testing/TestSupport.h"

namespace vindral {
namespace {

// Drives the shell's dialogs through their widgets and checks the outcome against values worked
// out by hand or against the same picture processed directly. Keys and clicks go in as user input,
// while setText, SetValue and setCurrentIndex stand for changes made by the program, and some
// tests depend on that difference. Pattern supplies a picture in which a small shift shows, and
// SamePixels compares pictures before and after. The rotate, adjust and magnifier tests end by
// closing the window and then read the stored settings back. The magnifier works on a made-up
// screen; the screen grab needs a real display and skips without one.
void TypeInto(TQHNumEdit* E, const QString& Text) {
  E->setFocus();
  // With everything selected the first key replaces the old number; otherwise "320" would be added
  // to the 640 already there.
  E->selectAll();
  QTest::keyClicks(E, Text);
}

// A picture with something to see in every quarter.
void Pattern(TPxBitmap& B, int W, int H) {
  B.Allocate(W, H, px24RGB);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      uint8_t* P = B.Scanline(Y) + 3 * X;
      // Integer division keeps the ramp below 255: with W = 200 the last column gives 199 * 255 /
      // 200 = 253, so the cast loses nothing.
      P[0] = static_cast<uint8_t>(X * 255 / W);
      P[1] = static_cast<uint8_t>(Y * 255 / H);
      // A checkerboard of 8 pixel squares: X = 8, Y = 0 gives 1, odd, so 255; X = 8, Y = 8 gives
      // 2, so 0. Its hard edges change many bytes even when the picture moves by one pixel.
      P[2] = (X / 8 + Y / 8) % 2 ? 255 : 0;
    }
}

// Compares row by row so that padding behind the last pixel of a row does not count. Both pictures
// must hold three bytes a pixel, as those made by Pattern do; the format check by itself just asks
// that the two are alike.
bool SamePixels(TPxBitmap& A, TPxBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height() || A.PixelFormat() != B.PixelFormat()) return false;
  for (int Y = 0; Y < A.Height(); ++Y)
    if (std::memcmp(A.Scanline(Y), B.Scanline(Y), size_t(3) * A.Width()) != 0) return false;
  return true;
}

TEST(ResampleDialog, TypedWidthMovesTheLinkedFieldsOnly) {
  TVindral_ResampleDlg D;
  D.SetImage(640, 480, 100);
  D.show();
  EXPECT_EQ(D.cmbFilter->currentText(), "Mitchell");
  EXPECT_FALSE(D.edtAbsoluteWidth->isEnabled());
  // The size fields stay locked until this box is on, so the click must come before any typing.
  D.chkCalc->click();
  EXPECT_TRUE(D.edtAbsoluteWidth->isEnabled());
  EXPECT_TRUE(D.chkAspect->isEnabled());
  TypeInto(D.edtAbsoluteWidth, "320");
  // The opening size is 4:3, so 320 of 640 gives 320 * 480 / 640 = 240 and both percentages become
  // 50.
  EXPECT_EQ(D.edtAbsoluteHeight->AsInteger(), 240);
  EXPECT_EQ(D.edtPercentWidth->AsInteger(), 50);
  EXPECT_EQ(D.edtPercentHeight->AsInteger(), 50);
  // A value the program sets does not echo into the others.
  D.edtPercentWidth->SetValue(10);
  // An echo of the 10 percent would have put 64 here.
  EXPECT_EQ(D.edtAbsoluteWidth->AsInteger(), 320);
  D.chkAspect->click();  // off
  TypeInto(D.edtAbsoluteWidth, "100");
  // With the aspect box off the height keeps the 240 from the earlier step, although the width is
  // now 100.
  EXPECT_EQ(D.edtAbsoluteHeight->AsInteger(), 240);
  D.chkCalc->click();  // off again: the aspect box comes back checked
  EXPECT_TRUE(D.chkAspect->isChecked());
  // The height is worked out anew from the width that was typed: 100 * 480 / 640 = 75.
  EXPECT_EQ(D.edtAbsoluteHeight->AsInteger(), 75);
}

TEST(ResizeDialog, MarginsUnlockAndFollow) {
  TVindral_ResizeDlg D;
  D.SetImage(640, 480);
  D.show();
  EXPECT_EQ(D.lblWidth->text(), "640");
  EXPECT_FALSE(D.edtLeft->isEnabled());
  D.chkHorizontal->click();
  EXPECT_TRUE(D.edtLeft->isEnabled());
  TypeInto(D.edtLeft, "10");
  TypeInto(D.edtWidth, "700");
  // The right margin takes what the new width leaves: 700 - 640 - 10 = 50.
  EXPECT_EQ(D.edtRight->AsInteger(), 50);
  int X, Y;
  // The offset is where the old picture lands in the new one. The left margin gives X = 10; the
  // vertical side was not unlocked, so Y stays 0.
  ResizeOffset(D.Fields(), X, Y);
  EXPECT_EQ(X, 10);
  EXPECT_EQ(Y, 0);
}

TEST(ConvBWDialog, ThresholdGroupFollowsTheChoice) {
  TVindral_ConvBWDlg D;
  EXPECT_TRUE(D.grpThreshold->isEnabled());
  D.radOrdered->click();
  EXPECT_FALSE(D.grpThreshold->isEnabled());
  EXPECT_EQ(D.Dithering(), 1);
  D.radThreshold->click();
  // A toggle: while it is on, the number field is locked and Threshold() answers -1 in place of a
  // number. The second click below gives the field back.
  D.cmdThreshold->click();
  EXPECT_FALSE(D.edtThreshold->isEnabled());
  EXPECT_EQ(D.Threshold(), -1);
  D.cmdThreshold->click();
  D.edtThreshold->setText("90");
  EXPECT_EQ(D.Threshold(), 90);
}

TEST(HistogramDialog, CountsTheAttachedImage) {
  TVindral_HistogramDlg D;
  // Eight pixels in all; a row is 4 * 3 = 12 bytes, which is the length cleared below.
  TPxBitmap B(4, 2, px24RGB);
  for (int Y = 0; Y < 2; ++Y) std::memset(B.Scanline(Y), 0, 12);
  // Red is the third byte of a pixel. One pixel moves to bin 200, so seven of the eight remain in
  // red bin 0.
  B.Scanline(0)[2] = 200;  // one red pixel
  D.RasterProc->SetAttachedBitmap(&B);
  D.HistogramBox->Update();
  EXPECT_EQ(D.HistogramBox->Histogram()[200].R, 1);
  EXPECT_EQ(D.HistogramBox->Histogram()[0].R, 7);
  D.cmbChannel->setCurrentIndex(2);
  EXPECT_EQ(D.HistogramBox->HistogramKind(), hkGreen);
  D.cmbStyle->setCurrentIndex(1);
  EXPECT_EQ(D.HistogramBox->HistogramStyle(), hsLines);
  // B is declared after D and so is destroyed first; detaching it keeps the dialog from holding a
  // pointer to a bitmap that is gone.
  D.RasterProc->SetAttachedBitmap(nullptr);
}

TEST(RotateDialog, PreviewTurnsTheOpeningPictureAndCancelKeepsTheChoices) {
  TPxBitmap Doc;
  Pattern(Doc, 680, 510);
  {
    TVindral_RotateDlg D;
    D.SetImage(Doc);
    // The preview is the 680 x 510 document at half size, and the later coordinates refer to this
    // smaller picture.
    EXPECT_EQ(D.RasterView->IEBitmap()->Width(), 340);
    EXPECT_EQ(D.RasterView->IEBitmap()->Height(), 255);
    TPxBitmap Opening;
    // A copy taken before any angle is typed, the starting point for the expected result.
    Opening.Assign(*D.RasterView->IEBitmap());
    D.show();
    QTest::qWait(10);
    // Filled before it was shown, the preview still fills the view.
    EXPECT_NEAR(D.RasterView->Zoom(), 100.0 * D.RasterView->viewport()->width() / 340, 1.0);
    TypeInto(D.edtAngle, "45");
    // The field passes through 4, 45, 9 and 90. If each turn built on the one before, the angles
    // would add up and the repeated resampling would blur the picture; the result must equal a
    // single turn of Opening by 90.
    TypeInto(D.edtAngle, "90");
    TPxBitmap Expected;
    Expected.Assign(Opening);
    TRasterProc P;
    P.SetAttachedBitmap(&Expected);
    P.Rotate(90, false, 0, 0);
    P.SetAttachedBitmap(nullptr);
    EXPECT_TRUE(SamePixels(*D.RasterView->IEBitmap(), Expected));
    // The pipette takes the colour of the pixel clicked.
    D.cmdColor->click();
    // While the pipette is on, the view's own mouse handling is off, so the click below picks a
    // colour and does not move or zoom the picture.
    EXPECT_EQ(D.RasterView->MouseInteract(), 0);
    const QPoint At(D.RasterView->XBmp2Scr(20), D.RasterView->YBmp2Scr(30));
    // Read before the click, from the turned preview that is on the screen, and not from Opening.
    const TColor Under = TRGBToColor(D.RasterView->IEBitmap()->GetPixelAsRGB(20, 30));
    QTest::mouseMove(D.RasterView->viewport(), At);
    QTest::mouseClick(D.RasterView->viewport(), Qt::LeftButton, Qt::NoModifier, At);
    EXPECT_EQ(D.GammaPanel->FirstColor(), Under);
    D.cmdColor->click();
    // Leaving the pipette also drops the colour shown under the pointer; -1 stands for none.
    EXPECT_EQ(D.GammaPanel->PreviewColor(), -1);
    D.chkAntialias->click();
    D.GammaPanel->SetFirstColor(0x00FF00);
    D.reject();
  }
  // The dialog has been destroyed at the end of the block, so these values come from the stored
  // settings, which reject() must have kept.
  TRotateSettings S;
  ReadRotateSettings(S);
  EXPECT_TRUE(S.Antialias);
  EXPECT_EQ(S.BackgroundColor, 0x00FF00);
}

TEST(AdjustDialog, TwoAlignsAndTwoUndosGiveThePictureBack) {
  TPxBitmap Doc;
  Pattern(Doc, 200, 120);
  TVindral_AdjustDlg D;
  D.SetImage(Doc);
  D.show();
  QTest::qWait(10);
  ASSERT_EQ(D.RasterVect->ObjectsCount(), 1);
  const TPxVObject* L = D.RasterVect->Objects().GetObj(-2);
  ASSERT_NE(L, nullptr);
  // The line is laid level at half the height, 120 / 2 = 60.
  EXPECT_EQ(L->X1, 80);
  EXPECT_EQ(L->Y1, 60);
  EXPECT_EQ(L->Y2, 60);
  EXPECT_FALSE(D.cmdUndo->isEnabled());
  // The line as laid is level: aligning changes nothing.
  D.cmdAdjustH->click();
  EXPECT_TRUE(SamePixels(*D.RasterVect->IEBitmap(), Doc));
  // Another activation keeps the one line.
  D.hide();
  D.show();
  QTest::qWait(10);
  EXPECT_EQ(D.RasterVect->ObjectsCount(), 1);
  // Called directly because click() does nothing on a disabled button. It leaves nothing to undo,
  // so the steps counted below come from the two aligns that follow.
  D.UndoClick();
  EXPECT_FALSE(D.cmdUndo->isEnabled());
  // Falls by 10 pixels over 100, so this time aligning really turns the picture.
  D.RasterVect->Objects().SetObjRect(D.LineObject(), 10, 10, 110, 20);
  D.cmdAdjustH->click();
  D.cmdAdjustV->click();
  EXPECT_FALSE(SamePixels(*D.RasterVect->IEBitmap(), Doc));
  EXPECT_TRUE(D.cmdUndo->isEnabled());
  D.cmdUndo->click();
  // Two aligns make two steps: after the first undo one is left and the button stays on.
  EXPECT_TRUE(D.cmdUndo->isEnabled());
  D.cmdUndo->click();
  EXPECT_FALSE(D.cmdUndo->isEnabled());
  // Byte equality means that undo restores the earlier picture; turning it back by the opposite
  // angle would resample it.
  EXPECT_TRUE(SamePixels(*D.RasterVect->IEBitmap(), Doc));
  D.cmbColor->setCurrentIndex(12);  // blue
  D.chkAntialias->setChecked(true);
  D.cmdAutomatic->click();
  EXPECT_EQ(D.result(), TVindral_AdjustDlg::mrAutomatic);
  TAdjustSettings S;
  ReadAdjustSettings(S);
  // A TColor holds blue in its high byte, so blue reads 0xFF0000.
  EXPECT_EQ(S.LineColor, 0xFF0000);
  EXPECT_TRUE(S.Antialias);
}

TEST(AdjustDialog, TiltedLineEndsLevel) {
  // A picture with a dark line rising 10 pixels over 100.
  TPxBitmap Doc(160, 120, px24RGB);
  for (int Y = 0; Y < 120; ++Y) std::memset(Doc.Scanline(Y), 255, 480);
  // X / 10 is a whole number, so the line climbs in steps of ten pixels from row 70 at column 30
  // to row 60 at column 130. The dialog's line is laid on the same two ends below.
  for (int X = 0; X <= 100; ++X) std::memset(Doc.Scanline(70 - X / 10) + 3 * (30 + X), 0, 3);
  TVindral_AdjustDlg D;
  D.SetImage(Doc);
  D.show();
  QTest::qWait(10);
  D.RasterVect->Objects().SetObjRect(D.LineObject(), 30, 70, 130, 60);
  // No smoothing and a white background: the turned line keeps its dark pixels, and the corners
  // uncovered by the turn do not count as dark.
  D.chkAntialias->setChecked(false);
  D.GammaPanel->SetFirstColor(0xFFFFFF);
  D.cmdAdjustH->click();
  // The dark pixels now lie in a band of at most two rows.
  TPxBitmap& B = *D.RasterVect->IEBitmap();
  int Top = B.Height(), Bottom = -1;
  for (int Y = 0; Y < B.Height(); ++Y)
    for (int X = 0; X < B.Width(); ++X) {
      const uint8_t* P = B.Scanline(Y) + 3 * X;
      // Pixels within about ten of the border are left out, so that the edges of the turned
      // picture cannot widen the band.
      if (P[0] < 64 && P[1] < 64 && P[2] < 64 && (X > 10 && X < B.Width() - 10 && Y > 10 && Y < B.Height() - 10))
        Top = std::min(Top, Y), Bottom = std::max(Bottom, Y);
    }
  // Without any dark pixel Top stays at the height and Bottom at -1, so a line that vanished fails
  // here and does not pass as level.
  ASSERT_GE(Bottom, Top);
  EXPECT_LE(Bottom - Top, 2);
  D.reject();
}

// Presses, moves and releases the left button on a view's client area.
static void DragOn(TRasterVect& V, QPoint A, QPoint B) {
  auto Send = [&](QEvent::Type Type, QPoint P, Qt::MouseButton Button, Qt::MouseButtons Buttons) {
    QMouseEvent E(Type, QPointF(P), V.viewport()->mapToGlobal(QPointF(P)), Button, Buttons, Qt::NoModifier);
    QApplication::sendEvent(V.viewport(), &E);
  };
  Send(QEvent::MouseButtonPress, A, Qt::LeftButton, Qt::LeftButton);
  // A move names no button of its own but reports the left one as held; the release below names it
  // and no longer lists it as held.
  Send(QEvent::MouseMove, (A + B) / 2, Qt::NoButton, Qt::LeftButton);
  Send(QEvent::MouseMove, B, Qt::NoButton, Qt::LeftButton);
  Send(QEvent::MouseButtonRelease, B, Qt::LeftButton, Qt::NoButton);
}

TEST(AdjustDialog, LineIsLaidByItsGripsOnlyInLinePlacingMode) {
  TPxBitmap Doc;
  Pattern(Doc, 200, 120);
  TVindral_AdjustDlg D;
  D.SetImage(Doc);
  D.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&D));
  TRasterVect& V = *D.RasterVect;
  // Filled before it was shown, the picture still fills the view's width.
  EXPECT_NEAR(V.Zoom(), 100.0 * V.viewport()->width() / 200, 1.0);
  EXPECT_EQ(V.VectorInteract(), mviEditObjects);
  // L points at the live object, so the reads after the drag see the moved line.
  const TPxVObject* L = V.Objects().GetObj(-2);
  ASSERT_NE(L, nullptr);
  const QPoint End(V.XBmp2Scr(L->X2), V.YBmp2Scr(L->Y2));
  // The end grip follows the pointer; the start stays.
  DragOn(V, End, End + QPoint(0, -30));
  EXPECT_EQ(L->X1, 80);
  EXPECT_EQ(L->Y1, 60);
  // Moved ends are rounded to whole picture pixels, hence a tolerance of two view pixels.
  EXPECT_NEAR(V.XBmp2Scr(L->X2), End.x(), 2);
  EXPECT_NEAR(V.YBmp2Scr(L->Y2), End.y() - 30, 2);
  // The line now rises to the right: aligning turns the picture.
  D.cmdAdjustH->click();
  EXPECT_FALSE(SamePixels(*V.IEBitmap(), Doc));
  D.cmdUndo->click();
  EXPECT_TRUE(SamePixels(*V.IEBitmap(), Doc));
  // In the zoom and colour modes the line is not touched.
  const TRect Before{L->X1, L->Y1, L->X2, L->Y2};
  for (QToolButton* Mode : {D.cmdZoom, D.cmdColor}) {
    Mode->click();
    EXPECT_EQ(V.VectorInteract(), 0u);
    const QPoint E(V.XBmp2Scr(L->X2), V.YBmp2Scr(L->Y2));
    DragOn(V, E, E + QPoint(0, 20));
    EXPECT_EQ(L->Y2, Before.Bottom);
    EXPECT_EQ(L->X2, Before.Right);
  }
  D.cmdSelect->click();
  EXPECT_EQ(V.VectorInteract(), mviEditObjects);
  D.reject();
}

TEST(Magnifier, EnlargesTheScreenAroundThePointer) {
  QImage Screen(400, 300, QImage::Format_RGB32);
  Screen.fill(Qt::white);
  Screen.setPixel(200, 150, qRgb(255, 0, 0));
  Screen.setPixel(0, 0, qRgb(0, 0, 255));
  TVindral_Magnifier* M = TVindral_Magnifier::ShowMagnifier(nullptr);
  ASSERT_EQ(TVindral_Magnifier::Instance(), M);
  // There is one magnifier at a time; a second call gives back the one already open.
  EXPECT_EQ(TVindral_Magnifier::ShowMagnifier(nullptr), M);
  M->SetCrossHair(false);
  bool Closed = false;
  M->OnClosed = [&] { Closed = true; };
  for (int Zoom : {1, 6}) {
    SCOPED_TRACE(Zoom);
    M->SetZoom(Zoom);
    M->ShowScreen(Screen, {200, 150});
    const QImage P = M->Picture();
    ASSERT_EQ(P.width(), 150);
    // The source square of 2 x Round(150 / 4 zoom) pixels fills the picture.
    const int Half = static_cast<int>(std::nearbyint(150 / (4.0 * Zoom)));
    // At zoom 1, 37.5 rounds to 38 and the scale is 150 / 76 = 1.97; at zoom 6, 6.25 rounds to 6
    // and a screen pixel becomes 150 / 12 = 12.5 wide.
    const double Scale = 150.0 / (2 * Half);
    // The pointer's pixel has Half pixels before it, and the extra 0.5 aims at its middle: 6.5 *
    // 12.5 = 81.25 at zoom 6.
    const double Centre = (Half + 0.5) * Scale;
    EXPECT_EQ(P.pixel(int(Centre), int(Centre)), qRgb(255, 0, 0));
    // Half a magnified pixel plus 1.5 lands just outside the red one: 81.25 + 6.25 + 1.5 = 89 at
    // zoom 6, which must be white again.
    EXPECT_EQ(P.pixel(int(Centre + Scale / 2 + 1.5), int(Centre)), qRgb(255, 255, 255));
    EXPECT_EQ(P.pixel(int(Centre - Scale / 2 - 1.5), int(Centre)), qRgb(255, 255, 255));
    if (Zoom == 6) {
      EXPECT_GE(Scale, 12);
      // The cross-hair's centre lies on the pointer's pixel, not beside it.
      M->SetCrossHair(true);
      M->ShowScreen(Screen, {200, 150});
      const QImage C = M->Picture();
      // The red pixel covers about 75 to 87, so row 70 lies above it and shows the line alone.
      EXPECT_EQ(C.pixel(81, 70), qRgb(0, 0, 0));  // on the vertical line
      EXPECT_EQ(C.pixel(82, 82), qRgb(255, 0, 0));
      EXPECT_EQ(C.pixel(80, 80), qRgb(255, 0, 0));
      M->SetCrossHair(false);
    }
  }
  // In the corner the picture shows the corner, the cross-hair near its top left.
  M->SetCrossHair(true);
  M->SetZoom(1);
  // The source square is kept on the screen and not centred on the pointer: screen pixel 0 stays
  // at the left edge, and the pointer's pixel lands at 3.5 * 1.97 = 6.9, column 6.
  M->ShowScreen(Screen, {3, 3});
  EXPECT_EQ(M->Picture().pixel(0, 0), qRgb(0, 0, 255));
  EXPECT_EQ(M->Picture().pixel(6, 30), qRgb(0, 0, 0));  // the vertical line at x = 6
  M->SetZoom(5);
  M->close();
  QTest::qWait(10);
  EXPECT_TRUE(Closed);
  EXPECT_EQ(TVindral_Magnifier::Instance(), nullptr);
  TMagnifierSettings S;
  ReadMagnifierSettings(S);
  EXPECT_EQ(S.Zoom, 5);
  EXPECT_TRUE(S.CrossHair);
}

TEST(ScreenGrab, EqualsImportOfTheRootWindow) {
  TScreenGrab Grab;
  if (!Grab.Available()) GTEST_SKIP() << "no X display";
  VINDRAL_REQUIRE_TOOL("import");
  int W = 0, H = 0;
  Grab.DesktopSize(W, H);
  // The area grabbed below reaches to column 53 and must lie wholly on the screen.
  ASSERT_GT(W, 60);
  TPoint Pointer;
  EXPECT_TRUE(Grab.Pointer(Pointer));
  // Right and bottom are exclusive, so this is 48 x 30 pixels.
  const QImage Ours = Grab.Grab({5, 7, 5 + 48, 7 + 30});
  ASSERT_EQ(Ours.size(), QSize(48, 30));
  const std::string File = (testing::TestFolder() / "root.png").string();
  const auto R = testing::RunProcess({testing::ToolPath("import"), "-window", "root", "-crop", "48x30+5+7", File});
  ASSERT_EQ(R.ExitCode, 0) << R.Errors;
  const QImage Theirs = QImage(QString::fromStdString(File)).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(Theirs.size(), Ours.size());
  for (int Y = 0; Y < 30; ++Y)
    for (int X = 0; X < 48; ++X) ASSERT_EQ(Ours.pixel(X, Y), Theirs.pixel(X, Y)) << X << "," << Y;
  // Beyond the screen only the part on it comes back.
  EXPECT_EQ(Grab.Grab({W - 10, -5, W + 10, 5}).size(), QSize(10, 5));
  // A rectangle that begins at column W has no pixel on the screen and gives a null image.
  EXPECT_TRUE(Grab.Grab({W, 0, W + 10, 5}).isNull());
}

}  // namespace
}  // namespace vindral

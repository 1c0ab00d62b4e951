// The paint tools in a real document window: the tool panel's enable
// table and write-back, the clone stamp's offset and warning, the fill's
// tolerance, the move tool's keys and their undo, the spray's clock, pen
// pressure and the brush outline in the back buffer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMouseEvent>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <stdexcept>

#include "ShellTestSupport.h"
#include "app/shell/Child.h"
#include "app/shell/Main.h"
#include "app/shell/Peak.h"
#include "app/shell/ToolPanel.h"
#include "app/shell/ToolRules.h"
#include "foundation/controls/QHNumEdit.h"

namespace vindral {
namespace {

using namespace ::vindral::testing;

// A clock the test ticks itself.
class TManualClock : public TSprayTimer {
 public:
  void Start() override { FActive = true; }
  void Stop() override { FActive = false; }
  bool Active() const override { return FActive; }
  void Tick() {
    // A tick on a stopped clock does nothing, as with a real timer. The tests rely on this when
    // they tick once more after the release or after a failed dab.
    if (FActive && OnTimer) OnTimer();
  }

 private:
  bool FActive = false;
};

// A plain struct and not a test fixture, so a test can choose size and colour, or build a new one
// for each case. Main is declared before Doc and is therefore ready when the constructor body
// creates the document.
struct TPaintFixture {
  std::unique_ptr<TVindral_Main> Main = MakeMain();
  TVindral_Child* Doc = nullptr;
  explicit TPaintFixture(int W = 120, int H = 60, TColor Color = 0xFFFFFF) {
    Doc = Main->CreateChild();
    Doc->show();
    Doc->NewDocument(W, H, 72, Color);
    // Zoom 100 and a view at the origin make one bitmap pixel one screen pixel, which keeps the
    // coordinates in the tests easy to follow.
    Doc->View()->SetZoom(100);
    Doc->View()->SetViewXY(0, 0);
    Main->ActiveFormChanged();
    Settle();
  }
  TNewRasterVect* View() { return Doc->View(); }
  int CX(int X) { return View()->XBmp2Scr(X); }
  int CY(int Y) { return View()->YBmp2Scr(Y); }
  // A press, moves along the points and the release, in bitmap pixels.
  void Drag(Qt::MouseButton Button, std::initializer_list<QPoint> Points) {
    // Points must hold at least one entry. The first point is pressed and then also moved to, so a
    // click is a press, a move on the spot and a release.
    const QPoint First = *Points.begin();
    Doc->RasterVectMouseDown(Button, Qt::NoModifier, CX(First.x()), CY(First.y()));
    QPoint Last = First;
    for (QPoint P : Points) {
      Doc->RasterVectMouseMove(Qt::NoModifier, CX(P.x()), CY(P.y()));
      Last = P;
    }
    Doc->RasterVectMouseUp(Button, Qt::NoModifier, CX(Last.x()), CY(Last.y()));
  }
  void Click(Qt::MouseButton Button, QPoint P) { Drag(Button, {P}); }
  TRGB Pixel(int X, int Y) { return View()->IEBitmap()->GetRGB(X, Y); }
};

TEST(PaintTools, PanelEnablesByTool) {
  TPaintFixture F;
  TToolPanel* P = F.Main->ToolPanel();
  // Width and tolerance share one edit, so its caption changes with the tool. The caption is
  // compared only where the edit is enabled.
  struct Case {
    int Tool;
    const char* Caption;
    bool Width, Shape, Density, Method, Channels;
  } Cases[] = {
      {tlSelectRect, "Breite:", false, false, false, false, false},
      {tlMagicWand, "Toleranz:", true, false, false, false, false},
      {tlBrush, "Breite:", true, true, true, true, true},
      {tlSelectionBrush, "Breite:", true, true, false, false, false},
      {tlEraser, "Breite:", true, true, true, false, false},
      {tlFill, "Toleranz:", true, false, true, true, true},
      {tlText, "Breite:", false, false, false, false, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Tool);
    F.Main->SelectTool(C.Tool);
    EXPECT_EQ(F.Doc->Tool(), C.Tool);
    EXPECT_TRUE(F.Main->ToolAction(C.Tool)->isChecked());
    if (C.Width) {
      EXPECT_EQ(P->lblWidth->text(), QString::fromUtf8(C.Caption));
    }
    EXPECT_EQ(P->edtWidth->isEnabled(), C.Width);
    EXPECT_EQ(P->cmbPeak->isEnabled(), C.Shape);
    EXPECT_EQ(P->edtDensity->isEnabled(), C.Density);
    EXPECT_EQ(P->cmbMethod->isEnabled(), C.Method);
    EXPECT_EQ(P->cmdRed->isEnabled(), C.Channels);
    EXPECT_EQ(P->cmdAlpha->isEnabled(), C.Channels);
  }
  // Only one tool carries the check.
  int Checked = 0;
  // Some tool numbers may have no action, so null is skipped before the checks are added up.
  for (int T = 0; T < kToolCount; ++T)
    if (QAction* A = F.Main->ToolAction(T)) Checked += A->isChecked();
  EXPECT_EQ(Checked, 1);
}

TEST(PaintTools, ToleranceZeroSurvivesToolSwitches) {
  TPaintFixture F;
  TToolPanel* P = F.Main->ToolPanel();
  // Zero is a valid tolerance and must not be taken for a missing value. The switches below pass
  // through tools that put their width into the same edit, where a zero could be lost or
  // overwritten.
  F.Main->ToolSettings().FillTolerance = 0;
  F.Main->ToolSettings().MagicWandTolerance = 0;
  for (int Tool : {tlBrush, tlFill, tlEraser, tlMagicWand, tlBrush, tlFill}) F.Main->SelectTool(Tool);
  EXPECT_EQ(P->edtWidth->AsInteger(), 0);
  F.Main->SelectTool(tlMagicWand);
  EXPECT_EQ(P->edtWidth->AsInteger(), 0);
  EXPECT_EQ(F.Main->ToolSettings().FillTolerance, 0);
  EXPECT_EQ(F.Main->ToolSettings().MagicWandTolerance, 0);
  EXPECT_EQ(F.View()->MagicWandTolerance(), 0);
  // What the user types goes to the active tool's setting only.
  F.Main->SelectTool(tlBrush);
  // SetValueAndNotify stands for typing: it runs the write-back that stores the value in the
  // setting of the active tool and in the document's brush.
  P->edtWidth->SetValueAndNotify(17);
  EXPECT_EQ(F.Main->ToolSettings().BrushWidth, 17);
  EXPECT_EQ(F.Doc->BrushSize(), 17);
  EXPECT_EQ(F.Main->ToolSettings().FillTolerance, 0);
}

TEST(PaintTools, DrawSettingsComeBackFromTheRegistry) {
  {
    TPaintFixture F;
    F.Main->SelectTool(tlBrush);
    TToolPanel* P = F.Main->ToolPanel();
    P->edtWidth->SetValueAndNotify(42);
    P->edtDensity->SetValueAndNotify(128);
    P->cmbMethod->setCurrentIndex(9);
    P->cmbPeak->setCurrentIndex(2);
    P->cmdGreen->setChecked(false);
    F.Main->SelectTool(tlFill);
    // A tolerance of zero is saved as well, to show that it comes back as 0 and not as a default.
    P->edtWidth->SetValueAndNotify(0);
    F.Doc->SetModified(false);
    F.Main->close();
  }
  // The settings are read once without a window and then through a new one, so both the stored
  // values and the panel's display of them are checked. Red stays on although green was switched
  // off.
  TToolSettings S;
  ReadToolSettings(S);
  EXPECT_EQ(S.BrushWidth, 42);
  EXPECT_EQ(S.Density, 128);
  EXPECT_EQ(S.Method, 9);
  EXPECT_EQ(S.Peak, 2);
  EXPECT_FALSE(S.ChangeG);
  EXPECT_TRUE(S.ChangeR);
  EXPECT_EQ(S.FillTolerance, 0);
  auto M = MakeMain();
  EXPECT_EQ(M->ToolSettings().Method, 9);
  EXPECT_EQ(M->ToolPanel()->cmbMethod->currentIndex(), 9);
  EXPECT_FALSE(M->ToolPanel()->cmdGreen->isChecked());
}

TEST(PaintTools, CloneStampKeepsItsOffsetAndWarnsWithoutSource) {
  TPaintFixture F(120, 40);
  TPxBitmap* B = F.View()->IEBitmap();
  // The fields of TRGB run blue, green, red, so b holds the column and g the row. After a stroke
  // each pixel therefore tells where its colour was copied from.
  for (int X = 0; X < 120; ++X)
    for (int Y = 0; Y < 40; ++Y) B->SetRGB(X, Y, TRGB{uint8_t(X), uint8_t(Y), 200});
  F.Main->ToolSettings().StampWidth = 1;
  F.Main->ToolSettings().Peak = 0;
  F.Main->SelectTool(tlCloneStamp);
  {
    TBoxAnswers Boxes({QMessageBox::Ok});
    F.Click(Qt::LeftButton, QPoint(60, 10));
    Settle();
    ASSERT_EQ(Boxes.Texts().size(), 1);
    EXPECT_TRUE(Boxes.Texts()[0].startsWith(QStringLiteral("Sie müssen zuerst einen Quellbereich")));
  }
  // Without a source the click only brings the message; the pixel still holds its own column, 60.
  EXPECT_EQ(F.Pixel(60, 10).b, 60);
  // The right button sets the source. The first left press then fixes the offset, here 60 - 10 =
  // 50 columns and no rows.
  F.Click(Qt::RightButton, QPoint(10, 10));
  EXPECT_EQ(F.Main->StampInfo().SourceView, F.View());
  // The first stroke 50 right of the source copies from 50 to the left.
  F.Drag(Qt::LeftButton, {QPoint(60, 10), QPoint(63, 10)});
  EXPECT_EQ(F.Pixel(60, 10).b, 10);
  EXPECT_EQ(F.Pixel(62, 10).b, 12);
  // The end point of the last move is the first dab of a segment that never came.
  EXPECT_EQ(F.Pixel(63, 10).b, 63);
  // A second stroke elsewhere keeps the offset.
  F.Drag(Qt::LeftButton, {QPoint(90, 30), QPoint(90, 32)});
  // Column 90 minus the kept offset of 50 gives 40. Had the second press set a new offset from the
  // source at column 10, the value would be 10.
  EXPECT_EQ(F.Pixel(90, 30).b, 40);
  EXPECT_EQ(F.Pixel(90, 32).g, 32);
  // Another tool forgets the source.
  F.Main->SelectTool(tlBrush);
  EXPECT_EQ(F.Main->StampInfo().SourceView, nullptr);
}

TEST(PaintTools, FillFollowsItsTolerance) {
  struct Case {
    int Tolerance;
    // The two halves of the picture differ by 10 in each channel. A tolerance of 5 stops at the
    // border, while 20 lets the fill run across it.
    bool RightFilled;
  } Cases[] = {{5, false}, {20, true}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Tolerance);
    TPaintFixture F(40, 20);
    TPxBitmap* B = F.View()->IEBitmap();
    for (int X = 0; X < 40; ++X)
      for (int Y = 0; Y < 20; ++Y) B->SetRGB(X, Y, X < 20 ? TRGB{100, 100, 100} : TRGB{110, 110, 110});
    F.Main->ToolSettings().FillTolerance = C.Tolerance;
    F.Main->ToolSettings().FirstColor = 0x0000FF;
    F.Main->SelectTool(tlFill);
    // A press and release at different pixels fills nothing.
    F.Drag(Qt::LeftButton, {QPoint(5, 5), QPoint(8, 5)});
    EXPECT_EQ(F.Pixel(5, 5).r, 100);
    // Taken after the drag, so the comparison below counts just the one undo step of the click.
    const int Undo = F.Doc->RasterProc().GetUndoCount();
    EXPECT_EQ(F.Pixel(30, 5).r, 110);
    EXPECT_EQ(F.Main->ToolSettings().FillTolerance, C.Tolerance);
    F.Click(Qt::LeftButton, QPoint(5, 5));
    // The fill colour 0x0000FF is red, which is the last field of TRGB.
    EXPECT_EQ(F.Pixel(5, 5), (TRGB{0, 0, 255}));
    EXPECT_EQ(F.Pixel(30, 5), C.RightFilled ? (TRGB{0, 0, 255}) : (TRGB{110, 110, 110}));
    EXPECT_FALSE(F.View()->HasSelection());
    EXPECT_EQ(F.Doc->RasterProc().GetUndoCount(), Undo + 1);
    // The fill works with its own tolerance. Neither 5 nor 20 may remain as the magic wand's
    // tolerance in the view, and no selection may be left either.
    EXPECT_EQ(F.View()->MagicWandTolerance(), 15);
  }
}

TEST(PaintTools, ArrowKeysMoveTheLayerWithOneUndo) {
  TPaintFixture F(40, 20, 0x00FF00);
  // A single odd pixel marks where the layer stands. Ctrl and Right move it 10 columns and Down
  // alone one row, so it goes from (5, 5) to (15, 6).
  F.View()->IEBitmap()->SetRGB(5, 5, TRGB{9, 9, 9});
  F.Main->ToolSettings().SecondColor = 0xFF0000;
  F.Main->SelectTool(tlMove);
  const int Undo = F.Doc->RasterProc().GetUndoCount();
  QTest::keyClick(F.View(), Qt::Key_Right, Qt::ControlModifier);
  QTest::keyClick(F.View(), Qt::Key_Down);
  QTest::keyClick(F.View(), Qt::Key_Down, Qt::ShiftModifier);  // does nothing
  EXPECT_EQ(F.Pixel(15, 6), (TRGB{9, 9, 9}));
  // The area the layer has left takes the second colour and alpha 0. The colour 0xFF0000 is blue,
  // the first field of TRGB.
  EXPECT_EQ(F.Pixel(3, 3), (TRGB{255, 0, 0}));
  EXPECT_EQ(F.View()->IEBitmap()->GetAlpha(3, 3), 0);
  // Consecutive key moves form one run and share one undo entry, so a single undo brings the layer
  // back to its first place.
  EXPECT_EQ(F.Doc->RasterProc().GetUndoCount(), Undo + 1);
  F.Main->EditUndo();
  EXPECT_EQ(F.Pixel(5, 5), (TRGB{9, 9, 9}));
  EXPECT_EQ(F.Pixel(15, 6), (TRGB{0, 255, 0}));
  // After the undo the next move is a run of its own.
  QTest::keyClick(F.View(), Qt::Key_Left);
  EXPECT_EQ(F.Doc->RasterProc().GetUndoCount(), Undo + 1);
  EXPECT_EQ(F.Pixel(4, 5), (TRGB{9, 9, 9}));
}

TEST(PaintTools, SprayAddsADabPerTickWhileTheMouseRests) {
  TPaintFixture F(20, 20);
  auto Clock = std::make_unique<TManualClock>();
  // The document takes over ownership of the clock. The raw pointer stays usable only as long as
  // the document keeps this timer.
  TManualClock* C = Clock.get();
  F.Doc->SetSprayTimer(std::move(Clock));
  F.Main->ToolSettings().SprayWidth = 3;
  F.Main->ToolSettings().Peak = 0;
  F.Main->ToolSettings().Density = 128;
  F.Main->ToolSettings().FirstColor = 0;
  F.Main->SelectTool(tlSpray);
  F.Doc->RasterVectMouseDown(Qt::LeftButton, Qt::NoModifier, F.CX(10), F.CY(10));
  EXPECT_TRUE(C->Active());
  // The press itself sets the first dab. At density 128 each dab of black takes away about half of
  // what is left: 255 becomes 127, then 64, 32, 16 and 8.
  std::vector<int> Seen{F.Pixel(10, 10).r};
  // One second at rest: four ticks, four more dabs.
  for (int I = 0; I < 4; ++I) {
    C->Tick();
    Seen.push_back(F.Pixel(10, 10).r);
  }
  EXPECT_EQ(Seen, (std::vector<int>{127, 64, 32, 16, 8}));
  F.Doc->RasterVectMouseUp(Qt::LeftButton, Qt::NoModifier, F.CX(10), F.CY(10));
  // The release stops the clock, so the extra tick below must leave the pixel at 8.
  EXPECT_FALSE(C->Active());
  C->Tick();
  EXPECT_EQ(F.Pixel(10, 10).r, 8);
}

TEST(PaintTools, FullPressureMakesTheBrushHalfAgainAsLarge) {
  TPaintFixture F;
  F.Main->ToolSettings().BrushWidth = 20;
  F.Main->SelectTool(tlBrush);
  EXPECT_EQ(F.Doc->BrushSize(), 20);
  // Full pressure adds half the set width: 20 becomes 30. The packet is used up by the next
  // UpdateBrush, so the call after that finds none and returns to 20.
  F.Doc->Pressure().Add(1.0);
  F.Doc->UpdateBrush(false);
  EXPECT_EQ(F.Doc->BrushSize(), 30);
  EXPECT_EQ(F.Doc->PaintEngine().TipSize(), 32);
  // Without new packets the size is the setting again.
  F.Doc->UpdateBrush(false);
  EXPECT_EQ(F.Doc->BrushSize(), 20);
}

TEST(PaintTools, OutlineLeavesNoDottedPixelsBehind) {
  TPaintFixture F(200, 150, 0x808080);
  F.Main->ToolSettings().BrushWidth = 15;
  F.Main->SelectTool(tlBrush);
  const QImage Clean = F.View()->Snapshot();
  // Repaints at once and copies the buffer, so that a later paint can't change the picture kept
  // for comparison.
  auto Shown = [&] {
    F.View()->viewport()->repaint();
    return F.View()->BackBuffer().Image().copy();
  };
  F.Doc->RasterVectMouseMove(Qt::NoModifier, F.CX(50), F.CY(50));
  const QImage With = Shown();
  EXPECT_NE(With, Clean);
  // The outline runs around the tip and leaves the pixel under the mouse as it was.
  EXPECT_EQ(With.pixelColor(F.CX(50), F.CY(50)), Clean.pixelColor(F.CX(50), F.CY(50)));
  F.Doc->RasterVectMouseMove(Qt::NoModifier, F.CX(120), F.CY(80));
  const QImage Moved = Shown();
  // The first place is clean again, the second shows the outline.
  EXPECT_EQ(Moved.copy(0, 0, F.CX(80), F.CY(70)), Clean.copy(0, 0, F.CX(80), F.CY(70)));
  EXPECT_NE(Moved, Clean);
  F.Doc->RasterVectMouseLeave();
  EXPECT_EQ(Shown(), Clean);
}

TEST(PaintTools, OutlineScalesWithZoom) {
  TPaintFixture F(200, 150);
  F.Main->ToolSettings().BrushWidth = 5;
  F.Main->SelectTool(tlBrush);
  // The side is the brush width times the zoom: 5 pixels at 400 percent give 20, at 100 percent 5.
  // At 10 percent it would be half a pixel, so the smallest outline of 2 applies.
  for (auto [Zoom, Side] : {std::pair{400.0, 20}, {10.0, 2}, {100.0, 5}}) {
    F.View()->SetZoom(Zoom);
    Settle();
    F.Doc->RasterVectMouseMove(Qt::NoModifier, 40, 40);
    EXPECT_EQ(F.Doc->BrushCursor()->OutlineRect().width(), Side) << Zoom;
  }
}

}  // namespace
}  // namespace vindral

namespace vindral {
namespace {

TEST(PaintTools, SelectionBrushAddsAndRemoves) {
  TPaintFixture F(60, 40);
  F.Main->ToolSettings().SelectWidth = 5;
  F.Main->ToolSettings().Density = 0;
  F.Main->SelectTool(tlSelectionBrush);
  EXPECT_TRUE(F.View()->SelectionFilled());
  EXPECT_FALSE(F.View()->HasSelection());
  // Without a selection the first dab makes one; density 0 still selects.
  F.Drag(Qt::LeftButton, {QPoint(20, 20), QPoint(30, 20)});
  ASSERT_TRUE(F.View()->HasSelection());
  TPxMask* M = F.View()->SelectionMask();
  // A dab 5 wide reaches two pixels to each side of the stroke, so row 22 is still selected, while
  // column 40 lies well past the end at 30.
  EXPECT_TRUE(M->IsPointInside(20, 20));
  EXPECT_TRUE(M->IsPointInside(25, 22));
  EXPECT_FALSE(M->IsPointInside(40, 20));
  F.Drag(Qt::RightButton, {QPoint(25, 20), QPoint(26, 20)});
  // The right button takes away only what its dab covers, about two pixels around column 25.
  // Column 20 stays selected.
  EXPECT_FALSE(M->IsPointInside(25, 20));
  EXPECT_TRUE(M->IsPointInside(20, 20));
  // Nothing was painted.
  EXPECT_EQ(F.Pixel(20, 20), (TRGB{255, 255, 255}));
}

TEST(PaintTools, ColourPickSetsTheColourOfItsButton) {
  TPaintFixture F(20, 20);
  F.View()->IEBitmap()->SetRGB(4, 4, TRGB{30, 20, 10});
  F.Main->SelectTool(tlColorPick);
  F.Click(Qt::LeftButton, QPoint(4, 4));
  // Blue is the highest byte of a colour value: 30, 20, 10 in the order blue, green, red are 1E,
  // 14 and 0A.
  EXPECT_EQ(F.Main->ToolSettings().FirstColor, 0x1E140A);
  F.Click(Qt::RightButton, QPoint(5, 5));
  EXPECT_EQ(F.Main->ToolSettings().SecondColor, 0xFFFFFF);
  EXPECT_EQ(F.Main->ToolSettings().FirstColor, 0x1E140A);
}

TEST(PaintTools, FitInTheZoomBoxShowsTheZoomItMade) {
  TPaintFixture F(800, 600);
  QComboBox* Zoom = F.Main->ZoomCombo();
  ASSERT_NE(Zoom, nullptr);
  // The word is replaced by the number it led to, rounded to a whole percent, and the track bar
  // follows it. Text that is neither a number nor a known word sets the zoom to 100.
  Zoom->setCurrentText(QStringLiteral("Fit"));
  F.Main->cmbZoomChange();
  const QString Shown = QString::number(static_cast<int>(std::nearbyint(F.View()->Zoom())));
  EXPECT_EQ(Zoom->currentText(), Shown);
  EXPECT_EQ(F.Main->ZoomTrackBar()->value(), Shown.toInt());
  Zoom->setCurrentText(QStringLiteral("abc"));
  F.Main->cmbZoomChange();
  EXPECT_DOUBLE_EQ(F.View()->Zoom(), 100);
}

}  // namespace
}  // namespace vindral

namespace vindral {
namespace {

TEST(PaintTools, APressWithAModifierPaintsNothingAfterwards) {
  TPaintFixture F(40, 20);
  F.Main->ToolSettings().FirstColor = 0;
  F.Main->SelectTool(tlBrush);
  const int Undo = F.Doc->RasterProc().GetUndoCount();
  // The press decides whether a stroke begins. Shift is held only then, and the later move without
  // it must not start one, so neither a pixel nor the undo count changes.
  F.Doc->RasterVectMouseDown(Qt::LeftButton, Qt::ShiftModifier, F.CX(5), F.CY(10));
  F.Doc->RasterVectMouseMove(Qt::NoModifier, F.CX(30), F.CY(10));
  F.Doc->RasterVectMouseUp(Qt::LeftButton, Qt::NoModifier, F.CX(30), F.CY(10));
  EXPECT_EQ(F.Pixel(15, 10), (TRGB{255, 255, 255}));
  EXPECT_EQ(F.Doc->RasterProc().GetUndoCount(), Undo);
}

TEST(PaintTools, ANewDocumentTakesThePressedTool) {
  TPaintFixture F(40, 20);
  F.Main->SelectTool(tlFill);
  TVindral_Child* Second = F.Main->CreateChild();
  Second->show();
  Second->NewDocument(10, 10, 72, 0);
  // The second document is created after the tool was chosen. It takes over the tool and its
  // cursor when it becomes the active one.
  F.Main->MdiArea()->setActiveSubWindow(Second);
  F.Main->ActiveFormChanged();
  EXPECT_EQ(Second->Tool(), tlFill);
  EXPECT_EQ(Second->View()->CursorNumber(), 17828);
  Second->SetModified(false);
}

}  // namespace
}  // namespace vindral

namespace vindral {
namespace {

TEST(PaintTools, AShapeChangeRebuildsTheEraser) {
  TPaintFixture F(40, 20);
  F.Main->ToolSettings().RubberWidth = 12;
  F.Main->SelectTool(tlEraser);
  // With the shape set at the start the tip's corner is empty. Shape 0 fills the tip out towards
  // its corner with the density, and choosing it in the panel must rebuild the tip without
  // selecting the tool again.
  EXPECT_EQ(F.Doc->PaintEngine().BrushTip().GetPixel(0, 0), 0);
  F.Main->ToolPanel()->cmbPeak->setCurrentIndex(0);
  EXPECT_EQ(F.Main->ToolSettings().Peak, 0);
  EXPECT_EQ(F.Doc->PaintEngine().BrushTip().GetPixel(1, 1), F.Main->ToolSettings().Density);
  EXPECT_EQ(F.Doc->BrushCursor()->Shape(), 0);
}

TEST(PaintTools, TheTextToolEditsObjectsAndOtherToolsDoNot) {
  TPaintFixture F(40, 20);
  // Vector and mouse interaction exclude each other here: the text tool edits objects and switches
  // the mouse modes off, and the selection tool does the reverse.
  F.Main->SelectTool(tlText);
  EXPECT_EQ(F.View()->VectorInteract(), mviEditObjects);
  EXPECT_EQ(F.View()->MouseInteract(), 0);
  F.Main->SelectTool(tlSelectRect);
  EXPECT_EQ(F.View()->VectorInteract(), 0u);
  EXPECT_EQ(F.View()->MouseInteract(), miSelect);
}

}  // namespace
}  // namespace vindral

namespace vindral {
namespace {

TEST(PaintTools, EraserStrokeOnALayerLowersAlphaOnce) {
  TPaintFixture F(80, 40);
  // The new layer becomes the one that IEBitmap() returns, so the stroke and the checks below work
  // on it and not on the background.
  F.View()->AddLayer();
  F.Main->ToolSettings().Density = 128;
  F.Main->ToolSettings().RubberWidth = 10;
  F.Main->SelectTool(tlEraser);
  F.Drag(Qt::LeftButton, {QPoint(10, 20), QPoint(40, 20), QPoint(60, 20)});
  TPxBitmap* L = F.View()->IEBitmap();
  // The dabs of one stroke overlap, yet the alpha falls only once by the density: 255 - 128 = 127.
  // Taking it off at each dab would bring it much lower.
  EXPECT_EQ(L->GetAlpha(30, 20), 127);
  EXPECT_EQ(L->GetRGB(30, 20), (TRGB{255, 255, 255}));
}

}  // namespace
}  // namespace vindral

namespace vindral {
namespace {

// A document window whose dabs fail on demand, as one does when the memory
// runs out in the middle of a spray.
class TFailingDabChild : public TVindral_Child {
 public:
  using TVindral_Child::TVindral_Child;
  bool Fail = false;
  int Dabs = 0;
  void PaintDab(int X, int Y) override {
    // Counted before the throw, so a failed dab is included in the number.
    ++Dabs;
    if (Fail) throw std::runtime_error("Zu wenig Arbeitsspeicher");
    TVindral_Child::PaintDab(X, Y);
  }
};

TEST(PaintTools, AFailingSprayDabStopsTheClockAndIsReportedOnce) {
  auto Main = MakeMain();
  // Created by hand, because CreateChild() would make an ordinary document window. It must
  // therefore be added to the MDI area here as well.
  auto* Doc = new TFailingDabChild(Main.get());
  Main->MdiArea()->addSubWindow(Doc);
  Doc->show();
  Doc->NewDocument(20, 20, 72, 0xFFFFFF);
  auto Clock = std::make_unique<TManualClock>();
  TManualClock* C = Clock.get();
  Doc->SetSprayTimer(std::move(Clock));
  Main->ActiveFormChanged();
  Main->SelectTool(tlSpray);
  Doc->RasterVectMouseDown(Qt::LeftButton, Qt::NoModifier, Doc->View()->XBmp2Scr(5), Doc->View()->YBmp2Scr(5));
  C->Tick();
  EXPECT_TRUE(C->Active());
  // One dab comes from the press and one from the tick.
  EXPECT_EQ(Doc->Dabs, 2);
  Doc->Fail = true;
  // The error goes on to the program's handler, which shows it; the clock
  // does not bring it back four times a second.
  EXPECT_THROW(C->Tick(), std::runtime_error);
  // The clock must be stopped by the time the error leaves Tick(). The next tick then does nothing
  // and the count stays at 3.
  EXPECT_FALSE(C->Active());
  C->Tick();
  EXPECT_EQ(Doc->Dabs, 3);
  Doc->Fail = false;
  Doc->SetModified(false);
}

TEST(PaintTools, TheOutlineAndThePositionLeaveWithTheMouse) {
  auto Main = MakeMain();
  Main->resize(900, 700);
  Main->show();
  std::vector<TVindral_Child*> Docs;
  for (int I = 0; I < 2; ++I) {
    TVindral_Child* D = Main->CreateChild();
    D->show();
    // The widths are 200 and 300, so the size panel shows which of the two documents is active.
    D->NewDocument(200 + 100 * I, 150, 72, 0x808080);
    // Side by side: the check reads the first window's own pixels, which
    // the second must not cover.
    D->move(I * 320, 0);
    D->View()->SetZoom(100);
    D->View()->SetViewXY(0, 0);
    Docs.push_back(D);
  }
  Main->MdiArea()->setActiveSubWindow(Docs[0]);
  Main->ActiveFormChanged();
  Main->ToolSettings().BrushWidth = 15;
  Main->SelectTool(tlBrush);
  Settle();
  TVindral_Child* D = Docs[0];
  ASSERT_EQ(Main->ActiveDocument(), D);
  TNewRasterVect* V = D->View();
  const QImage Clean = V->Snapshot();
  auto Shown = [&] {
    V->viewport()->repaint();
    return V->BackBuffer().Image().copy();
  };
  auto Enter = [&] {
    D->RasterVectMouseMove(Qt::NoModifier, V->XBmp2Scr(60), V->YBmp2Scr(40));
    // A failed ASSERT leaves only this lambda, not the test. It also requires the lambda to return
    // nothing.
    ASSERT_NE(Shown(), Clean);
    EXPECT_EQ(Main->StatusText(1), QStringLiteral("X: 60, Y: 40"));
  };
  // Over either ruler the outline is gone from the image.
  for (TPxRuler* Ruler : {D->RulerTop(), D->RulerLeft()}) {
    Enter();
    // The move goes straight to the ruler and the image view receives no event of its own, so the
    // ruler has to pass on that the mouse has left the image.
    QMouseEvent Move(QEvent::MouseMove, QPointF(5, 5), Ruler->mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(Ruler, &Move);
    EXPECT_EQ(Shown(), Clean);
  }
  // Another document becomes active: the outline goes, the position panel
  // is empty, the size panel shows the new document's size.
  Enter();
  // No mouse event is sent to the first document. The change of the active window alone must take
  // away its outline and empty the position panel.
  Main->MdiArea()->setActiveSubWindow(Docs[1]);
  Settle();
  ASSERT_EQ(Main->ActiveDocument(), Docs[1]);
  EXPECT_FALSE(D->BrushCursor()->Visible());
  EXPECT_EQ(Shown(), Clean);
  EXPECT_EQ(Main->StatusText(1), QString());
  EXPECT_TRUE(Main->StatusText(2).contains(QStringLiteral("300 x 150 Pixel")));
  for (TVindral_Child* Doc : Docs) Doc->SetModified(false);
}

}  // namespace
}  // namespace vindral

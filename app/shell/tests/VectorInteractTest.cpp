// The mouse on the object layer, with the interaction set directly: every
// kind made by dragging and by clicking, Ctrl squares and snapping, grips
// and their cursors, polyline points, the measure hint, the rubber band on
// the back buffer and the order of the events.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/RasterVect.h"

namespace vindral {
namespace {

// Sends made-up mouse events to a TRasterVect's viewport and checks the objects, selection,
// cursors, pixels and callbacks that result. Click and Drag are put together from Press, Move and
// Release, which go through Send. The fixture makes viewport and bitmap coordinates equal, so one
// set of numbers serves for both the mouse and the objects. The usual order is to choose the mode
// with SetVectorInteract, use the mouse, then read the model through Last or a handle.
TRect RectOf(const TPxVObject& O) {
  return TRect{O.X1, O.Y1, O.X2, O.Y2};
}
// Takes two corners, not a corner and a size.
TRect R(int X1, int Y1, int X2, int Y2) {
  return TRect{X1, Y1, X2, Y2};
}

class VectorInteract : public ::testing::Test {
 protected:
  void SetUp() override {
    V = std::make_unique<TRasterVect>();
    V->resize(420, 320);
    V->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(V.get()));
    V->IEBitmap()->Allocate(600, 400, px24RGB);
    V->Update();
    V->Options().EditTextOnCreate = false;
    V->Options().ObjPickTolerance = 10;
    // The tests below use mouse positions as bitmap positions; if zoom or scroll ever shifted
    // them, this stops the test at once instead of failing in odd places later.
    ASSERT_EQ(V->XBmp2Scr(37), 37);
    ASSERT_EQ(V->YBmp2Scr(41), 41);
  }

  // Button is the one whose state changed, Buttons those held after the event. So a release names
  // the left button but holds none, and a move names none but may hold the left.
  void Send(QEvent::Type Type, QPoint P, Qt::MouseButton Button, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Mods) {
    QMouseEvent E(Type, QPointF(P), V->viewport()->mapToGlobal(QPointF(P)), Button, Buttons, Mods);
    QApplication::sendEvent(V->viewport(), &E);
  }
  void Press(QPoint P, Qt::KeyboardModifiers M = {}) {
    Send(QEvent::MouseButtonPress, P, Qt::LeftButton, Qt::LeftButton, M);
  }
  // Qt sends this in place of the second press, so a Release still has to follow it.
  void DoubleClick(QPoint P, Qt::KeyboardModifiers M = {}) {
    Send(QEvent::MouseButtonDblClick, P, Qt::LeftButton, Qt::LeftButton, M);
  }
  // With Held false this is plain hovering, which only changes the cursor.
  void Move(QPoint P, Qt::KeyboardModifiers M = {}, bool Held = true) {
    Send(QEvent::MouseMove, P, Qt::NoButton, Held ? Qt::LeftButton : Qt::NoButton, M);
  }
  void Release(QPoint P, Qt::KeyboardModifiers M = {}) {
    Send(QEvent::MouseButtonRelease, P, Qt::LeftButton, Qt::NoButton, M);
  }
  void Drag(QPoint A, QPoint B, Qt::KeyboardModifiers M = {}) {
    Press(A, M);
    // A stop halfway makes the view handle more than one step in each drag.
    Move((A + B) / 2, M);
    Move(B, M);
    Release(B, M);
  }
  void Click(QPoint P, Qt::KeyboardModifiers M = {}) {
    Press(P, M);
    Release(P, M);
  }
  // Gives a reference into the model, so a test can also change the object through it.
  TPxVObject& Last() { return *V->Objects().GetObj(kLastObject); }
  // Builds the box in the model directly, without the mouse and without selecting it, and returns
  // its handle.
  int AddBox(int X1, int Y1, int X2, int Y2) {
    TPxVectModel& M = V->Objects();
    const int H = M.AddNewObject();
    M.SetObjKind(H, ievkBOX);
    M.SetObjRect(H, X1, Y1, X2, Y2);
    M.GetObj(H)->BrushStyle = bsSolid;
    return H;
  }

  std::unique_ptr<TRasterVect> V;
};

TEST_F(VectorInteract, EveryKindIsMadeByDragAndByClick) {
  const struct {
    TPxVectorInteract Interact;
    TPxVKind Kind;
  } Cases[] = {
      {mviPutLine, ievkLINE}, {mviPutBox, ievkBOX},   {mviPutEllipse, ievkELLIPSE}, {mviPutBitmap, ievkBITMAP},
      {mviPutText, ievkTEXT}, {mviPutMemo, ievkMEMO}, {mviPutRuler, ievkRULER},     {mviPutLineLabel, ievkLINELABEL},
      {mviPutUser, ievkUSER}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.Kind));
    V->SetVectorInteract(C.Interact);
    EXPECT_EQ(V->VectorInteract(), C.Interact);
    // Objects pile up from case to case, so the counts are taken relative to this.
    const int Before = V->ObjectsCount();
    Drag({20, 30}, {90, 75});
    ASSERT_EQ(V->ObjectsCount(), Before + 1);
    EXPECT_EQ(Last().Kind, C.Kind);
    EXPECT_EQ(RectOf(Last()), R(20, 30, 90, 75));
    ASSERT_EQ(V->Objects().SelObjectsCount(), 1);
    // The selection holds handles, while ObjectAt turns a position in the list into one.
    EXPECT_EQ(V->Objects().SelObjects(0), V->Objects().ObjectAt(V->ObjectsCount() - 1));
    // A click repeats the size of the last object made by the mouse.
    Click({200, 150});
    ASSERT_EQ(V->ObjectsCount(), Before + 2);
    // The drag from 20,30 to 90,75 was 70 by 45, so the click at 200,150 ends at 270,195.
    EXPECT_EQ(RectOf(Last()), R(200, 150, 270, 195));
    // Only dragging puts an object with mviDragToPut.
    V->SetVectorInteract(C.Interact | mviDragToPut);
    Click({250, 100});
    EXPECT_EQ(V->ObjectsCount(), Before + 2);
    // Back to no interaction, so the next kind does not start from this one's flags.
    V->SetVectorInteract(0);
  }
}

TEST_F(VectorInteract, AFirstClickMakesTheTemplatesSixtyFourPixels) {
  V->SetVectorInteract(mviPutBox);
  Click({100, 100});
  ASSERT_EQ(V->ObjectsCount(), 1);
  // Nothing has been dragged yet in this test, so there is no earlier size to repeat.
  EXPECT_EQ(V->Objects().ObjWidth(kLastObject), 64);
  EXPECT_EQ(V->Objects().ObjHeight(kLastObject), 64);
  V->Options().CenterNewObjects = true;
  Click({100, 100});
  // 64 pixels reach from X1 to X1 + 63, so half the distance is 63 / 2 = 31 and the left edge lies
  // at 69.
  EXPECT_EQ(Last().X1, 100 - 63 / 2);
}

TEST_F(VectorInteract, PolylinesAndAnglesComeFromClicks) {
  V->SetVectorInteract(mviPutPolyline);
  Click({10, 10});
  Click({60, 10});
  // Press and release are written out because a real double click starts with a full single click
  // at the same place.
  Press({60, 50});
  Release({60, 50});
  // Three clicks do not finish a polyline; it stays open until the double click.
  EXPECT_EQ(V->CreatingKind(), ievkPOLYLINE);
  DoubleClick({60, 50});
  Release({60, 50});
  EXPECT_EQ(V->CreatingKind(), ievkNONE);
  ASSERT_EQ(V->ObjectsCount(), 1);
  EXPECT_EQ(Last().Kind, ievkPOLYLINE);
  // The double click repeats the last position, yet no fourth point is added.
  EXPECT_EQ(V->Objects().PolylineBitmapPoints(kLastObject), (std::vector<TPoint>{{10, 10}, {60, 10}, {60, 50}}));
  EXPECT_EQ(RectOf(Last()), R(10, 10, 60, 50));

  V->SetVectorInteract(mviPutAngle);
  Click({100, 100});
  Click({150, 100});
  // An angle needs three points, so after two clicks it is still being made.
  EXPECT_EQ(V->CreatingKind(), ievkANGLE);
  // The third arm end snaps to the vertical through the vertex with Ctrl.
  Click({153, 40}, Qt::ControlModifier);
  EXPECT_EQ(V->CreatingKind(), ievkNONE);
  ASSERT_EQ(V->ObjectsCount(), 2);
  EXPECT_EQ(Last().Kind, ievkANGLE);
  // The vertex is at 150,100 and the click at 153,40, so the difference is 3 across and 60 up; the
  // smaller one is dropped and x becomes 150.
  EXPECT_EQ(Last().AnglePoints, (std::array<TPoint, 3>{TPoint{100, 100}, TPoint{150, 100}, TPoint{150, 40}}));
  // An angle's rectangle shrinks to its vertex; the arms are found only in AnglePoints.
  EXPECT_EQ(RectOf(Last()), R(150, 100, 150, 100));
  // A selected angle answers the body grip anywhere.
  int Grip = 0;
  V->FindGripAt(380, 300, Grip);
  EXPECT_EQ(Grip, 3);
}

TEST_F(VectorInteract, CtrlMakesSquaresAndSnapsLines) {
  V->SetVectorInteract(mviPutBox);
  // Up and to the right: the larger difference, with its sign, on both axes.
  Drag({100, 100}, {150, 70}, Qt::ControlModifier);
  // The differences are 50 and -30. The 50 wins and keeps its plus sign for both axes, so the box
  // goes down although the mouse went up.
  EXPECT_EQ(RectOf(Last()), R(100, 100, 150, 150));
  const struct {
    QPoint End, Expected;
  } Lines[] = {{{250, 130}, {250, 150}},  // (100, -20): horizontal
               {{250, 60}, {250, 50}},    // (100, -90): the diagonal (100, -100)
               {{160, 40}, {150, 40}}};   // (10, -110): vertical
  V->SetVectorInteract(mviPutLine);
  for (const auto& L : Lines) {
    // Packs both coordinates into one number for the failure message: 250,130 gives 250130.
    SCOPED_TRACE(L.End.x() * 1000 + L.End.y());
    Drag({150, 150}, L.End, Qt::ControlModifier);
    EXPECT_EQ(QPoint(Last().X2, Last().Y2), L.Expected);
  }
}

TEST_F(VectorInteract, GripsMoveAndResizeWithTheirCursors) {
  const int H = AddBox(100, 100, 200, 160);
  V->Objects().SelectObject(H);
  V->SetVectorInteract(mviEditObjects);
  // For this box, 1, 2, 4 and 5 are the left top, right bottom, right top and left bottom corners,
  // 6 to 9 the left, right, top and bottom middles, and 3 the body. 96,96 is 4 pixels off the
  // corner and still hits, 94,100 is 6 off and misses.
  const struct {
    QPoint At;
    int Grip, Cursor;
  } Cases[] = {{{100, 100}, 1, crGripDiagonal1},
               {{200, 160}, 2, crGripDiagonal1},
               {{150, 130}, 3, crGripMove},
               {{200, 100}, 4, crGripDiagonal2},
               {{100, 160}, 5, crGripDiagonal2},
               {{100, 130}, 6, crGripHorizontal},
               {{200, 130}, 7, crGripHorizontal},
               {{150, 100}, 8, crGripVertical},
               {{150, 160}, 9, crGripVertical},
               {{96, 96}, 1, crGripDiagonal1},
               {{94, 100}, 0, 0},
               {{300, 250}, 0, 0}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.At.x() * 1000 + C.At.y());
    // Starts at a number that is no grip, so a call that leaves it unset is noticed.
    int Grip = -1;
    EXPECT_EQ(V->FindGripAt(C.At.x(), C.At.y(), Grip), C.Grip ? H : kNoObject2);
    EXPECT_EQ(Grip, C.Grip);
    Move(C.At, {}, false);
    EXPECT_EQ(V->InteractCursor(), C.Cursor);
  }
  // The right-bottom grip drags that corner; the body moves the object.
  Drag({200, 160}, {230, 170});
  EXPECT_EQ(RectOf(Last()), R(100, 100, 230, 170));
  Drag({150, 130}, {140, 150});
  // The body moves by the mouse's way, -10 across and 20 down, and the size stays.
  EXPECT_EQ(RectOf(Last()), R(90, 120, 220, 190));
  // Keep aspect (Alt): the height follows the width of the press rectangle.
  Drag({220, 155}, {350, 155}, Qt::AltModifier);
  // The rectangle at the press was 130 by 70. Dragging the right edge to 350 makes it 260 wide,
  // twice as much, so the height becomes 140 and the bottom 120 + 140 = 260.
  EXPECT_EQ(RectOf(Last()), R(90, 120, 350, 260));
  // An object that may not be resized answers the body for every grip.
  Last().Style &= static_cast<TPxVObjStyle>(~ievsSizeable);
  // 90,120 is the left top corner, which would be grip 1 if the object could be resized.
  int Grip = 0;
  V->FindGripAt(90, 120, Grip);
  EXPECT_EQ(Grip, 3);
}

TEST_F(VectorInteract, ClicksSelectAndRubberBandsSelectInside) {
  const int A = AddBox(10, 10, 40, 40);
  const int B = AddBox(100, 10, 140, 40);
  V->SetVectorInteract(mviEditObjects);
  Click({20, 20});
  ASSERT_EQ(V->Objects().SelObjectsCount(), 1);
  EXPECT_EQ(V->Objects().SelObjects(0), A);
  // Shift adds an object to the selection, and the same click again takes it out.
  Click({120, 20}, Qt::ShiftModifier);
  EXPECT_EQ(V->Objects().SelObjectsCount(), 2);
  Click({120, 20}, Qt::ShiftModifier);
  EXPECT_EQ(V->Objects().SelObjectsCount(), 1);
  // A click on an empty place without Shift clears the selection.
  Click({300, 300});
  EXPECT_EQ(V->Objects().SelObjectsCount(), 0);
  // Drawn from the lower left to the upper right, so the band must work in that direction too.
  Drag({2, 60}, {150, 2});
  EXPECT_EQ(V->Objects().SelObjectsCount(), 2);
  // Starting at x = 90 leaves the first box outside, and the earlier selection is replaced.
  Drag({90, 60}, {150, 2});
  ASSERT_EQ(V->Objects().SelObjectsCount(), 1);
  EXPECT_EQ(V->Objects().SelObjects(0), B);
}

TEST_F(VectorInteract, PickToleranceCountsScreenPixels) {
  TPxVectModel& M = V->Objects();
  const int H = M.AddNewObject();
  M.SetObjKind(H, ievkLINE);
  M.SetObjRect(H, 50, 50, 150, 50);
  V->Options().ObjPickTolerance = 10;
  // At 200 percent the 10 screen pixels are 5 bitmap pixels, so y = 55 still hits the line at y =
  // 50 and 56 does not. The distance comes back in bitmap pixels.
  V->SetZoom(200);
  V->SetViewXY(0, 0);
  double D = 0;
  EXPECT_EQ(V->FindObjectAt(100, 55, true, D), H);
  EXPECT_EQ(D, 5);
  EXPECT_EQ(V->FindObjectAt(100, 56, true, D), kNoObject);
  V->SetZoom(100);
  // At 100 percent the same tolerance reaches 10 bitmap pixels.
  EXPECT_EQ(V->FindObjectAt(100, 60, true, D), H);
}

TEST_F(VectorInteract, PolylinePointsMoveAreInsertedAndRemoved) {
  TPxVectModel& M = V->Objects();
  const int H = M.AddNewObject();
  M.SetObjKind(H, ievkPOLYLINE);
  for (TPoint P : {TPoint{20, 20}, TPoint{120, 20}, TPoint{120, 80}}) M.AddPolylinePoint(H, P.X, P.Y);
  M.SelectObject(H);
  V->SetVectorInteract(mviEditPolyline);
  // The middle of the first segment, away from both of its points, offers to insert one.
  Move({70, 20}, {}, false);
  EXPECT_EQ(V->InteractCursor(), crPointInsert);
  // One pixel off the last point: near enough to count as that point.
  Move({121, 79}, Qt::ControlModifier, false);
  EXPECT_EQ(V->InteractCursor(), crPointRemove);
  Drag({120, 80}, {140, 90});
  EXPECT_EQ(M.PolylineBitmapPoints(H), (std::vector<TPoint>{{20, 20}, {120, 20}, {140, 90}}));
  // The new point goes between the two ends of the segment it was clicked on, not at the end of
  // the list.
  Click({70, 20});
  EXPECT_EQ(M.PolylineBitmapPoints(H), (std::vector<TPoint>{{20, 20}, {70, 20}, {120, 20}, {140, 90}}));
  Click({70, 20}, Qt::ControlModifier);
  Click({120, 20}, Qt::ControlModifier);
  EXPECT_EQ(M.PolylineBitmapPoints(H), (std::vector<TPoint>{{20, 20}, {140, 90}}));
  // Two points are the least a polyline keeps.
  Click({20, 20}, Qt::ControlModifier);
  // Both ends are still there, although the click was the same kind that removed the others.
  EXPECT_EQ(M.PolylineBitmapPoints(H).size(), 2u);
}

TEST_F(VectorInteract, TheDraggedLengthIsShownAndReported) {
  // No length can be negative, so -1 shows that the event never came.
  double Reported = -1;
  V->OnDragLenEnd = [&](double Value) { Reported = Value; };
  V->SetVectorInteract(mviDragLength);
  Press({10, 10});
  Move({60, 9});
  Move({109, 9});
  EXPECT_TRUE(V->MeasureHintShown());
  // Both end pixels count: across 109 - 10 + 1 = 100, down 9 - 10 + 1 = 0, so the length is
  // exactly 100. The text uses a decimal comma.
  EXPECT_EQ(V->MeasureHintText(), "100,00 pixels");
  Release({109, 9});
  EXPECT_FALSE(V->MeasureHintShown());
  EXPECT_NEAR(Reported, 100.0, 1e-9);
  // Measuring must not leave an object behind.
  EXPECT_EQ(V->ObjectsCount(), 0);
  // The box stays inside the client area at the right and bottom edges.
  V->SetVectorInteract(mviMeasureLength);
  // This mode shows the hint at once, without a press.
  EXPECT_TRUE(V->MeasureHintShown());
  // Asks for the hint at the very last pixel. Its yellow three pixels from the corner shows that
  // the box was pushed back inside.
  V->ShowMeasureHint(V->ClientWidth() - 1, V->ClientHeight() - 1);
  const QImage Shot = V->Snapshot();
  EXPECT_EQ(Shot.pixelColor(V->ClientWidth() - 3, V->ClientHeight() - 3), QColor(0xFF, 0xFF, 0x60));
}

TEST_F(VectorInteract, TheRubberBandInvertsTheBackBufferAndLeavesNoTrace) {
  V->SetVectorInteract(mviPutBox);
  // The picture to compare with, taken before the first press.
  const QImage Clean = V->Snapshot();
  Press({50, 50});
  Move({120, 90});
  QImage Band = V->Snapshot();
  const QRgb C = Clean.pixel(50, 50), B = Band.pixel(50, 50);
  EXPECT_EQ(qRed(B), 255 - qRed(C));
  EXPECT_EQ(qGreen(B), 255 - qGreen(C));
  // Two opposite corners of the band look alike because the ground under both has one colour.
  EXPECT_EQ(Band.pixel(120, 90), Band.pixel(50, 50));
  // A pixel inside the band is untouched: only the outline is drawn.
  EXPECT_EQ(Band.pixel(80, 70), Clean.pixel(80, 70));
  Move({100, 60});
  Band = V->Snapshot();
  // The band has shrunk, so the old corner must have its first colour back.
  EXPECT_EQ(Band.pixel(120, 90), Clean.pixel(120, 90));
  EXPECT_EQ(Band.pixel(100, 60), Band.pixel(50, 50));
  Release({100, 60});
  V->SetVectorInteract(0);
  // The release has made a box, which has to go before the picture can equal the first one.
  V->Objects().RemoveAllObjects();
  // Gives a pending repaint time to run before the last picture is taken.
  QTest::qWait(20);
  const QImage After = V->Snapshot();
  // Counts every differing pixel, though only the first five are reported one by one.
  int Differ = 0;
  for (int Y = 0; Y < After.height(); ++Y)
    for (int X = 0; X < After.width(); ++X)
      if (After.pixel(X, Y) != Clean.pixel(X, Y) && Differ++ < 5) ADD_FAILURE() << X << "," << Y;
  EXPECT_EQ(Differ, 0);
}

TEST_F(VectorInteract, EventsComeInTheirOrder) {
  std::vector<std::string> Trace;
  TPxVectModel& M = V->Objects();
  M.OnVectorialChanged = [&] { Trace.push_back("Changed"); };
  M.OnSelectObject = [&] { Trace.push_back("Select"); };
  V->OnNewObject = [&](int H) { Trace.push_back("New " + std::to_string(H)); };
  V->OnUserSelectObject = [&](int H) { Trace.push_back("UserSelect " + std::to_string(H)); };
  V->OnUserDeselectObject = [&](int H) { Trace.push_back("UserDeselect " + std::to_string(H)); };
  V->OnObjectClick = [&](int H) { Trace.push_back("Click " + std::to_string(H)); };
  V->OnObjectMoveResize = [&](int H, int Grip, int& DX, int& DY) {
    Trace.push_back("MoveResize " + std::to_string(H) + " " + std::to_string(Grip) + " " + std::to_string(DX) + "," +
                    std::to_string(DY));
  };
  V->SetVectorInteract(mviPutBox);
  Drag({10, 10}, {50, 50});
  EXPECT_EQ(Trace, (std::vector<std::string>{"Changed", "Select", "New 0", "Select", "Changed"}));
  // The events of making the box are done with; the move is recorded from an empty list.
  Trace.clear();
  V->SetVectorInteract(mviEditObjects);
  // On the top edge, but 10 pixels from the corner and 20 from the middle, so it takes the body
  // grip 3 and not a resizing one.
  Press({20, 10});
  Move({22, 10});
  Move({25, 11});
  Release({25, 11});
  // The steps are counted from the last position, not from the press: 20 to 22 gives 2,0, then
  // 22,10 to 25,11 gives 3,1.
  EXPECT_EQ(Trace,
            (std::vector<std::string>{"Changed", "MoveResize 0 3 2,0", "MoveResize 0 3 3,1", "Changed", "Click 0"}));
  // Added before the list is cleared, so the events of this call are not in the next comparison.
  AddBox(200, 200, 240, 240);
  Trace.clear();
  Click({220, 220});
  // Object 0 is still selected from the drag, so it is let go before object 1 is taken.
  EXPECT_EQ(Trace, (std::vector<std::string>{"UserDeselect 0", "Select", "Select", "UserSelect 1", "Click 1"}));
}

TEST_F(VectorInteract, AClickThatChangesNothingLeavesNoUndo) {
  TPxVectModel& M = V->Objects();
  M.SetObjAutoUndo(true);
  M.SetObjUndoLimit(5);
  AddBox(10, 10, 40, 40);
  V->SetVectorInteract(mviEditObjects);
  Click({20, 20});
  // Covers the box added by code as well: neither that nor the click leaves an undo step.
  EXPECT_EQ(M.ObjUndoCount(), 0);
  Drag({20, 20}, {30, 30});
  // The drag moved the object in more than one step, yet makes a single undo step.
  EXPECT_EQ(M.ObjUndoCount(), 1);
}

TEST_F(VectorInteract, OnlyOneMemberIsKeptAndTheViewsInteractionEndsIt) {
  V->SetMouseInteract(miZoom);
  V->SetVectorInteract(mviPutBox | mviPutLine);
  EXPECT_EQ(V->VectorInteract(), mviPutLine);
  // The two sets of interactions exclude each other here: choosing one for objects ends the
  // zooming.
  EXPECT_EQ(V->MouseInteract(), 0);
  V->SetVectorInteract(mviPutLine | mviPutBox | mviDragToPut);
  // The same two members as before, but now mviPutLine is already set and mviDragToPut comes
  // along; the box is kept, and the flag stays beside it.
  EXPECT_EQ(V->VectorInteract(), mviPutBox | mviDragToPut);
  V->SetVectorInteract(mviMeasureLength | mviPutBox);
  EXPECT_EQ(V->VectorInteract(), mviMeasureLength);
  V->SetMouseInteract(miSelect);
  // Measuring may go on beside the view's own selecting, unlike the editing of objects below.
  EXPECT_EQ(V->VectorInteract(), mviMeasureLength);
  V->SetVectorInteract(mviEditObjects);
  V->SetMouseInteract(miSelect);
  EXPECT_EQ(V->VectorInteract(), 0u);
}

}  // namespace
}  // namespace vindral

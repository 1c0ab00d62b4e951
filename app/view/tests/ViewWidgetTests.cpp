// The view widget: painting into the back buffer and the mouse modes, driven
// by real mouse events.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include "app/view/PxViewCursors.h"
#include "app/view/VUvidaZaDaze.h"
#include "imaging/processing/PxMagicWand.h"

using namespace vindral;

namespace {

// Corners are inclusive, as in the mask's X1..Y2, so a selection of the one pixel (50, 25) is {50,
// 25, 50, 25}. The defaulted comparison lets EXPECT_EQ check all four bounds at once.
struct TBox {
  int X1, Y1, X2, Y2;
  bool operator==(const TBox&) const = default;
};
// GoogleTest finds this by argument-dependent lookup and prints both boxes when a comparison
// fails, so it has to stay in the same namespace as TBox.
std::ostream& operator<<(std::ostream& O, const TBox& B) {
  return O << "(" << B.X1 << "," << B.Y1 << ")-(" << B.X2 << "," << B.Y2 << ")";
}

// A 400 x 300 view showing a 200 x 150 image at 100 %: bitmap (0, 0) lies
// at client (100, 75).
struct TViewFixture {
  VUvidaZaDaze View;
  TViewFixture() {
    View.resize(400, 300);
    // Both bars stay hidden so that the viewport keeps the full 400 x 300. The client coordinates
    // in the tests rest on the centring (400 - 200) / 2 = 100 and (300 - 150) / 2 = 75.
    View.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    View.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TPxBitmap* B = View.IEBitmap();
    B->Allocate(200, 150, px24RGB);
    // Colour encodes position: blue is x, green is y, red is x xor y. Both sizes are below 256, so
    // no cast wraps, and a wrong offset or swapped channel shows up as a wrong colour.
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 200; ++x)
        B->SetRGB(x, y, TRGB{static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(x ^ y)});
    View.show();
    View.Update();
  }
  // Mouse events must go to the viewport, not to the scroll area around it. Their positions are
  // then client coordinates; subtract (100, 75) for bitmap coordinates at 100 %.
  QWidget* Port() { return View.viewport(); }
};

}  // namespace

TEST(ViewPainting, ShowsAlphaOverTheChessboard) {
  TViewFixture F;
  F.View.SetBackgroundStyle(iebsChessboard);
  F.View.SetBackground(0x00FF00);
  TPxBitmap* A = F.View.IEBitmap()->GetAlphaChannel();
  A->Fill(255);
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 100; ++x) A->SetByte(x, y, 0);
  // The full flag is cleared by hand, apart from the bytes, now that columns 0 to 99 hold alpha 0.
  A->SetFull(false);
  F.View.Update();
  QImage Shot = F.View.Snapshot();
  ASSERT_EQ(Shot.size(), QSize(400, 300));
  EXPECT_EQ(Shot.format(), QImage::Format_BGR888);
  // Outside the image: the background colour.
  EXPECT_EQ(Shot.pixel(10, 10), qRgb(0, 255, 0));
  // Transparent part: the two chessboard squares, 8 pixels each, from the image's corner.
  EXPECT_EQ(Shot.pixel(100, 75), qRgb(255, 255, 255));
  // Eight pixels to the right is the next square, hence grey. Eight right and eight down crosses
  // two borders and is white again.
  EXPECT_EQ(Shot.pixel(108, 75), qRgb(192, 192, 192));
  EXPECT_EQ(Shot.pixel(108, 83), qRgb(255, 255, 255));
  // Opaque part: the image itself (x, y, x xor y as blue, green, red).
  EXPECT_EQ(Shot.pixel(100 + 150, 75 + 20), qRgb(150 ^ 20, 20, 150));
  // Half transparent: half way between the square and the pixel, rounded.
  A->SetByte(150, 20, 128);
  F.View.Update();
  Shot = F.View.Snapshot();
  // Bitmap (150, 20) lies in square (18, 2), an even sum and therefore white, so 255 is the
  // background term. Adding 127 before dividing by 255 rounds to nearest: green gives (20 * 128 +
  // 255 * 127 + 127) / 255 = 137, blue 202 and red 192.
  EXPECT_EQ(Shot.pixel(100 + 150, 75 + 20),
            qRgb(((150 ^ 20) * 128 + 255 * 127 + 127) / 255, (20 * 128 + 255 * 127 + 127) / 255,
                 (150 * 128 + 255 * 127 + 127) / 255));
}

TEST(ViewPainting, BackBufferFollowsTheClientSizeInTwentyFourBits) {
  TViewFixture F;
  int Drawn = 0;
  F.View.OnBackBufferDrawn = [&](VUvidaZaDaze*) { ++Drawn; };
  F.View.resize(333, 222);
  QImage Shot = F.View.Snapshot();
  EXPECT_EQ(Shot.size(), QSize(333, 222));
  EXPECT_EQ(F.View.BackBuffer().PixelFormat(), pf24bit);
  // Only a lower bound is checked, because the resize and the snapshot may each cause a drawing.
  EXPECT_GE(Drawn, 1);
  // A locked view keeps its buffer until the last unlock.
  F.View.LockPaint();
  F.View.LockPaint();
  F.View.UnlockPaint();
  // Locks are counted: two locks and one unlock leave the view locked.
  EXPECT_EQ(F.View.PaintLockCount(), 1);
  F.View.UnlockPaint();
  EXPECT_EQ(F.View.PaintLockCount(), 0);
}

TEST(ViewPainting, At400PercentEveryPixelIsAFourByFourBlock) {
  TViewFixture F;
  F.View.SetZoom(400);
  // The view position is in zoomed pixels, not bitmap pixels: 40 / 4 = 10 and 60 / 4 = 15.
  F.View.SetViewXY(40, 60);  // bitmap (10, 15) at the client's corner
  QImage Shot = F.View.Snapshot();
  TPxBitmap* B = F.View.IEBitmap();
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      // Integer division makes the 4 x 4 blocks: client (7, 9) expects bitmap (10 + 1, 15 + 2) =
      // (11, 17). The client covers bitmap columns 10 to 109 and rows 15 to 89, all inside the
      // image.
      const TRGB C = B->GetRGB(10 + x / 4, 15 + y / 4);
      // ASSERT stops at the first wrong pixel; EXPECT could report up to 120000 of them.
      ASSERT_EQ(Shot.pixel(x, y), qRgb(C.r, C.g, C.b)) << x << "," << y;
    }
}

TEST(ViewPainting, ZoomsAndScrollsTheLayersTogether) {
  TViewFixture F;
  const int Top = F.View.AddLayer();
  TPxBitmap* L = F.View.LayerBitmap(Top);
  L->Fill(0xFF0000);  // blue
  // The new layer becomes wholly transparent first, then the loop below makes its top left 10 x 10
  // block opaque. Both the blue and the layer underneath can then be checked in one shot.
  L->GetAlphaChannel()->Fill(0);
  L->GetAlphaChannel()->SetFull(false);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) L->SetAlpha(x, y, 255);
  F.View.Update();
  // At 33 % a screen pixel stands for about three bitmap pixels, so the opaque block is only about
  // three pixels wide on screen.
  F.View.SetZoom(33);
  QImage Shot = F.View.Snapshot();
  // The view's own conversion supplies the positions, since the image's centred corner depends on
  // how 33 % is rounded.
  const int X = F.View.XBmp2Scr(0), Y = F.View.YBmp2Scr(0);
  EXPECT_EQ(Shot.pixel(X, Y), qRgb(0, 0, 255));  // the layer's opaque block, exactly
  // Row 50 is well below the ten opaque rows, so the bottom layer has to show through here.
  const int Y2 = F.View.YBmp2Scr(50);
  // The screen point is mapped back instead of reading row 50 directly: several bitmap rows fall
  // on one screen row, and the round trip need not return 50.
  const TRGB Under = F.View.LayerBitmap(0)->GetRGB(F.View.XScr2Bmp(X), F.View.YScr2Bmp(Y2));
  EXPECT_EQ(Shot.pixel(X, Y2), qRgb(Under.r, Under.g, Under.b));
}

TEST(ViewMouse, DragsSelectAsTheModeSays) {
  struct {
    const char* Name;
    TPxMouseInteract Mode;
    Qt::KeyboardModifiers Keys;
    std::vector<QPoint> Path;  // press, moves, release at the last
    bool DoubleClickEnds;
    // Expected inclusive bounds in bitmap pixels. For the first case, client (110, 85) and (130,
    // 95) minus (100, 75) give {10, 10, 30, 20}. The Ctrl circle takes the longer side, 40, for
    // both axes and so reaches 50. The polygon and lasso cases stop at 49, one short of their
    // corner at 50.
    TBox Box;
  } Cases[] = {
      {"rectangle", miSelect, Qt::NoModifier, {{110, 85}, {120, 90}, {130, 95}}, false, {10, 10, 30, 20}},
      {"rectangle backwards", miSelect, Qt::NoModifier, {{130, 95}, {110, 85}}, false, {10, 10, 30, 20}},
      {"rectangle past the image", miSelect, Qt::NoModifier, {{290, 215}, {390, 290}}, false, {190, 140, 199, 149}},
      {"ellipse", miSelectCircle, Qt::NoModifier, {{110, 85}, {150, 105}}, false, {10, 10, 50, 30}},
      {"Ctrl circle", miSelectCircle, Qt::ControlModifier, {{110, 85}, {150, 95}}, false, {10, 10, 50, 50}},
      {"polygon", miSelectPolygon, Qt::NoModifier, {{110, 85}, {150, 85}, {110, 125}}, true, {10, 10, 49, 49}},
      {"lasso", miSelectLasso, Qt::NoModifier, {{110, 85}, {150, 85}, {150, 125}, {110, 125}}, false, {10, 10, 49, 49}},
      // Blue x, green y and red x xor y within 15 of (50, 25): the region
      // the press finds, wherever the mouse goes afterwards.
      {"magic wand", miSelectMagicWand, Qt::NoModifier, {{150, 100}, {180, 120}}, false, {37, 10, 63, 35}},
  };
  for (auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Each case gets a fresh view, so no selection or pending point carries over from the case
    // before.
    TViewFixture F;
    int Changes = 0;
    F.View.OnSelectionChange = [&](VUvidaZaDaze*) { ++Changes; };
    F.View.SetMouseInteract(C.Mode);
    // A polygon is built from separate clicks and closed by a double click on the last point; the
    // other modes are one press, its moves and a release.
    if (C.Mode == miSelectPolygon) {
      for (size_t i = 0; i + 1 < C.Path.size(); ++i) QTest::mouseClick(F.Port(), Qt::LeftButton, C.Keys, C.Path[i]);
      QTest::mouseDClick(F.Port(), Qt::LeftButton, C.Keys, C.Path.back());
    } else {
      QTest::mousePress(F.Port(), Qt::LeftButton, C.Keys, C.Path.front());
      // The moves start at the second point and include the last, so the release happens where the
      // mouse already is.
      for (size_t i = 1; i < C.Path.size(); ++i) QTest::mouseMove(F.Port(), C.Path[i]);
      QTest::mouseRelease(F.Port(), Qt::LeftButton, C.Keys, C.Path.back());
    }
    ASSERT_TRUE(F.View.HasSelection());
    TPxMask* M = F.View.SelectionMask();
    // The extra parentheses are needed: braces do not protect commas in a macro argument, so the
    // preprocessor would split the box into several arguments.
    EXPECT_EQ((TBox{M->X1, M->Y1, M->X2, M->Y2}), C.Box);
    EXPECT_GE(Changes, 1);
    // The points gathered during the drag must be used up once the selection is made, or they
    // would leak into the next one.
    EXPECT_EQ(F.View.Model().PendingSelectionPoints(), 0);
  }
}

TEST(ViewMouse, ShiftAddsAndAClickRemovesTheSelection) {
  TViewFixture F;
  F.View.SetMouseInteract(miSelect);
  QTest::mousePress(F.Port(), Qt::LeftButton, Qt::NoModifier, QPoint(110, 85));
  QTest::mouseMove(F.Port(), QPoint(120, 95));
  QTest::mouseRelease(F.Port(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 95));
  // Shift at the press keeps the first rectangle, 10 to 20 on both axes, and adds one from (100,
  // 75) to (110, 85).
  QTest::mousePress(F.Port(), Qt::LeftButton, Qt::ShiftModifier, QPoint(200, 150));
  QTest::mouseMove(F.Port(), QPoint(210, 160));
  QTest::mouseRelease(F.Port(), Qt::LeftButton, Qt::ShiftModifier, QPoint(210, 160));
  TPxMask* M = F.View.SelectionMask();
  EXPECT_EQ((TBox{M->X1, M->Y1, M->X2, M->Y2}), (TBox{10, 10, 110, 85}));
  // (50, 50) is inside the common bounds but in neither rectangle, which shows that the mask holds
  // two parts and not their bounding box.
  EXPECT_FALSE(M->IsPointInside(50, 50));
  // Without Shift and without any movement the click makes no new rectangle; it just drops what
  // was selected.
  QTest::mouseClick(F.Port(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
  EXPECT_FALSE(F.View.HasSelection());
  // The mask object is still there after the selection has gone; it is merely empty.
  EXPECT_TRUE(F.View.SelectionMask()->IsEmpty());
}

TEST(ViewMouse, SelectZoomShowsTheDraggedRectangle) {
  TViewFixture F;
  F.View.SetMouseInteract(miSelectZoom);
  QTest::mousePress(F.Port(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 75));
  QTest::mouseMove(F.Port(), QPoint(130, 90));
  // The release point differs from the last move, and it is the release that counts: bitmap (0, 0)
  // to (49, 24) is 50 x 25 pixels.
  QTest::mouseRelease(F.Port(), Qt::LeftButton, Qt::NoModifier, QPoint(149, 99));
  // The smaller factor wins so that the whole rectangle fits: 400 / 50 = 8 against 300 / 25 = 12,
  // hence 800 %.
  EXPECT_DOUBLE_EQ(F.View.Zoom(), 800);  // 50 x 25 pixels into 400 x 300
  TRect V = F.View.VisibleBitmapRect();
  EXPECT_EQ(V.Left, 0);
  EXPECT_EQ(V.Top, 0);
  // 400 / 8 = 50 columns are visible, 0 to 49 inclusive. The bottom is left unchecked, as 300 / 8
  // = 37.5 rows show more than the 25 dragged.
  EXPECT_EQ(V.Right, 49);
  EXPECT_FALSE(F.View.HasSelection());
}

TEST(ViewMouse, ZoomClicksZoomAndDragsScroll) {
  TViewFixture F;
  std::vector<TPxViewChange> Changes;
  F.View.OnViewChange = [&](VUvidaZaDaze*, TPxViewChange C) { Changes.push_back(C); };
  // With both modes on, the view has to tell them apart by movement: a click in place zooms, a
  // drag scrolls.
  F.View.SetMouseInteract(miZoom | miScroll);
  QTest::mouseClick(F.Port(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
  EXPECT_DOUBLE_EQ(F.View.Zoom(), 200);
  QTest::mouseClick(F.Port(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
  EXPECT_DOUBLE_EQ(F.View.Zoom(), 300);
  QTest::mouseClick(F.Port(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
  EXPECT_DOUBLE_EQ(F.View.Zoom(), 400);
  QTest::mouseClick(F.Port(), Qt::RightButton, Qt::NoModifier, QPoint(200, 150));
  EXPECT_DOUBLE_EQ(F.View.Zoom(), 300);
  ASSERT_FALSE(Changes.empty());
  EXPECT_EQ(Changes.back(), ievcZoom);
  // Taken after the zooming, because the scroll checks below are relative to wherever the clicks
  // left the view.
  const int X = F.View.ViewX(), Y = F.View.ViewY();
  QTest::mousePress(F.Port(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
  QTest::mouseMove(F.Port(), QPoint(190, 145));
  QTest::mouseMove(F.Port(), QPoint(180, 140));
  QTest::mouseRelease(F.Port(), Qt::LeftButton, Qt::NoModifier, QPoint(180, 140));
  // The image follows the mouse, so dragging 20 left and 10 up raises the view position by 20 and
  // 10, in client pixels whatever the zoom.
  EXPECT_EQ(F.View.ViewX(), X + 20);
  EXPECT_EQ(F.View.ViewY(), Y + 10);
  EXPECT_DOUBLE_EQ(F.View.Zoom(), 300);
  // The drag must report a scroll and, being no click, must not zoom on its release.
  EXPECT_EQ(Changes.back(), ievcScroll);
}

TEST(ViewMouse, MagicWandSelectsTheRegionWithTheViewsTolerance) {
  TViewFixture F;
  ASSERT_TRUE(VUvidaZaDaze::MagicWandAvailable());
  F.View.SetMouseInteract(miSelectMagicWand);
  F.View.SetMagicWandTolerance(0);
  // Every pixel of the fixture differs from its neighbours: one pixel.
  QTest::mouseClick(F.Port(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
  // This pointer is used again after later selections, so the test relies on the view changing its
  // mask in place.
  TPxMask* M = F.View.SelectionMask();
  EXPECT_EQ((TBox{M->X1, M->Y1, M->X2, M->Y2}), (TBox{50, 25, 50, 25}));
  // The outline of a single pixel comes to 8 entries.
  EXPECT_EQ(F.View.SelectionPolygon().size(), 8u);
  // Shift adds a second region.
  QTest::mouseClick(F.Port(), Qt::LeftButton, Qt::ShiftModifier, QPoint(160, 110));
  EXPECT_EQ((TBox{M->X1, M->Y1, M->X2, M->Y2}), (TBox{50, 25, 60, 35}));
  // (55, 30) lies between the two selected pixels (50, 25) and (60, 35), so it must stay outside
  // although the bounds enclose it.
  EXPECT_FALSE(M->IsPointInside(55, 30));
  // The mask is the region itself.
  F.View.SetMagicWandTolerance(15);
  ASSERT_TRUE(F.View.SelectMagicWand(50, 25));
  TPxMask Region;
  // The reference mask has the image's size and one bit per pixel. It is filled by calling the
  // wand directly with the same start point and tolerance, so every bit can be compared, not just
  // the bounds.
  Region.AllocateBits(200, 150, 1);
  MagicWandMask(*F.View.IEBitmap(), 50, 25, false, 15, Region, 1);
  for (int Y = 0; Y < 150; ++Y)
    for (int X = 0; X < 200; ++X) ASSERT_EQ(M->GetPixel(X, Y), Region.GetPixel(X, Y)) << X << "," << Y;
  // Outside the image nothing changes.
  EXPECT_FALSE(F.View.SelectMagicWand(200, 10));
  EXPECT_TRUE(F.View.HasSelection());
}

TEST(ViewMouse, ReportsRawAndClampedPressPoints) {
  TViewFixture F;
  std::vector<QPoint> Downs;
  F.View.OnMouseDown = [&](VUvidaZaDaze*, Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
    Downs.push_back(QPoint(X, Y));
  };
  // The press is left of and below the image, which covers client columns 100 to 299 and rows 75
  // to 224.
  QTest::mousePress(F.Port(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 290));
  QTest::mouseRelease(F.Port(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 290));
  ASSERT_EQ(Downs.size(), 1u);
  EXPECT_EQ(F.View.RawPressPoint(), QPoint(20, 290));
  // Clamping goes to the nearest image pixel on each axis: 20 becomes 100, and 290 becomes 75 +
  // 149 = 224.
  EXPECT_EQ(F.View.PressPoint(), QPoint(100, 224));
}

TEST(ViewNotifications, BitmapCallbacksHearLayerChangesAndTheEnd) {
  std::vector<bool> Calls;
  {
    // The view lives in an inner scope and the record outside it, because the last call arrives
    // while the view is being destroyed.
    TViewFixture F;
    F.View.RegisterBitmapChangeEvent([&](bool Destroying) { Calls.push_back(Destroying); });
    // This callback would also record false, so if its removal failed the list would hold extra
    // entries.
    const int Gone = F.View.RegisterBitmapChangeEvent([&](bool) { Calls.push_back(false); });
    F.View.RemoveBitmapChangeEvent(Gone);
    F.View.AddLayer();
    // A layer just added becomes the current one, which is why going back to layer 0 counts as a
    // second change.
    EXPECT_EQ(F.View.IEBitmap(), F.View.LayerBitmap(1));
    F.View.SetCurrentLayer(0);
  }
  // One false for AddLayer, one for SetCurrentLayer and a final true from the destructor.
  EXPECT_EQ(Calls, (std::vector<bool>{false, false, true}));
}

TEST(ViewNavigator, ShowsTheVisiblePartAndMovesIt) {
  VUvidaZaDaze Source;
  Source.resize(400, 300);
  Source.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Source.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Source.IEBitmap()->Allocate(400, 300, px24RGB);
  Source.IEBitmap()->Fill(0x00FF00);
  Source.show();
  Source.Update();
  Source.SetZoom(400);
  Source.SetViewXY(0, 0);
  // Declared after Source, so it is destroyed first and its source outlives it.
  VUvidaZaDaze Nav;
  Nav.resize(200, 150);
  Nav.SetScrollBarsShown(false);
  Nav.SetNavigatorSource(&Source);
  Nav.show();
  Nav.Update();
  // The navigator shows the whole image at 50 %; the source shows 100 x 75 pixels of it.
  EXPECT_EQ(Nav.NavigatorFrame(), QRect(0, 0, 50, 37));
  QImage Shot = Nav.Snapshot();
  // Column 1 is on the left border of the frame, drawn in red; (100, 100) is far from the frame
  // and shows the green image.
  EXPECT_EQ(Shot.pixel(1, 20), qRgb(255, 0, 0));
  EXPECT_EQ(Shot.pixel(100, 100), qRgb(0, 255, 0));
  // A click outside the frame centres the source's view there.
  QTest::mouseClick(Nav.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 75));
  // Navigator (100, 75) is bitmap (200, 150) at 50 %. The tolerance of 1 allows for an even number
  // of visible columns having no middle pixel.
  TRect V = Source.VisibleBitmapRect();
  EXPECT_NEAR((V.Left + V.Right) / 2.0, 201, 1);
  EXPECT_NEAR((V.Top + V.Bottom) / 2.0, 151, 1);
  EXPECT_DOUBLE_EQ(Source.Zoom(), 400);
  // Dragging the frame by 10 navigator pixels moves the source by 20 bitmap pixels.
  const int X = Source.ViewX();
  // The press must land inside the frame to drag it; outside, it would recentre the view as above.
  const QPoint C = Nav.NavigatorFrame().center();
  QTest::mousePress(Nav.viewport(), Qt::LeftButton, Qt::NoModifier, C);
  QTest::mouseMove(Nav.viewport(), C + QPoint(10, 0));
  QTest::mouseRelease(Nav.viewport(), Qt::LeftButton, Qt::NoModifier, C + QPoint(10, 0));
  // The 20 bitmap pixels are 80 view pixels at 400 %, and the tolerance of 4 is one bitmap pixel.
  EXPECT_NEAR(Source.ViewX(), X + 80, 4);
}

TEST(ViewPainting, PaintsItsBackgroundIntoABitmap) {
  VUvidaZaDaze View;
  View.SetBackgroundStyle(iebsChessboard);
  TBitmap Target;
  Target.SetPixelFormat(pf24bit);
  Target.SetSize(20, 20);
  // The view is never shown here: painting the background needs just the target bitmap, and the
  // squares start at its corner.
  View.PaintBackgroundTo(Target);
  EXPECT_EQ(Target.Image().pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(Target.Image().pixel(8, 0), qRgb(192, 192, 192));
  View.SetBackgroundStyle(iebsSolid);
  // Red is in the low byte of this colour value, so 0x0000FF is red, whereas qRgb takes red first.
  View.SetBackground(0x0000FF);
  View.PaintBackgroundTo(Target);
  EXPECT_EQ(Target.Image().pixel(9, 9), qRgb(255, 0, 0));
}

TEST(ViewMouse, DraggingPastTheEdgeScrollsAndKeepsThePressedPixel) {
  TViewFixture F;
  F.View.SetZoom(400);
  F.View.SetViewXY(0, 0);
  F.View.SetMouseInteract(miSelect);
  QTest::mousePress(F.Port(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  // 450 lies 51 columns beyond the last client column, 399, and the view scrolls by just that
  // amount.
  QTest::mouseMove(F.Port(), QPoint(450, 10));
  QTest::mouseRelease(F.Port(), Qt::LeftButton, Qt::NoModifier, QPoint(450, 10));
  EXPECT_EQ(F.View.ViewX(), 51);
  TPxMask* M = F.View.SelectionMask();
  // Press at bitmap (2, 2); the release is clamped to client 399, bitmap (399 + 51 + 0.5) / 4.
  EXPECT_EQ((TBox{M->X1, M->Y1, M->X2, M->Y2}), (TBox{2, 2, 112, 2}));
}

TEST(ViewMouse, ShowsCursorsByNumber) {
  VUvidaZaDaze View;
  View.SetCursorNumber(1790);
  EXPECT_EQ(View.viewport()->cursor().shape(), Qt::SizeAllCursor);
  // The number has to be registered before a view asks for it; 1790 above works without any
  // registration in this test.
  RegisterViewCursor(17802, QCursor(Qt::WaitCursor));
  View.SetCursorNumber(17802);
  EXPECT_EQ(View.viewport()->cursor().shape(), Qt::WaitCursor);
  EXPECT_EQ(View.CursorNumber(), 17802);
}

TEST(ViewPainting, StoppedUpdatesWaitForTheLastResume) {
  TViewFixture F;
  int Drawn = 0;
  F.View.OnBackBufferDrawn = [&](VUvidaZaDaze*) { ++Drawn; };
  // Bring the buffer up to date first and then reset the counter, so that drawing left over from
  // the setup is not counted.
  F.View.Snapshot();
  Drawn = 0;
  F.View.LockUpdate();
  F.View.LockUpdate();
  F.View.AddLayer();  // image grows under stopped updates: the scroll range waits
  F.View.LayerBitmap(1)->Allocate(900, 150, px24RGB);
  F.View.LayerBitmap(0)->Allocate(900, 150, px24RGB);
  F.View.UnlockUpdate();
  // One of the two locks still holds, so the range is the old one even though both layers are
  // already 900 wide.
  EXPECT_EQ(F.View.horizontalScrollBar()->maximum(), 0);
  F.View.UnlockUpdate();
  // 900 - 400 = 500. The range is kept up although the bars themselves are hidden.
  EXPECT_EQ(F.View.horizontalScrollBar()->maximum(), 500);
  F.View.Snapshot();
  // All the changes made under the locks end in a single drawing.
  EXPECT_EQ(Drawn, 1);
}

namespace {
// Whether the screen shows something over the back buffer (a rubber band) inside Area.
bool ScreenDiffersIn(TViewFixture& F, QRect Area) {
  // Both images are brought to one format so that a pixel differs only by colour. The snapshot
  // gives the buffer alone, while the grab paints the widget with what lies on top.
  const QImage Buffer = F.View.Snapshot().convertToFormat(QImage::Format_RGB32);
  const QImage Screen = F.Port()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // QRect's bottom and right are inclusive, hence the <= in both loops.
  for (int y = Area.top(); y <= Area.bottom(); ++y)
    for (int x = Area.left(); x <= Area.right(); ++x)
      if (Buffer.pixel(x, y) != Screen.pixel(x, y)) return true;
  return false;
}
}  // namespace

TEST(ViewMouse, PolygonsTakeFreehandStretchesAndForgetAnUnfinishedOneOnAModeChange) {
  TViewFixture F;
  F.View.SetMouseInteract(miSelectPolygon);
  // The open side follows the mouse between clicks.
  QTest::mouseClick(F.Port(), Qt::LeftButton, Qt::NoModifier, QPoint(110, 85));
  QTest::mouseMove(F.Port(), QPoint(190, 85));
  // The strip lies midway between the corner at 110 and the mouse at 190, three rows high around
  // row 85, so it misses the corner marks and still meets the line.
  EXPECT_TRUE(ScreenDiffersIn(F, QRect(140, 84, 20, 3)));
  // Three corners left unfinished must not come back in the next polygon.
  QTest::mouseClick(F.Port(), Qt::LeftButton, Qt::NoModifier, QPoint(190, 85));
  QTest::mouseClick(F.Port(), Qt::LeftButton, Qt::NoModifier, QPoint(190, 135));
  F.View.SetMouseInteract(miSelect);
  // Leaving the mode must drop the three corners at once, not when the next polygon starts.
  EXPECT_EQ(F.View.Model().PendingSelectionPoints(), 0);
  F.View.SetMouseInteract(miSelectPolygon);
  // A drag adds the points it passes, then a double click closes the polygon.
  QTest::mousePress(F.Port(), Qt::LeftButton, Qt::NoModifier, QPoint(110, 85));
  // Each move with the button held adds a point, so this drag supplies three corners and the
  // double click below the fourth.
  QTest::mouseMove(F.Port(), QPoint(150, 85));
  QTest::mouseMove(F.Port(), QPoint(150, 125));
  QTest::mouseRelease(F.Port(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 125));
  QTest::mouseDClick(F.Port(), Qt::LeftButton, Qt::NoModifier, QPoint(110, 125));
  ASSERT_TRUE(F.View.HasSelection());
  TPxMask* M = F.View.SelectionMask();
  // A leftover corner at client (190, 135) would have stretched the box to (89, 59).
  EXPECT_EQ((TBox{M->X1, M->Y1, M->X2, M->Y2}), (TBox{10, 10, 49, 49}));
}

TEST(ViewMouse, TheCtrlCircleBandShowsTheCircleToBeSelected) {
  TViewFixture F;
  F.View.SetMouseInteract(miSelectCircle);
  QTest::mousePress(F.Port(), Qt::LeftButton, Qt::ControlModifier, QPoint(110, 85));
  // The event is built by hand because QTest::mouseMove has no parameter for modifiers, and here
  // Ctrl and the left button must both be held.
  QMouseEvent Move(QEvent::MouseMove, QPointF(150, 95), F.Port()->mapToGlobal(QPointF(150, 95)), Qt::NoButton,
                   Qt::LeftButton, Qt::ControlModifier);
  // sendEvent delivers at once, so the band is already updated when the next line looks at the
  // screen.
  QApplication::sendEvent(F.Port(), &Move);
  // Bitmap box 10..50 on both axes: the band's bottom lies at client row 125.
  EXPECT_TRUE(ScreenDiffersIn(F, QRect(120, 124, 20, 3)));
  QTest::mouseRelease(F.Port(), Qt::LeftButton, Qt::ControlModifier, QPoint(150, 95));
  TPxMask* M = F.View.SelectionMask();
  EXPECT_EQ((TBox{M->X1, M->Y1, M->X2, M->Y2}), (TBox{10, 10, 50, 50}));
}

TEST(ViewWidget, ClearsToOneEmptyLayerAndAutoFitFollowsImageAndSize) {
  // The view reports its end to the event as well: the record outlives it.
  std::vector<bool> Calls;
  TViewFixture F;
  TPxBitmap* Bottom = F.View.LayerBitmap(0);
  F.View.AddLayer();
  F.View.SelectAll();
  F.View.RegisterBitmapChangeEvent([&](bool Destroying) { Calls.push_back(Destroying); });
  F.View.Clear();
  EXPECT_EQ(F.View.LayerCount(), 1);
  // Clearing keeps the bottom layer's bitmap object and only empties it, so pointers to it remain
  // valid.
  EXPECT_EQ(F.View.IEBitmap(), Bottom);
  EXPECT_TRUE(Bottom->IsEmpty());
  EXPECT_FALSE(F.View.HasSelection());
  // Removing a layer and emptying the other are reported as one change, not one each.
  EXPECT_EQ(Calls, (std::vector<bool>{false}));
  F.View.SetAutoFit(true);
  Bottom->Allocate(800, 600, px24RGB);
  // The bitmap was resized behind the view's back; this call tells the view, which then fits the
  // zoom again: 400 / 800 = 300 / 600 = 50 %.
  F.View.ImageChange();
  EXPECT_DOUBLE_EQ(F.View.Zoom(), 50);
  F.View.resize(200, 300);
  // The tighter side decides: 200 / 800 = 25 % against 300 / 600 = 50 %. No call is needed here,
  // as the resize itself triggers the fit.
  EXPECT_DOUBLE_EQ(F.View.Zoom(), 25);
  EXPECT_EQ(F.View.ExtentX(), 200);
}

namespace {
// A view that draws its own over the image, as the object layer does.
class TMarkingView : public VUvidaZaDaze {
 protected:
  void RenderBackBuffer() override {
    // The base class draws first; called afterwards, it would paint over the mark.
    VUvidaZaDaze::RenderBackBuffer();
    BackBuffer().Image().setPixel(0, 0, qRgb(1, 2, 3));
  }
};
}  // namespace

TEST(ViewPainting, TheBackBufferDrawnEventSeesWhatASubclassDrew) {
  TMarkingView View;
  View.resize(50, 40);
  QRgb Seen = 0;
  // The event has to fire after the whole virtual call has returned. Fired from inside the base
  // method, it would see the pixel before the mark was set.
  View.OnBackBufferDrawn = [&](VUvidaZaDaze* V) { Seen = V->BackBuffer().Image().pixel(0, 0); };
  View.Snapshot();
  EXPECT_EQ(Seen, qRgb(1, 2, 3));
}

TEST(ViewPainting, ATransitionFrameStaysOnTheScreenUntilTheNextInvalidate) {
  TViewFixture F;
  TBitmap Frame;
  Frame.SetPixelFormat(pf24bit);
  Frame.SetSize(50, 40);
  Frame.Image().fill(QColor(255, 0, 0));
  F.View.ShowTransitionFrame(Frame);
  QImage Shot = F.Port()->grab().toImage();
  // (49, 39) is the last pixel of the 50 x 40 frame, so the frame is shown at the client's corner
  // and unscaled.
  EXPECT_EQ(Shot.pixel(49, 39), qRgb(255, 0, 0));
  // Beyond the frame the screen still shows the back buffer.
  EXPECT_EQ(Shot.pixel(150, 100), F.View.Snapshot().pixel(150, 100));
  F.View.Invalidate();
  // Invalidate drops the frame, and the same pixel comes from the back buffer again.
  EXPECT_EQ(F.Port()->grab().toImage().pixel(49, 39), F.View.Snapshot().pixel(49, 39));
}

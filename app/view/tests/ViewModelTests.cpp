// The view model without a window: mapping, layers, selection and streams.
#include <gtest/gtest.h>

#include <cmath>

#include "app/view/PxViewModel.h"

using namespace vindral;

namespace {

// Calls TPxViewModel directly and compares the result with values worked out by hand. Models often
// start from Sized, which gives them a black image so that later pixels stand out. Stream tests
// save from a model, rewind, and load into the same or another one. For damaged input StreamBytes
// takes a good stream as a string, SetLE32 or a direct edit spoils a field, and FillStream makes a
// stream of it again. BoxOf turns the bounds of a mask into a value that can be compared and
// printed.
void Fill(TPxBitmap& B, TRGB C) {
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width(); ++x) B.SetRGB(x, y, C);
}

// Both corners belong to the box, as in the mask: a single pixel has X1 equal to X2.
struct TBox {
  int X1, Y1, X2, Y2;
  bool operator==(const TBox&) const = default;
};
TBox BoxOf(TPxMask& M) {
  return TBox{M.X1, M.Y1, M.X2, M.Y2};
}
std::ostream& operator<<(std::ostream& O, const TBox& B) {
  return O << "(" << B.X1 << "," << B.Y1 << ")-(" << B.X2 << "," << B.Y2 << ")";
}

// A new image size drops the selection, so this comes before any Select call.
TPxViewModel& Sized(TPxViewModel& M, int W, int H) {
  M.Bitmap()->Allocate(W, H, px24RGB);
  Fill(*M.Bitmap(), TRGB{0, 0, 0});
  return M;
}

// The whole content of a stream, to damage a copy of it byte by byte.
std::string StreamBytes(TMemoryStream& Stream) {
  // Saving leaves the position at the end, so the size is taken as it is but reading needs the
  // rewind below.
  std::string Bytes(static_cast<size_t>(Stream.Size()), '\0');
  Stream.Seek(0, soBeginning);
  Stream.Read(Bytes.data(), Stream.Size());
  return Bytes;
}

// Expects a fresh stream, and leaves it at the start, where the loaders begin to read.
void FillStream(TMemoryStream& Stream, const std::string& Bytes) {
  Stream.Write(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  Stream.Seek(0, soBeginning);
}

// Low byte first: 0x10000000 is stored as 00 00 00 10. The index is not checked, so At + 3 must
// lie inside the string.
void SetLE32(std::string& B, size_t At, uint32_t V) {
  for (int i = 0; i < 4; ++i) B[At + i] = static_cast<char>(V >> (8 * i));
}

}  // namespace

TEST(ViewMapping, RoundTripsFrom5To3200Percent) {
  const double Zooms[] = {5,   7.5, 10,  25,  33,  33.333, 50,   66.7, 99,  100,
                          101, 150, 200, 300, 333, 400,    1200, 1600, 3200};
  for (double Z : Zooms) {
    for (int Scroll : {0, 1, 7, 1000}) {
      SCOPED_TRACE(testing::Message() << "zoom " << Z << " scroll " << Scroll);
      TPxViewModel M;
      M.Bitmap()->Allocate(1000, 700, px8g);
      M.SetClientSize(640, 480);
      M.SetZoom(Z);
      M.SetViewXY(Scroll, Scroll);
      // From 100 percent on, each image pixel owns at least one client pixel, so image to client
      // and back is exact. Below that several image pixels share a client pixel, and only client
      // to image and back can be.
      if (Z >= 100) {
        for (int X = 0; X < 1000; ++X) ASSERT_EQ(M.XScr2Bmp(M.XBmp2Scr(X)), X);
        for (int Y = 0; Y < 700; ++Y) ASSERT_EQ(M.YScr2Bmp(M.YBmp2Scr(Y)), Y);
      } else {
        // A small image leaves borders: at 5 percent it takes 50 x 35 of the 640 x 480 client
        // area. The loops stay within that area, whose Right and Bottom are exclusive.
        TRect C = M.VisibleClientRect();
        for (int X = C.Left; X < C.Right; ++X) ASSERT_EQ(M.XBmp2Scr(M.XScr2Bmp(X)), X);
        for (int Y = C.Top; Y < C.Bottom; ++Y) ASSERT_EQ(M.YBmp2Scr(M.YScr2Bmp(Y)), Y);
      }
      // Every client pixel of the image area shows a pixel of the image.
      TRect C = M.VisibleClientRect();
      EXPECT_GE(M.XScr2Bmp(C.Left), 0);
      EXPECT_LT(M.XScr2Bmp(C.Right - 1), 1000);
      EXPECT_LT(M.YScr2Bmp(C.Bottom - 1), 700);
    }
  }
}

TEST(ViewMapping, PlacesPixelsAsComputedByHand) {
  // The expected values follow the middle of the client pixel: (ViewX + Client + 0.5) x 100 /
  // Zoom, rounded down. At 50 percent client 0 gives 0.5 x 2 = 1 and client 1 gives 1.5 x 2 = 3;
  // at 33 percent client 1 gives 1.5 / 0.33 = 4.5, so 4.
  struct {
    double Zoom;
    int ViewX;
    int Client, Bitmap;
  } Cases[] = {
      {400, 8, 0, 2},  {400, 8, 3, 2}, {400, 8, 4, 3},   {400, 0, 399, 99}, {50, 0, 0, 1},     {50, 0, 1, 3},
      {50, 10, 0, 21}, {33, 0, 1, 4},  {100, 17, 0, 17}, {3200, 64, 31, 2}, {3200, 64, 32, 3},
  };
  for (auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << C.Zoom << " view " << C.ViewX << " client " << C.Client);
    TPxViewModel M;
    M.SetCenter(false);
    Sized(M, 2000, 10);
    M.SetClientSize(100, 10);
    M.SetZoom(C.Zoom);
    M.SetViewXY(C.ViewX, 0);
    // The expected pixel holds only if the position was not clamped. The width of 2000 sees to
    // that: even at 33 percent it gives 660 client pixels against 100.
    EXPECT_EQ(M.ViewX(), C.ViewX);
    EXPECT_EQ(M.XScr2Bmp(C.Client), C.Bitmap);
  }
}

TEST(ViewMapping, CentresASmallImageAndClampsScrolling) {
  TPxViewModel M;
  Sized(M, 100, 50);
  M.SetClientSize(300, 200);
  M.SetZoom(100);
  // Half of what is left over: (300 - 100) / 2 = 100 and (200 - 50) / 2 = 75.
  EXPECT_EQ(M.OffsetX(), 100);
  EXPECT_EQ(M.OffsetY(), 75);
  EXPECT_EQ(M.XScr2Bmp(100), 0);
  M.SetViewXY(50, 50);
  // An image that fits has nowhere to scroll to.
  EXPECT_EQ(M.ViewX(), 0);
  M.SetZoom(400);
  EXPECT_EQ(M.ExtentX(), 400);
  // The extent less the client width: 400 - 300 = 100, which also caps the 1000 asked for next.
  EXPECT_EQ(M.MaxViewX(), 100);
  M.SetViewXY(1000, -5);
  EXPECT_EQ(M.ViewX(), 100);
  EXPECT_EQ(M.ViewY(), 0);
  M.Fit();
  // The tighter direction decides: 300 / 100 = 3 across against 200 / 50 = 4 down, so 300 percent.
  EXPECT_DOUBLE_EQ(M.Zoom(), 300);
  EXPECT_EQ(M.ExtentX(), 300);
}

TEST(ViewMapping, ZoomKeepsThePointUnderTheMouse) {
  TPxViewModel M;
  Sized(M, 1000, 1000);
  M.SetClientSize(200, 200);
  M.SetZoom(100);
  M.SetViewXY(300, 300);
  // This is 300 + 50 = 350, and it serves for y too, since image, client area and scroll position
  // are alike in both directions. Each zoom starts from the position the last one left, so errors
  // would add up.
  const int Before = M.XScr2Bmp(50);
  for (double Z : {200.0, 400.0, 1600.0, 800.0}) {
    M.SetZoomAt(Z, 50, 50);
    EXPECT_EQ(M.XScr2Bmp(50), Before) << Z;
    EXPECT_EQ(M.YScr2Bmp(50), Before) << Z;
  }
}

TEST(ViewMapping, ZoomToRectShowsTheRectangle) {
  TPxViewModel M;
  Sized(M, 1000, 1000);
  M.SetClientSize(200, 100);
  // With both corners included the rectangle is 100 x 50, and 200 / 100 = 100 / 50 = 2 gives 200
  // percent.
  M.ZoomToRect(100, 100, 199, 149);
  EXPECT_DOUBLE_EQ(M.Zoom(), 200);
  TRect V = M.VisibleBitmapRect();
  EXPECT_EQ(V.Left, 100);
  EXPECT_EQ(V.Top, 100);
  // Right and Bottom name the last visible pixel here, unlike those of VisibleClientRect.
  EXPECT_EQ(V.Right, 199);
  EXPECT_EQ(V.Bottom, 149);
}

TEST(ViewLayers, AddMoveRemoveKeepTheRightLayers) {
  TPxViewModel M;
  Sized(M, 4, 2);
  M.SetBackground(0x0000FF);  // $00BBGGRR: red
  // The new layer goes on top, becomes current, takes the size and format of the image and is
  // filled with the background colour.
  const int Added = M.AddLayer();
  EXPECT_EQ(Added, 1);
  EXPECT_EQ(M.CurrentLayerIndex(), 1);
  ASSERT_EQ(M.Bitmap()->Width(), 4);
  EXPECT_EQ(M.Bitmap()->PixelFormat(), px24RGB);
  EXPECT_EQ(M.Bitmap()->GetRGB(3, 1), (TRGB{0, 0, 255}));
  M.AddLayer();
  TPxLayer* L0 = M.Layer(0);
  TPxLayer* L1 = M.Layer(1);
  TPxLayer* L2 = M.Layer(2);
  M.SetCurrentLayerIndex(1);
  // The order L0, L1, L2 becomes L2, L0, L1. The current layer is followed as an object, so its
  // index moves from 1 to 2.
  M.MoveLayer(2, 0);
  EXPECT_EQ(M.Layer(0), L2);
  EXPECT_EQ(M.Layer(1), L0);
  EXPECT_EQ(M.Layer(2), L1);
  EXPECT_EQ(M.CurrentLayerIndex(), 2);  // still layer L1
  M.MoveLayer(0, 2);
  EXPECT_EQ(M.Layer(2), L2);
  // Removing the current top layer makes the one below current.
  M.SetCurrentLayerIndex(2);
  EXPECT_TRUE(M.RemoveLayer(2));
  EXPECT_EQ(M.CurrentLayerIndex(), 1);
  EXPECT_EQ(M.Layer(1), L1);
  // Removing another layer keeps the current one.
  EXPECT_TRUE(M.RemoveLayer(0));
  EXPECT_EQ(M.CurrentLayer(), L1);
  // The last layer is refused, so the model keeps one for Bitmap() to return.
  EXPECT_FALSE(M.RemoveLayer(0));
  EXPECT_EQ(M.LayerCount(), 1);
}

TEST(ViewLayers, MergeBlendsByAlphaAndTransparency) {
  // Blue of the first case: 50 x 128 + 30 x 127 + 127 = 10337, div 255 = 40. The lower alpha does
  // not enter the colours: with 100 below they are the same 40, 60, 105, and only the resulting
  // alpha differs. A hidden upper layer changes neither.
  struct {
    int UpperAlpha, Transparency, LowerAlpha;  // -1: no alpha channel
    bool Visible;
    TRGB Pixel;
    int Alpha;
  } Cases[] = {
      // a = (128 x 255 + 127) div 255 = 128; c = (s a + d (255 - a) + 127) div 255
      {128, 255, -1, true, TRGB{40, 60, 105}, -1},
      {-1, 128, -1, true, TRGB{40, 60, 105}, -1},
      // alpha 128 x transparency 128: a = (16384 + 127) div 255 = 64
      {128, 128, -1, true, TRGB{35, 40, 58}, -1},
      {-1, 255, -1, true, TRGB{50, 100, 200}, -1},
      {0, 255, -1, true, TRGB{30, 20, 10}, -1},
      // coverage: 128 + (100 x 127 + 127) div 255 = 178
      {128, 255, 100, true, TRGB{40, 60, 105}, 178},
      {128, 255, 100, false, TRGB{30, 20, 10}, 100},
  };
  for (auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << "alpha " << C.UpperAlpha << " transparency " << C.Transparency << " lower "
                                    << C.LowerAlpha << " visible " << C.Visible);
    TPxViewModel M;
    Sized(M, 3, 2);
    Fill(*M.Bitmap(), TRGB{30, 20, 10});
    // Asking for the alpha channel creates it, so the call is left out where the case wants none.
    if (C.LowerAlpha >= 0) M.Bitmap()->GetAlphaChannel()->Fill(C.LowerAlpha);
    M.AddLayer();
    Fill(*M.Bitmap(), TRGB{50, 100, 200});
    if (C.UpperAlpha >= 0) M.Bitmap()->GetAlphaChannel()->Fill(C.UpperAlpha);
    M.CurrentLayer()->SetTransparency(C.Transparency);
    M.CurrentLayer()->SetVisible(C.Visible);
    ASSERT_TRUE(M.MergeLayers(0, 1));
    ASSERT_EQ(M.LayerCount(), 1);
    EXPECT_EQ(M.CurrentLayerIndex(), 0);
    TPxBitmap& B = *M.Bitmap();
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(B.GetRGB(x, y), C.Pixel) << x << "," << y;
    if (C.Alpha < 0)
      EXPECT_FALSE(B.HasAlphaChannel());
    else
      EXPECT_EQ(B.GetAlpha(1, 1), C.Alpha);
  }
}

TEST(ViewLayers, MergeOfASmallerLayerChangesOnlyItsArea) {
  TPxViewModel M;
  Sized(M, 4, 3);
  M.AddLayer();
  M.Bitmap()->Allocate(2, 1, px24RGB);
  Fill(*M.Bitmap(), TRGB{9, 9, 9});
  M.MergeAll();
  // The upper layer covers only pixels 0 and 1 of row 0. The next pixel to the right and the row
  // below must stay black.
  EXPECT_EQ(M.Bitmap()->GetRGB(1, 0), (TRGB{9, 9, 9}));
  EXPECT_EQ(M.Bitmap()->GetRGB(2, 0), (TRGB{0, 0, 0}));
  EXPECT_EQ(M.Bitmap()->GetRGB(0, 1), (TRGB{0, 0, 0}));
}

TEST(ViewSelection, RectanglesIncludeBothCornersAndAreCutToTheImage) {
  // The cases are: corners in order, corners swapped, a rectangle larger than the image, its last
  // pixel alone, and one column.
  struct {
    int X1, Y1, X2, Y2;
    TBox Box;
  } Cases[] = {
      {1, 1, 3, 2, {1, 1, 3, 2}}, {3, 2, 1, 1, {1, 1, 3, 2}}, {-5, -5, 100, 100, {0, 0, 9, 7}},
      {9, 7, 9, 7, {9, 7, 9, 7}}, {0, 0, 0, 7, {0, 0, 0, 7}},
  };
  for (auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.X1 << "," << C.Y1 << " " << C.X2 << "," << C.Y2);
    TPxViewModel M;
    Sized(M, 10, 8);
    M.SelectRect(C.X1, C.Y1, C.X2, C.Y2, psoReplace);
    ASSERT_TRUE(M.HasSelection());
    EXPECT_EQ(BoxOf(M.SelectionMask()), C.Box);
    EXPECT_TRUE(M.SelectionMask().IsPointInside(C.Box.X2, C.Box.Y2));
    // Where the box ends at column 9 this asks for column 10 of a mask 10 wide, so IsPointInside
    // must answer no outside the mask too.
    EXPECT_FALSE(M.SelectionMask().IsPointInside(C.Box.X2 + 1, C.Box.Y2));
  }
  TPxViewModel M;
  Sized(M, 10, 8);
  // Nothing is left after cutting, which has to count as no selection, not as a box at the edge.
  M.SelectRect(20, 20, 30, 30, psoReplace);
  EXPECT_FALSE(M.HasSelection());
  EXPECT_TRUE(M.SelectionMask().IsEmpty());
}

TEST(ViewSelection, AllInvertAddAndRemove) {
  TPxViewModel M;
  Sized(M, 10, 8);
  M.SelectAll();
  EXPECT_EQ(BoxOf(M.SelectionMask()), (TBox{0, 0, 9, 7}));
  EXPECT_TRUE(M.SelectionMask().IsPointInside(9, 7));
  // The inverse of everything is nothing, and HasSelection must say so.
  M.InvertSelection();
  EXPECT_FALSE(M.HasSelection());
  EXPECT_TRUE(M.SelectionMask().IsEmpty());
  M.SelectRect(0, 0, 4, 7, psoReplace);
  M.SelectRect(8, 2, 9, 3, psoAdd);
  EXPECT_EQ(BoxOf(M.SelectionMask()), (TBox{0, 0, 9, 7}));
  // The box spans both rectangles, so only the mask shows that column 6 between them is free.
  EXPECT_FALSE(M.SelectionMask().IsPointInside(6, 2));
  // Two sub-polygons, split by the separator point.
  const auto& P = M.SelectionPolygon();
  // Four corners, the separator at index 4, and four more corners: 4 + 1 + 4 = 9.
  ASSERT_EQ(P.size(), 9u);
  EXPECT_EQ(P[4].X, kPolygonSeparator);
  M.InvertSelection();
  // Columns 0 to 4 were selected, so the inverse starts at 5; the second rectangle stays inside
  // the box as a gap.
  EXPECT_EQ(BoxOf(M.SelectionMask()), (TBox{5, 0, 9, 7}));
  EXPECT_FALSE(M.SelectionMask().IsPointInside(8, 2));
  M.Deselect();
  EXPECT_FALSE(M.HasSelection());
  EXPECT_TRUE(M.SelectionMask().IsEmpty());
}

TEST(ViewSelection, EllipsesAndPolygonsFillTheirShape) {
  TPxViewModel M;
  Sized(M, 40, 40);
  M.SelectEllipse(10, 10, 29, 19, psoReplace);
  EXPECT_EQ(BoxOf(M.SelectionMask()), (TBox{10, 10, 29, 19}));
  EXPECT_TRUE(M.SelectionMask().IsPointInside(20, 15));
  // The corner of the bounding box lies outside the curve, which tells an ellipse from a
  // rectangle.
  EXPECT_FALSE(M.SelectionMask().IsPointInside(10, 10));
  // A triangle through pixel corners: right and bottom edges are outside.
  M.AddSelectionPoint(0, 0);
  M.AddSelectionPoint(20, 0);
  M.AddSelectionPoint(0, 20);
  M.EndSelection(psoReplace);
  EXPECT_EQ(BoxOf(M.SelectionMask()), (TBox{0, 0, 19, 19}));
  EXPECT_TRUE(M.SelectionMask().IsPointInside(0, 19));
  EXPECT_FALSE(M.SelectionMask().IsPointInside(19, 19));
  // EndSelection uses up the collected points; otherwise the next outline would begin with this
  // triangle.
  EXPECT_EQ(M.PendingSelectionPoints(), 0);
}

TEST(ViewSelection, TheMagicWandSelectsTheRegionWithoutItsIslands) {
  // A red ring around a white hole, on black.
  TPxViewModel M;
  Sized(M, 12, 10);
  for (int y = 2; y <= 7; ++y)
    for (int x = 2; x <= 9; ++x) M.Bitmap()->SetRGB(x, y, TRGB{0, 0, 255});
  for (int y = 4; y <= 5; ++y)
    for (int x = 5; x <= 6; ++x) M.Bitmap()->SetRGB(x, y, TRGB{255, 255, 255});
  ASSERT_TRUE(M.SelectMagicWand(2, 2, 0, psoReplace));
  // The reference is used again after the next selection, so it relies on the model keeping one
  // mask object.
  TPxMask& Mask = M.SelectionMask();
  EXPECT_EQ(BoxOf(Mask), (TBox{2, 2, 9, 7}));
  EXPECT_TRUE(Mask.IsPointInside(4, 4));
  // The hole is absent from the mask although the polygon follows only the outer outline, so the
  // mask and not the polygon tells what is selected.
  EXPECT_FALSE(Mask.IsPointInside(5, 4));
  EXPECT_FALSE(Mask.IsPointInside(6, 5));
  // The polygon is the ring's outer outline.
  EXPECT_EQ(M.SelectionPolygon().size(), 8u);
  // Adding the hole joins it, behind a separator point.
  ASSERT_TRUE(M.SelectMagicWand(5, 5, 0, psoAdd));
  EXPECT_TRUE(Mask.IsPointInside(5, 4));
  // The ring's 8 points, one separator and 8 points around the hole: 8 + 1 + 8 = 17.
  EXPECT_EQ(M.SelectionPolygon().size(), 17u);
  EXPECT_EQ(M.SelectionPolygon()[8].X, kPolygonSeparator);
  // Outside the image the selection stays.
  EXPECT_FALSE(M.SelectMagicWand(12, 0, 0, psoReplace));
  EXPECT_TRUE(M.HasSelection());
}

TEST(ViewSelection, FollowsTheImageSize) {
  TPxViewModel M;
  Sized(M, 10, 8);
  M.SelectAll();
  // The size changes through the bitmap and not through a call of the model, which must still
  // resize the mask and drop the selection.
  M.Bitmap()->Allocate(20, 20, px24RGB);
  EXPECT_EQ(M.SelectionMask().Width(), 20);
  EXPECT_FALSE(M.HasSelection());
}

TEST(ViewStreams, SelectionRoundTrips) {
  TPxViewModel M;
  Sized(M, 30, 20);
  M.SelectEllipse(2, 3, 20, 15, psoReplace);
  M.SelectRect(25, 0, 29, 19, psoAdd);
  TMemoryStream S;
  M.SaveSelectionToStream(S);
  TPxViewModel N;
  Sized(N, 30, 20);
  S.Seek(0, soBeginning);
  ASSERT_TRUE(N.LoadSelectionFromStream(S));
  EXPECT_TRUE(N.HasSelection());
  EXPECT_EQ(BoxOf(N.SelectionMask()), BoxOf(M.SelectionMask()));
  EXPECT_EQ(N.SelectionPolygon().size(), M.SelectionPolygon().size());
  // Equal boxes and point counts could hide another shape, so the masks are compared pixel by
  // pixel.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(N.SelectionMask().GetPixel(x, y), M.SelectionMask().GetPixel(x, y));
  // An image of another size takes no selection of this one.
  TPxViewModel Other;
  // One column more is enough for a refusal.
  Sized(Other, 31, 20);
  S.Seek(0, soBeginning);
  EXPECT_FALSE(Other.LoadSelectionFromStream(S));
  // "No selection" restores no selection.
  M.Deselect();
  TMemoryStream E;
  M.SaveSelectionToStream(E);
  E.Seek(0, soBeginning);
  // N still has the selection loaded above, so this stream has to clear it.
  ASSERT_TRUE(N.LoadSelectionFromStream(E));
  EXPECT_FALSE(N.HasSelection());
}

TEST(ViewStreams, LayersRoundTripWithPixelsSettingsAndIdentifiers) {
  TPxViewModel M;
  Sized(M, 6, 5);
  Fill(*M.Bitmap(), TRGB{1, 2, 3});
  M.AddLayer();
  Fill(*M.Bitmap(), TRGB{7, 8, 9});
  M.Bitmap()->GetAlphaChannel()->Fill(77);
  M.CurrentLayer()->SetTransparency(99);
  M.CurrentLayer()->SetVisible(false);
  TMemoryStream S;
  M.SaveLayersToStream(S, kAllLayersWithPixels);
  S.Seek(0, soBeginning);
  // The model gets no image first: sizes and formats come from the stream.
  TPxViewModel N;
  ASSERT_TRUE(N.LoadLayersFromStream(S));
  // The loader stops exactly at the end of what was saved, neither short of it nor beyond.
  EXPECT_EQ(S.Position(), S.Size());
  ASSERT_EQ(N.LayerCount(), 2);
  EXPECT_EQ(N.CurrentLayerIndex(), 1);
  // Identifiers are restored, not given anew; undo records find their layer by them.
  EXPECT_EQ(N.Layer(0)->Id(), M.Layer(0)->Id());
  EXPECT_EQ(N.Layer(1)->Id(), M.Layer(1)->Id());
  EXPECT_EQ(N.Layer(0)->Bitmap()->GetRGB(5, 4), (TRGB{1, 2, 3}));
  EXPECT_EQ(N.Layer(1)->Bitmap()->GetRGB(0, 0), (TRGB{7, 8, 9}));
  EXPECT_EQ(N.Layer(1)->Bitmap()->GetAlpha(3, 3), 77);
  EXPECT_EQ(N.Layer(1)->Transparency(), 99);
  EXPECT_FALSE(N.Layer(1)->Visible());
  EXPECT_TRUE(N.Layer(0)->Visible());
}

TEST(ViewStreams, LayerRecordsRestoreTheirLayerByIdentifier) {
  TPxViewModel M;
  Sized(M, 4, 4);
  M.AddLayer();
  M.AddLayer();
  // Settings of every layer, pixels of the current one (layer 1).
  M.SetCurrentLayerIndex(1);
  TMemoryStream S;
  M.SaveLayersToStream(S, M.CurrentLayerIndex());
  M.Layer(0)->SetTransparency(10);
  M.Layer(2)->SetVisible(false);
  Fill(*M.Layer(1)->Bitmap(), TRGB{5, 5, 5});
  // The old layers 0, 1 and 2 are now at 1, 2 and 0, so restoring by index would hit the wrong
  // ones.
  M.MoveLayer(2, 0);
  // Walk the records as the undo does: the first layer with the record's identifier loads it.
  S.Seek(kLayersStreamHeaderSize, soBeginning);
  int Restored = 0;
  while (S.Position() < S.Size()) {
    int32_t Length;
    TPxLayerId Id;
    // Peeking must leave the position at the start of the record, since both Next and
    // LoadFromStream count from there.
    ASSERT_TRUE(PeekLayerRecord(S, Length, Id));
    const int64_t Next = S.Position() + Length;
    const int Index = M.IndexOfLayerId(Id);
    ASSERT_GE(Index, 0);
    ASSERT_TRUE(M.Layer(Index)->LoadFromStream(S));
    EXPECT_EQ(S.Position(), Next);
    ++Restored;
  }
  EXPECT_EQ(Restored, 3);
  EXPECT_EQ(M.Layer(1)->Transparency(), 255);  // the old layer 0, now at 1
  EXPECT_TRUE(M.Layer(0)->Visible());
  // Only this layer was saved with pixels, so its white fill comes back over the 5, 5, 5.
  EXPECT_EQ(M.Layer(2)->Bitmap()->GetRGB(0, 0), (TRGB{255, 255, 255}));
}

TEST(ViewStreams, RefusesDamagedLayerStreamsAndKeepsTheLayers) {
  TPxViewModel Source;
  Sized(Source, 3, 3);
  TMemoryStream Good;
  Source.SaveLayersToStream(Good, kAllLayersWithPixels);
  const std::string Bytes = StreamBytes(Good);
  const size_t Record = kLayersStreamHeaderSize;
  // The version is at byte 12 and the layer count at 13. A record begins with its length; the raw
  // size is at 32 and the raw magic at 37 within it. Turning bits with ^= changes that byte
  // whatever it held.
  struct {
    const char* Name;
    std::function<void(std::string&)> Damage;
  } Cases[] = {
      {"truncated", [](std::string& B) { B.resize(B.size() - 5); }},
      {"header only", [](std::string& B) { B.resize(kLayersStreamHeaderSize); }},
      {"count past the bytes", [&](std::string& B) { SetLE32(B, 13, 0x7FFFFFFF); }},
      {"count zero", [&](std::string& B) { SetLE32(B, 13, 0); }},
      {"record length below its fields", [&](std::string& B) { SetLE32(B, Record, 10); }},
      {"record length zero", [&](std::string& B) { SetLE32(B, Record, 0); }},
      {"record length past the end", [&](std::string& B) { SetLE32(B, Record, 0x10000000); }},
      {"raw size past the record", [&](std::string& B) { SetLE32(B, Record + 32, 0x7FFFFFF0); }},
      {"raw magic", [&](std::string& B) { B[Record + 37] ^= 0x55; }},
      {"version", [](std::string& B) { B[12] = 2; }},
  };
  for (auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Each case damages its own copy, so one fault is tested at a time.
    std::string Damaged = Bytes;
    C.Damage(Damaged);
    TMemoryStream S;
    FillStream(S, Damaged);
    TPxViewModel M;
    Sized(M, 7, 7);
    M.AddLayer();
    EXPECT_FALSE(M.LoadLayersFromStream(S));
    // A refused load returns the stream to where it started.
    EXPECT_EQ(S.Position(), 0);
    EXPECT_EQ(M.LayerCount(), 2);
    // The stream's image is 3 wide and the model's 7, so a layer replaced before the refusal would
    // show.
    EXPECT_EQ(M.Layer(0)->Bitmap()->Width(), 7);
  }
}

TEST(ViewStreams, RefusesDamagedSelectionStreams) {
  TPxViewModel M;
  Sized(M, 12, 9);
  M.SelectRect(1, 1, 5, 5, psoReplace);
  TMemoryStream Good;
  M.SaveSelectionToStream(Good);
  const std::string Bytes = StreamBytes(Good);
  // The rows begin at byte 39. Twelve pixels of one bit fill 4 bytes with padding, so 9 rows take
  // 36 and the polygon count follows at 39 + 36. Cutting at 50 ends the stream inside the rows,
  // and a byte count of 4 contradicts the 36.
  struct {
    const char* Name;
    std::function<void(std::string&)> Damage;
  } Cases[] = {
      {"truncated rows", [](std::string& B) { B.resize(50); }},
      {"huge width", [&](std::string& B) { SetLE32(B, 7, 0x40000000); }},
      {"bits per pixel 3", [&](std::string& B) { SetLE32(B, 15, 3); }},
      {"byte count", [&](std::string& B) { SetLE32(B, 35, 4); }},
      {"polygon count past the end", [&](std::string& B) { SetLE32(B, 39 + 36, 0x20000000); }},
      {"magic", [](std::string& B) { B[0] = 'Q'; }},
  };
  for (auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::string Damaged = Bytes;
    C.Damage(Damaged);
    TMemoryStream S;
    FillStream(S, Damaged);
    TPxViewModel N;
    Sized(N, 12, 9);
    // A selection apart from the stream's 1,1 to 5,5, so a partly loaded one would change the box.
    N.SelectRect(7, 7, 8, 8, psoReplace);
    EXPECT_FALSE(N.LoadSelectionFromStream(S));
    EXPECT_EQ(BoxOf(N.SelectionMask()), (TBox{7, 7, 8, 8}));
  }
}

TEST(ViewSelection, InvertsAnEightBitMask) {
  TPxViewModel M;
  Sized(M, 10, 8);
  M.SelectionMask().AllocateBits(10, 8, 8);
  M.SelectionMask().SetPixel(2, 2, 200);
  // The mask was written directly, so the model has to be told before HasSelection can be relied
  // on.
  M.SelectionMaskChanged();
  ASSERT_TRUE(M.HasSelection());
  M.InvertSelection();
  // Inverting takes a nonzero value as selected: 200 becomes 0, not 255 - 200 = 55, and the zeros
  // become 255.
  EXPECT_EQ(M.SelectionMask().GetPixel(2, 2), 0);
  EXPECT_EQ(M.SelectionMask().GetPixel(9, 7), 255);
  EXPECT_EQ(BoxOf(M.SelectionMask()), (TBox{0, 0, 9, 7}));
}

TEST(ViewStreams, LoadingLayersKeepsTheLayersItNamesWithTheirBitmaps) {
  TPxViewModel M;
  Sized(M, 4, 4);
  M.AddLayer();
  M.AddLayer();
  // Layer and bitmap are remembered as pointers, because loading must reuse the objects and not
  // build equal ones; code that holds such a pointer depends on it.
  TPxLayer* Middle = M.Layer(1);
  TPxBitmap* MiddleImage = Middle->Bitmap();
  // Settings of every layer without pixels, as objects-and-layers undo keeps them.
  TMemoryStream Settings;
  M.SaveLayersToStream(Settings, -1);
  TMemoryStream Full;
  M.SaveLayersToStream(Full, kAllLayersWithPixels);
  Middle->SetTransparency(10);
  Fill(*MiddleImage, TRGB{9, 9, 9});
  M.AddLayer();  // not in the streams: it goes
  Settings.Seek(0, soBeginning);
  ASSERT_TRUE(M.LoadLayersFromStream(Settings));
  ASSERT_EQ(M.LayerCount(), 3);
  // The record found its layer by identifier, so the object stayed and only its settings were set
  // back.
  EXPECT_EQ(M.Layer(1), Middle);
  EXPECT_EQ(M.Layer(1)->Bitmap(), MiddleImage);
  EXPECT_EQ(Middle->Transparency(), 255);
  EXPECT_EQ(MiddleImage->GetRGB(3, 3), (TRGB{9, 9, 9}));  // a record without pixels keeps them
  Full.Seek(0, soBeginning);
  ASSERT_TRUE(M.LoadLayersFromStream(Full));
  EXPECT_EQ(M.Layer(1)->Bitmap(), MiddleImage);
  EXPECT_EQ(MiddleImage->GetRGB(3, 3), (TRGB{255, 255, 255}));
}

TEST(ViewSelection, ThreePointsMakeASelection) {
  TPxViewModel M;
  Sized(M, 10, 10);
  // What the selection brush does first when nothing is selected.
  M.AddSelectionPoint(4, 4);
  M.AddSelectionPoint(5, 4);
  M.AddSelectionPoint(4, 5);
  // The triangle covers half of pixel 4,4, with its long side running through the pixel's centre,
  // and must still select that pixel.
  M.EndSelection(psoReplace);
  EXPECT_TRUE(M.HasSelection());
  EXPECT_TRUE(M.SelectionMask().IsPointInside(4, 4));
}

TEST(ViewLayers, ClearingKeepsLayerZerosBitmapObject) {
  TPxViewModel M;
  Sized(M, 6, 6);
  // Taken while layer 0 is the only one; clearing must empty this very object and not replace it,
  // even though another layer is current by then.
  TPxBitmap* Bottom = M.Bitmap();
  M.AddLayer();
  M.SelectAll();
  M.Layer(0)->SetVisible(false);
  M.ClearLayers();
  EXPECT_EQ(M.LayerCount(), 1);
  EXPECT_EQ(M.Bitmap(), Bottom);
  EXPECT_TRUE(Bottom->IsEmpty());
  // Clearing also resets the settings of the layer that stays, here one that had been hidden.
  EXPECT_TRUE(M.Layer(0)->Visible());
  EXPECT_FALSE(M.HasSelection());
  EXPECT_EQ(M.ImageWidth(), 0);
}

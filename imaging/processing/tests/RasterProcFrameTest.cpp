// The processing component's frame: attachment, events, format conversion,
// the work area from the selection and the copy back through the mask.
#include <gtest/gtest.h>

#include <memory>

#include "FakeView.h"
#include "imaging/processing/RasterProc.h"

using namespace vindral;
using vindral::testing::TFakeView;

namespace {

void FillRGB(TPxBitmap& B, TRGB C) {
  for (int Y = 0; Y < B.Height(); ++Y)
    for (int X = 0; X < B.Width(); ++X) B.SetRGB(X, Y, C);
}

}  // namespace

TEST(RasterProcFrame, EventsArriveInFrameOrder) {
  TFakeView View;
  View.IEBitmap()->Allocate(4, 3, px24RGB);
  TObject Owner;
  TRasterProc Proc(&Owner);
  Proc.SetAttachedRaster(&View);
  // The handlers write to the log the view itself writes to, so a single comparison fixes the
  // order of the component's events and the view's Update and ImageChange.
  std::vector<std::string>& Log = View.Log;
  Proc.OnSaveUndo = [&](TObject*, TPxUndoSource S) { Log.push_back("SaveUndo " + std::to_string(S)); };
  // The 3 rows give three reports below 100, logged without their percentages; 100 may come only
  // once, after the view has been told of the change.
  Proc.OnProgress = [&](TObject*, int P) { Log.push_back(P == 100 ? "Progress 100" : "Row"); };
  Proc.OnFinishWork = [&](TObject*) { Log.push_back("FinishWork"); };
  Proc.Negative();
  EXPECT_EQ(Log, (std::vector<std::string>{"SaveUndo 1", "Row", "Row", "Row", "Update", "ImageChange", "Progress 100",
                                           "FinishWork"}));
  std::string Caption;
  Proc.GetUndoCaption(0, Caption);
  EXPECT_EQ(Caption, "Negative");
}

// The selection's box is copied out, painted over completely and blended back. Colour and alpha
// must change by the mask's share inside the L and stay as they were elsewhere, also at the
// unselected pixels within the box.
TEST(RasterProcFrame, CopiesBackThroughShapedAndFeatheredMasksWithAlpha) {
  struct Case {
    int Bits;
    int MaskValue;  // at the marked pixels
  };
  for (Case C : {Case{1, 1}, Case{8, 255}, Case{8, 128}, Case{8, 64}}) {
    SCOPED_TRACE(std::to_string(C.Bits) + " bits, value " + std::to_string(C.MaskValue));
    TFakeView View;
    TPxBitmap& Image = *View.IEBitmap();
    Image.Allocate(8, 6, px24RGB);
    FillRGB(Image, TRGB{100, 100, 100});
    Image.GetAlphaChannel()->Fill(200);
    Image.SetFull(false);
    // An L-shaped selection: its box (2,1)-(5,4) holds unselected pixels.
    TPxMask& Mask = View.Select(C.Bits);
    for (int Y = 1; Y <= 4; ++Y) Mask.SetPixel(2, Y, C.MaskValue);
    for (int X = 2; X <= 5; ++X) Mask.SetPixel(X, 4, C.MaskValue);
    TRasterProc Proc;
    Proc.SetAttachedRaster(&View);
    int X1, Y1, X2, Y2;
    TPxBitmap* Work;
    TPxMask* UsedMask;
    ASSERT_TRUE(Proc.BeginImageEdit(0, X1, Y1, X2, Y2, "Test", Work, UsedMask));
    ASSERT_NE(Work, &Image);
    EXPECT_EQ(Work->Width(), 4);
    EXPECT_EQ(Work->Height(), 4);
    // The corners returned count within the work bitmap, not the image, and the right one is
    // exclusive: columns 0 to 3 give 4.
    EXPECT_EQ(X2, 4);
    EXPECT_EQ(Work->GetAlpha(0, 0), 200);  // the box copy carries the alpha
    // The unselected pixels of the box are painted too, so only the mask can keep them out of the
    // image.
    FillRGB(*Work, TRGB{228, 228, 228});
    Work->GetAlphaChannel()->Fill(0);
    Work->SetFull(false);
    Proc.EndImageEdit(Work, UsedMask);
    // A set pixel of a 1-bit mask weighs 256 and replaces the value exactly: 100 + 128 = 228. An
    // 8-bit mask weighs by its own value, so 255 gives 100 + (32640 >> 8) = 227, and 128 gives
    // 164.
    const int M = C.Bits == 1 ? 256 : C.MaskValue;
    // The alpha difference is negative and the shift rounds it down: at 255, -51000 >> 8 is -200,
    // so alpha still reaches 0. At 64 it is -50, which leaves 150.
    const int Pixel = 100 + (((228 - 100) * M) >> 8), Alpha = 200 + (((0 - 200) * M) >> 8);
    for (int Y = 0; Y < 6; ++Y)
      for (int X = 0; X < 8; ++X) {
        const bool Selected = (X == 2 && Y >= 1 && Y <= 4) || (Y == 4 && X >= 2 && X <= 5);
        SCOPED_TRACE(std::to_string(X) + "," + std::to_string(Y));
        EXPECT_EQ(Image.GetRGB(X, Y).g, Selected ? Pixel : 100);
        EXPECT_EQ(Image.GetAlpha(X, Y), Selected ? Alpha : 200);
      }
    EXPECT_FALSE(Image.Full());
  }
}

TEST(RasterProcFrame, ConvertsByTheAutoConvertTable) {
  struct Case {
    TPxPixelFormat From;
    TPxPixelFormatSet Allowed;
    bool AutoConvert;
    bool Result;
    TPxPixelFormat To;
  };
  // With several formats allowed, the choice depends on the source format and not on the highest
  // value alone: px1g takes px8g although px24RGB is allowed too. A refused conversion leaves the
  // image in its old format.
  const Case Cases[] = {
      {px8p, PxFormats({px24RGB}), true, true, px24RGB},
      {px8p, PxFormats({px24RGB}), false, false, px8p},
      {px1g, PxFormats({px8g, px24RGB}), true, true, px8g},
      {px24RGB, PxFormats({px8g, px16g}), true, true, px16g},
      {px32f, PxFormats({px32RGB, px1g}), true, true, px32RGB},  // not in its row: highest value
      {px16g, PxFormats({px24RGB, pxRGB48}), true, true, pxRGB48},
      {pxCMYK, PxFormats({px8g}), true, true, px8g},
      {px24RGB, 0, false, true, px24RGB},  // the empty set accepts every format
      {px24RGB, PxFormats({px24RGB}), false, true, px24RGB},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(PixelFormatName(C.From)) + " to " + PixelFormatName(C.To));
    TPxBitmap Image(3, 2, C.From);
    auto Proc = TRasterProc::CreateFromBitmap(&Image);
    Proc->SetAutoConvertFormat(C.AutoConvert);
    EXPECT_EQ(Proc->CheckBitmap(C.Allowed), C.Result);
    EXPECT_EQ(Image.PixelFormat(), C.To);
  }
  // An image without pixels passes the check as well when the set of formats is empty.
  TPxBitmap Empty;
  auto Proc = TRasterProc::CreateFromBitmap(&Empty);
  EXPECT_TRUE(Proc->CheckPixelFormat(0));
}

TEST(RasterProcFrame, ResampleToDerivesMissingSides) {
  struct Case {
    int W, H, ExpectW, ExpectH;
  };
  // For the 400 x 200 image, -1 derives a side from the other in proportion: width 100 gives 100 *
  // 200 / 400 = 50. 0 keeps the image's own side, and any other negative number loses its sign, so
  // -5 gives 5.
  const Case Cases[] = {
      {-1, 50, 100, 50}, {-5, 0, 5, 200},   {100, -1, 100, 50},
      {0, -1, 400, 200}, {-1, 0, 400, 200},  // -1 follows the height kept by 0
      {-1, -1, 0, 0},                        // both derived: nothing
      {1, -1, 1, 1},                         // at least 1
  };
  TPxBitmap Image(400, 200, px24RGB);
  TRasterProc Proc;
  Proc.SetAttachedBitmap(&Image);
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.W) + " x " + std::to_string(C.H));
    TPxBitmap Dest;
    Proc.ResampleTo(Dest, C.W, C.H, rfTriangle);
    EXPECT_EQ(Dest.Width(), C.ExpectW);
    EXPECT_EQ(Dest.Height(), C.ExpectH);
  }
  // The result goes to Dest alone; the attached image keeps its size.
  EXPECT_EQ(Image.Width(), 400);
}

TEST(RasterProcFrame, ResamplesAndResizesWithUndo) {
  TPxBitmap Image(1, 9, px24RGB);
  FillRGB(Image, TRGB{10, 20, 30});
  TObject Owner;
  TRasterProc Proc(&Owner);
  Proc.SetAttachedBitmap(&Image);
  Proc.SetAutoUndo(true);
  Proc.Resample(1, 9, rfTriangle);  // the current size: nothing
  EXPECT_FALSE(Proc.CanUndo());
  Proc.Resample(2, 18, rfTriangle);
  EXPECT_EQ(Image.Width(), 2);
  ASSERT_TRUE(Proc.CanUndo());  // also from an image 1 pixel wide
  std::string Caption;
  Proc.GetUndoCaption(0, Caption);
  EXPECT_EQ(Caption, "Resample 2, 18");
  // The low byte of a colour number is red, while TRGB lists blue first, so 0x0000FF is read back
  // as {0, 0, 255}.
  Proc.SetBackground(0x0000FF);
  // Aligned left, the 2 old columns stay at 0 and 1 and the new ones are 2 and 3. The last
  // argument is the alpha of the added area, hence 0 at (3,0) beside 255 at (0,0).
  Proc.ImageResize(4, 18, ihaLeft, ivaTop, 0);
  EXPECT_EQ(Image.Width(), 4);
  EXPECT_EQ(Image.GetRGB(3, 0), (TRGB{0, 0, 255}));
  EXPECT_EQ(Image.GetAlpha(0, 0), 255);
  EXPECT_EQ(Image.GetAlpha(3, 0), 0);
  Proc.GetUndoCaption(0, Caption);
  EXPECT_EQ(Caption, "ImageResize 4,18");

  // A single pixel is cleared to the background before the canvas grows,
  // under the one undo entry of the resize.
  TPxBitmap Dot(1, 1, px24RGB);
  Dot.SetRGB(0, 0, TRGB{1, 2, 3});
  TRasterProc DotProc(&Owner);
  DotProc.SetAttachedBitmap(&Dot);
  // There is room for five entries, so the count of 1 below comes from the resize itself and not
  // from the limit.
  DotProc.SetUndoLimit(5);
  DotProc.SetBackground(0x00FF00);
  DotProc.ImageResize(3, 2, ihaCenter, ivaCenter, 255);
  EXPECT_EQ(Dot.Width(), 3);
  EXPECT_EQ(Dot.GetRGB(0, 0), (TRGB{0, 255, 0}));
  EXPECT_EQ(DotProc.GetUndoCount(), 1);
  // One undo has to bring back both the size and the dot's colour, so the snapshot must be taken
  // before the dot is cleared.
  DotProc.Undo();
  EXPECT_EQ(Dot.Width(), 1);
  EXPECT_EQ(Dot.GetRGB(0, 0), (TRGB{1, 2, 3}));
}

TEST(RasterProcFrame, FollowsTheViewAndSurvivesItsEnd) {
  TRasterProc Proc;
  EXPECT_EQ(Proc.ViewDpiX(), 300);
  {
    // The view lives in an inner scope and is destroyed before the component, which must then let
    // go of it by itself.
    TFakeView View;
    View.IEBitmap()->Allocate(2, 2, px24RGB);
    View.AddLayer();
    View.LayerBitmap(1)->Allocate(3, 3, px8g);
    Proc.SetAttachedRaster(&View);
    EXPECT_EQ(Proc.IEBitmap(), View.LayerBitmap(0));
    EXPECT_EQ(Proc.ViewDpiX(), 150);
    EXPECT_EQ(Proc.Background(), 0xFFFFFF);
    // The component asks for the current layer anew, so a change of layer in the view needs no
    // second attachment.
    View.SetCurrent(1);
    EXPECT_EQ(Proc.IEBitmap(), View.LayerBitmap(1));
    Proc.SetAttachedBitmap(nullptr);  // ignored while a view is attached
    EXPECT_EQ(Proc.AttachedRaster(), &View);
  }
  // The view is gone: the component works on an own empty image.
  EXPECT_EQ(Proc.AttachedRaster(), nullptr);
  ASSERT_NE(Proc.IEBitmap(), nullptr);
  EXPECT_TRUE(Proc.IEBitmap()->IsEmpty());
  // On an empty image the operations have to return without failing and without creating pixels.
  Proc.Negative();
  Proc.Rotate(30);
  Proc.Flip(fdHorizontal);
  EXPECT_TRUE(Proc.IEBitmap()->IsEmpty());
}

TEST(RasterProcFrame, UnregistersFromTheView) {
  TFakeView View;
  View.IEBitmap()->Allocate(2, 2, px24RGB);
  {
    // The component goes first here, the reverse of the test above. A callback left behind would
    // have the view call an object that no longer exists.
    TRasterProc Proc;
    Proc.SetAttachedRaster(&View);
    EXPECT_EQ(View.CallbackCount(), 1);
    Proc.SetAttachedRaster(nullptr);
    EXPECT_EQ(View.CallbackCount(), 0);
    // Attached again on purpose: this time the destructor, not a call with nullptr, has to remove
    // the callback.
    Proc.SetAttachedRaster(&View);
  }
  EXPECT_EQ(View.CallbackCount(), 0);
}

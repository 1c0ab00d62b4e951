// The thumbnail view: slots, layout, selection and centring.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include "app/view/RasterMView.h"

using namespace vindral;

namespace {

// Drives a TRasterMView with simulated clicks and direct calls, and checks slot geometry,
// selection and drawing. TThumbs fills the view with captioned slots, links each to a made-up
// pointer of 1000 plus its number, and records reported selections in Selects. Slot rectangles
// count from the top of the scrolled content, so Centre takes off the scroll position before a
// click.
struct TThumbs {
  TRasterMView View;
  std::vector<int> Selects;
  explicit TThumbs(int Count) {
    View.resize(420, 300);
    for (int i = 0; i < Count; ++i) {
      const int Slot = View.AppendImage();
      View.SetImageCaption(Slot, "Bild " + std::to_string(i) + ".jpg");
      View.SetImageLink(Slot, reinterpret_cast<void*>(static_cast<intptr_t>(1000 + i)));
    }
    // Hooked up after the slots are appended, so Selects holds only what the test itself causes.
    View.OnImageSelect = [this](TRasterMView*, int Index) { Selects.push_back(Index); };
    View.show();
  }
  QPoint Centre(int Index) { return View.SlotRect(Index).center() - QPoint(0, View.ScrollY()); }
};

}  // namespace

TEST(RasterMView, LaysOutTwoHundredSlotsInFittingColumns) {
  TThumbs T(200);
  EXPECT_EQ(T.View.ImageCount(), 200);
  // A cell is 80 + 2 x 10 wide with 10 between cells and at the left.
  const int Cols = (T.View.viewport()->width() - 10) / 110;
  EXPECT_EQ(T.View.ColumnCount(), Cols);
  EXPECT_EQ(T.View.SlotRect(0).topLeft(), QPoint(10, 10));
  // The step is 100 + 10, so slot 1 starts at 10 + 110 = 120, and slot Cols opens the second row
  // at 10.
  EXPECT_EQ(T.View.SlotRect(1).left(), 120);
  EXPECT_EQ(T.View.SlotRect(Cols).left(), 10);
  EXPECT_GT(T.View.verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(T.View.ImageLink(7), reinterpret_cast<void*>(1007));
  EXPECT_EQ(T.View.ImageCaption(199), "Bild 199.jpg");
  // The point lies in the margin of 10 before the first slot.
  EXPECT_EQ(T.View.SlotAt(QPoint(5, 5)), -1);
}

TEST(RasterMView, ClicksSelectAndCtrlAddsShiftRanges) {
  TThumbs T(200);
  QTest::mouseClick(T.View.viewport(), Qt::LeftButton, Qt::NoModifier, T.Centre(2));
  EXPECT_EQ(T.View.SelectedImages(), (std::vector<int>{2}));
  QTest::mouseClick(T.View.viewport(), Qt::LeftButton, Qt::ControlModifier, T.Centre(5));
  EXPECT_EQ(T.View.SelectedImages(), (std::vector<int>{2, 5}));
  // The range starts at the slot of the Ctrl click, 5, and replaces the selection, so 2 drops out.
  QTest::mouseClick(T.View.viewport(), Qt::LeftButton, Qt::ShiftModifier, T.Centre(7));
  EXPECT_EQ(T.View.SelectedImages(), (std::vector<int>{5, 6, 7}));
  QTest::mouseClick(T.View.viewport(), Qt::LeftButton, Qt::NoModifier, T.Centre(0));
  EXPECT_EQ(T.View.SelectedImages(), (std::vector<int>{0}));
  // One report a click, with the clicked slot, even where a range was selected.
  EXPECT_EQ(T.Selects, (std::vector<int>{2, 5, 7, 0}));
}

TEST(RasterMView, AddingModeSelectsSeveralAndCentresTheFirst) {
  TThumbs T(200);
  T.View.DeselectAll();
  // In this mode SelectImage adds to the selection; once it is off, a call replaces it, as slot 3
  // shows below.
  T.View.SetAddingMode(true);
  for (int i : {150, 151, 190}) T.View.SelectImage(i);
  T.View.CenterImage(150);
  T.View.SetAddingMode(false);
  EXPECT_EQ(T.View.SelectedImages(), (std::vector<int>{150, 151, 190}));
  const QRect R = T.View.SlotRect(150).translated(0, -T.View.ScrollY());
  // Slot 150 is far from both ends, so scrolling is not clamped; the tolerance of 1 covers halves
  // lost in integer division.
  EXPECT_NEAR(R.center().y(), T.View.viewport()->height() / 2, 1);
  // The slot under the view's centre is the centred one.
  EXPECT_EQ(T.View.SlotAt(QPoint(R.center().x(), T.View.viewport()->height() / 2)), 150);
  T.View.SelectImage(3);
  EXPECT_EQ(T.View.SelectedImages(), (std::vector<int>{3}));
}

TEST(RasterMView, DrawsTheThumbnailAndTheRedSelectionFrame) {
  TThumbs T(3);
  TPxBitmap Image;
  Image.Allocate(160, 80, px24RGB);
  Image.Fill(0xFF0000);  // blue
  T.View.SetImage(1, Image);
  T.View.SelectImage(1);
  // Releasing does not discard the slot's image: it can still be fetched at its full width.
  T.View.ReleaseBitmap(1);
  ASSERT_NE(T.View.GetBitmap(1), nullptr);
  EXPECT_EQ(T.View.GetBitmap(1)->Width(), Image.Width());
  QImage Shot = T.View.viewport()->grab().toImage();
  const QRect R = T.View.SlotRect(1);
  EXPECT_EQ(Shot.pixel(R.left(), R.center().y()), qRgb(255, 0, 0));
  EXPECT_EQ(Shot.pixel(R.left() + 2, R.center().y()), qRgb(255, 0, 0));
  // 160 x 80 fitted into 80 x 80 is 80 x 40, centred in the box.
  EXPECT_EQ(Shot.pixel(R.left() + 10 + 40, R.top() + 10 + 40), qRgb(0, 0, 255));
  T.View.SetTransitionDuration(2500);
  EXPECT_EQ(T.View.TransitionDuration(), 2500);
}

/*
 * Checks TColorButton through its getters, through pixels of the image from Render, and through
 * simulated mouse, key and focus events. The tests cover the bevel colours derived from the face,
 * the limits of the sizes, the drawing, and the states a press and release lead through. Clicks
 * are counted by a lambda in OnClick. Each test makes its own buttons, so no state passes from one
 * to another.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFocusEvent>
#include <QTest>

#include "puzzler/ColorButton.h"

namespace vindral::puzzler {
namespace {

TEST(ColorButton, BevelColoursFollowTheFace) {
  struct Case {
    TColor Face, Highlight, Shadow;
  };
  // Each channel moves by 0x40 and stops at 0x00 and 0xFF. For 0x30A0FF the highlight is 0x70,
  // 0xE0 and a capped 0xFF; the shadow is a floored 0x00, 0x60 and 0xBF.
  const Case Cases[] = {
      {0xF0F0F0, 0xFFFFFF, 0xB0B0B0},
      {0x000000, 0x404040, 0x000000},
      {0x30A0FF, 0x70E0FF, 0x0060BF},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Face);
    TColorButton Button;
    Button.SetColor(C.Face);
    EXPECT_EQ(Button.Highlight(), C.Highlight);
    EXPECT_EQ(Button.Shadow(), C.Shadow);
  }
  TColorButton Button;
  // An untouched button has the system's button face, which has no fixed value, so the expected
  // highlight is computed.
  EXPECT_EQ(Button.Highlight(), BevelColorsOf(ColorToRGB(clBtnFace)).Highlight);
}

TEST(ColorButton, ClampsBevelSizeAndSpacing) {
  TColorButton Button;
  EXPECT_EQ(Button.BevelSize(), 2);
  EXPECT_EQ(Button.Spacing(), 2);
  EXPECT_EQ(Button.size(), QSize(75, 25));
  // Both values lie below their lower limits, 1 for the bevel and 0 for the spacing.
  Button.SetBevelSize(0);
  Button.SetSpacing(-3);
  EXPECT_EQ(Button.BevelSize(), 1);
  EXPECT_EQ(Button.Spacing(), 0);
}

TEST(ColorButton, PaintsRaisedAndPressedBevels) {
  TColorButton Button;
  // A grey has three equal channels, so the different channel order of TColor and QRgb does not
  // matter in the comparisons.
  Button.SetColor(0x808080);
  Button.resize(20, 10);
  const QImage Up = Button.Render();
  // The mask drops the alpha byte. Light falls on the top left, 0x80 + 0x40 = 0xC0, and the shadow
  // on the bottom right, 0x80 - 0x40 = 0x40.
  EXPECT_EQ(Up.pixel(0, 0) & 0xFFFFFF, 0xC0C0C0u);
  EXPECT_EQ(Up.pixel(19, 9) & 0xFFFFFF, 0x404040u);
  EXPECT_EQ(Up.pixel(10, 5) & 0xFFFFFF, 0x808080u);
  Button.SetBevelStyle(bbLowered);
  // Pixel (1, 1) is on the second line of the 2-pixel default bevel, so this also covers its
  // thickness.
  EXPECT_EQ(Button.Render().pixel(1, 1) & 0xFFFFFF, 0x404040u);
  Button.SetBevelStyle(bbNone);
  EXPECT_EQ(Button.Render().pixel(0, 0) & 0xFFFFFF, 0x808080u);
}

// The focus frame reaches from (Spacing - 1, Spacing - 1) up to, but not
// into, (width - Spacing + 1, height - Spacing + 1): with the default bevel
// it lies on the inner bevel line and leaves the outer one alone.
TEST(ColorButton, FocusFrameStaysOffTheOuterBevelLine) {
  TColorButton Button;
  Button.SetColor(0x808080);
  QFocusEvent FocusIn(QEvent::FocusIn, Qt::TabFocusReason);
  // The button is never shown, so the focus event is delivered by hand.
  QCoreApplication::sendEvent(&Button, &FocusIn);
  const QImage Image = Button.Render();
  const int W = Image.width();
  const int H = Image.height();
  // The face and its bevel colours 0xC0C0C0 and 0x404040 are not black, so they do not count as
  // dots.
  const QRgb Dot = qRgb(0, 0, 0);
  auto DotsInColumn = [&](int X) {
    int N = 0;
    for (int Y = 0; Y < H; ++Y) N += (Image.pixel(X, Y) | 0xFF000000) == Dot;
    return N;
  };
  auto DotsInRow = [&](int Y) {
    int N = 0;
    for (int X = 0; X < W; ++X) N += (Image.pixel(X, Y) | 0xFF000000) == Dot;
    return N;
  };
  // With a spacing of 2 and the default width of 75, the frame starts at column 1 and ends before
  // 74, so its last column is 73, which is W - 2. Rows follow the same sum.
  EXPECT_GT(DotsInColumn(1), 0);
  EXPECT_GT(DotsInColumn(W - 2), 0);
  EXPECT_GT(DotsInRow(1), 0);
  EXPECT_GT(DotsInRow(H - 2), 0);
  EXPECT_EQ(DotsInColumn(W - 1), 0);
  EXPECT_EQ(DotsInRow(H - 1), 0);
  EXPECT_EQ(DotsInColumn(0), 0);
  EXPECT_EQ(DotsInRow(0), 0);
}

TEST(ColorButton, MultiStateTogglesOnEachClickAndValueFollows) {
  TColorButton Button;
  int Clicks = 0;
  Button.OnClick = [&](QObject*) { ++Clicks; };
  Button.SetValue(true);
  EXPECT_FALSE(Button.Value());  // only a multi-state button takes a value
  Button.SetStyle(Button.Style() | bsMultiState);
  // The sequence starts with true because the SetValue call above had no effect.
  for (bool Expected : {true, false, true}) {
    QTest::mouseClick(&Button, Qt::LeftButton);
    EXPECT_EQ(Button.Value(), Expected);
  }
  EXPECT_EQ(Clicks, 3);
  Button.SetValue(false);
  EXPECT_FALSE(Button.Value());
}

TEST(ColorButton, PlainButtonComesBackUpAndClicks) {
  TColorButton Button;
  int Clicks = 0;
  Button.OnClick = [&](QObject*) { ++Clicks; };
  QTest::mousePress(&Button, Qt::LeftButton);
  EXPECT_EQ(Button.State(), bsDownState);
  QTest::mouseRelease(&Button, Qt::LeftButton);
  EXPECT_EQ(Button.State(), bsUpState);
  QTest::keyPress(&Button, Qt::Key_Space);
  EXPECT_EQ(Button.State(), bsDownState);
  QTest::keyRelease(&Button, Qt::Key_Space);
  EXPECT_EQ(Button.State(), bsUpState);
  // One click came from the mouse and one from the space bar.
  EXPECT_EQ(Clicks, 2);
  Button.setEnabled(false);
  EXPECT_EQ(Button.State(), bsDisabledState);
  QTest::mouseClick(&Button, Qt::LeftButton);
  EXPECT_EQ(Clicks, 2);
  Button.setEnabled(true);
  EXPECT_EQ(Button.State(), bsUpState);
}

TEST(ColorButton, EnterPressesAMultiStateButton) {
  TColorButton Button;
  Button.SetStyle(Button.Style() | bsMultiState);
  int Clicks = 0;
  Button.OnClick = [&](QObject*) { ++Clicks; };
  // keyClick sends a press and a release; the pair must toggle and count once.
  QTest::keyClick(&Button, Qt::Key_Return);
  EXPECT_TRUE(Button.Value());
  EXPECT_EQ(Clicks, 1);
}

// The Enter that closes the colour dialog is released over the button that
// opened it; that release alone must not open the dialog again.
TEST(ColorButton, ReleaseWithoutItsPressDoesNotClick) {
  TColorButton Button;
  int Clicks = 0;
  Button.OnClick = [&](QObject*) { ++Clicks; };
  for (Qt::Key Key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) QTest::keyRelease(&Button, Key);
  EXPECT_EQ(Clicks, 0);
  // A full press and release still clicks after the ignored releases.
  QTest::keyClick(&Button, Qt::Key_Return);
  EXPECT_EQ(Clicks, 1);
}

}  // namespace
}  // namespace vindral::puzzler

// The rules of the editing dialogs that need no window: the linked size
// fields, the canvas margins, the alignment turn, the magnifier's source
// rectangle, and the settings each dialog keeps.

#include <gtest/gtest.h>

#include <cmath>

#include "app/shell/AlignDlg.h"
#include "app/shell/ConvBWDlg.h"
#include "app/shell/Magnifier.h"
#include "app/shell/ResampleDlg.h"
#include "app/shell/ResizeDlg.h"
#include "app/shell/RotateDlg.h"
#include "foundation/settings/SettingsStore.h"

namespace vindral {
namespace {

// Every row starts from 640 x 480 at 100 DPI, makes one edit and reports that field, so the row
// shows what the linking rule derives from it. Print sizes are pixels / DPI x 2.54: 640 / 100 x
// 2.54 = 16.256. With 33 percent of the height, 480 x 0.33 = 158.4 is cut to 158, and the width
// follows from that cut height: 158 x 640 / 480 = 210.67, cut to 210, where 33 percent of 640
// would give 211.
TEST(ResampleFields, LinkedFieldsFollowTheEditedOne) {
  struct Case {
    const char* What;
    TResampleField Field;
    // A plain function pointer is enough because the lambdas capture nothing. They set the field,
    // and also the boxes a row needs, before the rule runs.
    void (*Edit)(TResampleFields&);
    int AbsW, AbsH, PctW, PctH, Dpi;
    double PrintW, PrintH;
  } Cases[] = {
      {"pixel width with aspect", rsAbsoluteWidth, [](TResampleFields& F) { F.AbsWidth = 320; }, 320, 240, 50, 50, 100,
       8.128, 6.096},
      {"pixel width without aspect", rsAbsoluteWidth, [](TResampleFields& F) { F.AbsWidth = 320, F.Aspect = false; },
       320, 480, 50, 100, 100, 8.128, 12.192},
      {"pixel height with aspect", rsAbsoluteHeight, [](TResampleFields& F) { F.AbsHeight = 120; }, 160, 120, 25, 25,
       100, 4.064, 3.048},
      {"percent width", rsPercentWidth, [](TResampleFields& F) { F.PercentWidth = 150; }, 960, 720, 150, 150, 100,
       24.384, 18.288},
      {"percent height truncates", rsPercentHeight, [](TResampleFields& F) { F.PercentHeight = 33; }, 210, 158, 33, 33,
       100, 5.334, 4.0132},
      {"print width without recalculation moves the DPI", rsPrintWidth,
       [](TResampleFields& F) { F.PrintWidth = 32.512; }, 640, 480, 100, 100, 50, 32.512, 24.384},
      {"print width with recalculation moves the pixels", rsPrintWidth,
       [](TResampleFields& F) { F.PrintWidth = 8.128, F.Calc = true; }, 320, 240, 50, 50, 100, 8.128, 6.096},
      {"DPI without recalculation moves the print size", rsPrintDPI, [](TResampleFields& F) { F.DPI = 200; }, 640, 480,
       100, 100, 200, 8.128, 6.096},
      {"DPI with recalculation moves the pixels", rsPrintDPI, [](TResampleFields& F) { F.DPI = 200, F.Calc = true; },
       1280, 960, 200, 200, 200, 16.256, 12.192},
      {"aspect box checked again", rsAspect,
       [](TResampleFields& F) { F.AbsWidth = 320, F.PercentWidth = 50, F.PrintWidth = 8.128; }, 320, 240, 50, 50, 100,
       8.128, 6.096},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    // Aspect and Calc are left to their defaults. The rows count on a new record having Aspect on
    // and Calc off: the first one expects the height to follow without ticking anything, and the
    // DPI rows keep the pixels unless Calc is set.
    TResampleFields F{.W0 = 640,
                      .H0 = 480,
                      .AbsWidth = 640,
                      .AbsHeight = 480,
                      .PercentWidth = 100,
                      .PercentHeight = 100,
                      .PrintWidth = 16.256,
                      .PrintHeight = 12.192,
                      .DPI = 100};
    C.Edit(F);
    // The record already holds the new value here, as it would after typing. The second argument
    // tells the rule which field leads, since the numbers alone cannot: a print width of 32.512
    // moves the DPI to 640 x 2.54 / 32.512 = 50 while Calc is off.
    ResampleFieldChanged(F, C.Field);
    EXPECT_EQ(F.AbsWidth, C.AbsW);
    EXPECT_EQ(F.AbsHeight, C.AbsH);
    EXPECT_EQ(F.PercentWidth, C.PctW);
    EXPECT_EQ(F.PercentHeight, C.PctH);
    EXPECT_EQ(F.DPI, C.Dpi);
    // The print sizes are floating point results of a division by the DPI, so they are compared
    // within a thousandth, while the whole-number fields must match exactly.
    EXPECT_NEAR(F.PrintWidth, C.PrintW, 1e-3);
    EXPECT_NEAR(F.PrintHeight, C.PrintH, 1e-3);
  }
}

// Where centring is off, the two margins of an axis add up to the new size minus the old one. 700
// on 640 with left 10 leaves right 700 - 640 - 10 = 50. The sum may be negative when the canvas
// shrinks: 250 on 300 with bottom -20 gives top -50 + 20 = -30.
TEST(ResizeFields, MarginsFollowSizeAndEachOther) {
  struct Case {
    const char* What;
    TResizeField Field;
    // Fields a row does not name take their defaults. Here centring is on and Aspect is off by
    // default, the reverse of the resample fields' Aspect, so rows about margins must switch
    // Horizontal or Vertical off themselves.
    TResizeFields In;
    int Width, Height, Left, Right, Top, Bottom;
  } Cases[] = {
      {"700 on 640 with left 10",
       rzWidth,
       {.W0 = 640, .H0 = 480, .Width = 700, .Height = 480, .Left = 10, .Horizontal = false},
       700,
       480,
       10,
       50,
       0,
       0},
      {"centred width leaves the margins",
       rzWidth,
       {.W0 = 640, .H0 = 480, .Width = 700, .Height = 480, .Left = 10},
       700,
       480,
       10,
       0,
       0,
       0},
      {"aspect moves the height and the bottom",
       rzWidth,
       {.W0 = 640, .H0 = 480, .Width = 800, .Height = 480, .Top = 20, .Aspect = true, .Vertical = false},
       800,
       600,
       0,
       0,
       20,
       100},
      {"height with aspect",
       rzHeight,
       {.W0 = 400, .H0 = 300, .Width = 400, .Height = 150, .Aspect = true},
       200,
       150,
       0,
       0,
       0,
       0},
      {"right gives left",
       rzRight,
       {.W0 = 400, .H0 = 300, .Width = 500, .Height = 300, .Right = 30, .Horizontal = false},
       500,
       300,
       70,
       30,
       0,
       0},
      {"bottom gives top",
       rzBottom,
       {.W0 = 400, .H0 = 300, .Width = 400, .Height = 250, .Bottom = -20, .Vertical = false},
       400,
       250,
       0,
       0,
       -30,
       -20},
      {"unticking the centring sets right",
       rzHorizontal,
       {.W0 = 400, .H0 = 300, .Width = 500, .Height = 300, .Left = 100, .Horizontal = false},
       500,
       300,
       100,
       0,
       0,
       0},
      {"ticking the aspect box",
       rzAspect,
       {.W0 = 400, .H0 = 300, .Width = 800, .Height = 300, .Aspect = true, .Vertical = false},
       800,
       600,
       0,
       0,
       0,
       300},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TResizeFields F = C.In;
    // With Aspect on, a change of one size runs on into the other axis: width 800 gives height 800
    // x 480 / 640 = 600, and with top 20 the bottom becomes 600 - 480 - 20 = 100. The new height
    // has to be known before the bottom margin is worked out.
    ResizeFieldChanged(F, C.Field);
    EXPECT_EQ(F.Width, C.Width);
    EXPECT_EQ(F.Height, C.Height);
    EXPECT_EQ(F.Left, C.Left);
    EXPECT_EQ(F.Right, C.Right);
    EXPECT_EQ(F.Top, C.Top);
    EXPECT_EQ(F.Bottom, C.Bottom);
  }
}

TEST(ResizeFields, OffsetIsCentredOrTheMargin) {
  int X, Y;
  // Both axes are centred by default, so X is half the growth: (500 - 400) / 2 = 50.
  ResizeOffset({.W0 = 400, .H0 = 300, .Width = 500, .Height = 300}, X, Y);
  EXPECT_EQ(X, 50);
  EXPECT_EQ(Y, 0);
  // A smaller canvas gives a negative offset, which cuts the picture on both sides. (201 - 300) /
  // 2 is -49.5, and rounding down instead would shift the picture one pixel to -50.
  ResizeOffset({.W0 = 400, .H0 = 300, .Width = 300, .Height = 201}, X, Y);
  EXPECT_EQ(X, -50);
  EXPECT_EQ(Y, -49);  // truncated towards zero
  // Without centring the left and top margins are the offset itself. Right and bottom are left out
  // because they do not enter into it.
  ResizeOffset({.W0 = 400,
                .H0 = 300,
                .Width = 500,
                .Height = 300,
                .Left = 100,
                .Top = 7,
                .Horizontal = false,
                .Vertical = false},
               X, Y);
  EXPECT_EQ(X, 100);
  EXPECT_EQ(Y, 7);
}

// Positive turns are counter-clockwise with Y growing downwards. The order of the end points must
// not matter: a level line drawn leftwards needs 0, not 180. A single point has no direction and
// gives 0.
TEST(AlignTurn, EveryLineEndsLevelOrUpright) {
  const double Tilt = std::atan(0.1) * 180 / 3.14159265358979;
  struct Case {
    const char* What;
    int X1, Y1, X2, Y2;
    bool Vertical;
    double Turn;
  } Cases[] = {
      {"level line", 0, 50, 99, 50, false, 0},
      {"level line drawn leftwards", 99, 50, 0, 50, false, 0},
      {"falling to the right turns counter-clockwise", 0, 0, 100, 10, false, Tilt},
      {"rising to the right turns clockwise", 0, 10, 100, 0, false, -Tilt},
      {"rising line drawn leftwards", 100, 0, 0, 10, false, -Tilt},
      {"upright line", 5, 0, 5, 100, true, 0},
      {"upright line drawn upwards", 5, 100, 5, 0, true, 0},
      {"upright line made level", 5, 0, 5, 100, false, 90},
      {"leaning upright line", 0, 0, 10, 100, true, -Tilt},
      {"level line made upright", 0, 50, 99, 50, true, 90},
      {"a point", 3, 3, 3, 3, false, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    EXPECT_NEAR(AlignTurnAngle(C.X1, C.Y1, C.X2, C.Y2, C.Vertical), C.Turn, 1e-9);
  }
}

// The source reaches Round(150 / (4 x zoom)) pixels to either side of the pointer, so zoom 1 shows
// 76 pixels in 150, about twofold. At a desktop edge the rectangle is shifted, not cut, and keeps
// its size: at X 1279 the plain range 1241 to 1317 moves back to 1204 to 1280.
TEST(MagnifierSource, GrowsByZoomAndStaysOnTheDesktop) {
  struct Case {
    TPoint Pointer;
    int Zoom;
    TRect Source;
    TPoint Cross;
  } Cases[] = {
      // Round(150 / 4) = 38 (half to even), Round(150 / 24) = 6, 150 / 12 = 12.5 -> 12, 150 / 20 = 7.5 -> 8.
      // The cross-hair marks the middle of the pointer's pixel as stretched:
      // ((pointer - left) x 2 + 1) x 150 / (2 x source width).
      {{640, 512}, 1, {602, 474, 678, 550}, {75, 75}},
      {{640, 512}, 6, {634, 506, 646, 518}, {81, 81}},
      {{640, 512}, 3, {628, 500, 652, 524}, {78, 78}},
      {{640, 512}, 5, {632, 504, 648, 520}, {79, 79}},
      {{0, 0}, 1, {0, 0, 76, 76}, {0, 0}},
      {{0, 0}, 6, {0, 0, 12, 12}, {6, 6}},
      {{10, 5}, 1, {0, 0, 76, 76}, {20, 10}},
      {{1279, 1023}, 1, {1204, 948, 1280, 1024}, {149, 149}},
      {{1279, 0}, 6, {1268, 0, 1280, 12}, {143, 6}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.Pointer.X << "," << C.Pointer.Y << " zoom " << C.Zoom);
    const TRect R = MagnifierSourceRect(C.Pointer, 150, 150, C.Zoom, 1280, 1024);
    EXPECT_EQ(R.Left, C.Source.Left);
    EXPECT_EQ(R.Top, C.Source.Top);
    EXPECT_EQ(R.Right, C.Source.Right);
    EXPECT_EQ(R.Bottom, C.Source.Bottom);
    // The cross-hair needs the shifted rectangle, because near an edge the pointer is no longer in
    // its middle. For X 1279 and left 1204 it is (75 x 2 + 1) x 150 / 152 = 149.01, cut to 149.
    const TPoint X = MagnifierCrossHair(C.Pointer, R, 150, 150);
    EXPECT_EQ(X.X, C.Cross.X);
    EXPECT_EQ(X.Y, C.Cross.Y);
  }
}

// The flag wins over the text and gives -1, a value apart from the thresholds typed here. Blanks
// around a number are accepted, and text without a number counts as 0.
TEST(ConvBW, ThresholdFromTheField) {
  EXPECT_EQ(BWThresholdValue(true, "100"), -1);
  EXPECT_EQ(BWThresholdValue(false, "100"), 100);
  EXPECT_EQ(BWThresholdValue(false, " 7 "), 7);
  EXPECT_EQ(BWThresholdValue(false, "abc"), 0);
  EXPECT_EQ(BWThresholdValue(false, ""), 0);
}

TEST(DialogSettings, WrittenAndReadBack) {
  TRotateSettings R;
  // Nothing has been written yet, so this read must leave the defaults. The test therefore needs a
  // settings store without rotate values at its start.
  ReadRotateSettings(R);
  EXPECT_FALSE(R.Antialias);
  EXPECT_EQ(R.BackgroundColor, 0);
  WriteRotateSettings({.Antialias = true, .BackgroundColor = 0x123456});
  // Clearing the record first makes sure that the values checked below came from the store and
  // were not left over from before.
  R = {};
  ReadRotateSettings(R);
  EXPECT_TRUE(R.Antialias);
  EXPECT_EQ(R.BackgroundColor, 0x123456);

  TAdjustSettings A;
  ReadAdjustSettings(A);
  EXPECT_EQ(A.LineColor, 255);
  WriteAdjustSettings({.Antialias = true, .LineColor = 0xFF0000, .BackgroundColor = 0xFFFFFF});
  A = {};
  ReadAdjustSettings(A);
  EXPECT_TRUE(A.Antialias);
  EXPECT_EQ(A.LineColor, 0xFF0000);
  EXPECT_EQ(A.BackgroundColor, 0xFFFFFF);
  // A colour the box does not offer is ignored.
  SettingsWriteInteger("Vindral\\Adjust", "LineColor", 0x123456);
  A = {};
  ReadAdjustSettings(A);
  EXPECT_EQ(A.LineColor, 255);

  // The caller's own position goes in as the default: with nothing stored, Left and Top stay 5 and
  // 6.
  TMagnifierSettings M{.Left = 5, .Top = 6};
  ReadMagnifierSettings(M);
  EXPECT_EQ(M.Left, 5);
  EXPECT_EQ(M.Zoom, 1);
  EXPECT_TRUE(M.CrossHair);
  WriteMagnifierSettings({.Left = 100, .Top = 200, .Width = 300, .Height = 250, .Zoom = 4, .CrossHair = false});
  M = {};
  ReadMagnifierSettings(M);
  EXPECT_EQ(M.Left, 100);
  EXPECT_EQ(M.Top, 200);
  EXPECT_EQ(M.Width, 300);
  EXPECT_EQ(M.Height, 250);
  EXPECT_EQ(M.Zoom, 4);
  EXPECT_FALSE(M.CrossHair);
  // These values go straight into the store, past the dialog's own writing, to show that reading
  // limits them: zoom 9 comes back as 6 and width -5 as 40. The record still held 4 and 300, so
  // neither result can be a leftover.
  SettingsWriteInteger("Vindral\\Magnifier", "Zoom", 9);
  SettingsWriteInteger("Vindral\\Magnifier", "Width", -5);
  ReadMagnifierSettings(M);
  EXPECT_EQ(M.Zoom, 6);
  EXPECT_EQ(M.Width, 40);
}

}  // namespace
}  // namespace vindral

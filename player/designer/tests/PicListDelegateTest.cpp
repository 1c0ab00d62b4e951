/*
 * Checks the arithmetic that places texts and thumbnails in the picture list's cells, and the
 * texts and widths of its columns. No list is drawn, because the functions take plain numbers and
 * a text measure. The expected values are written as sums where that shows how they come about.
 */
#include "player/designer/PicListDelegate.h"

#include <gtest/gtest.h>

namespace vindral {
namespace {

TEST(PicListDelegate, TextLinesAndCentringFollowTheListsArithmetic) {
  struct TCase {
    int Top, Height, H, Upper, Middle, Lower;
  };
  // (84 - 15) / 2 truncates to 34; (10 - 15) / 2 toward zero to -2.
  const TCase Cases[] = {{0, 84, 15, 21, 36, 51}, {84, 84, 16, 104, 120, 136}, {10, 10, 15, -5, 10, 25}};
  for (const TCase& C : Cases) {
    const TCellLines L = CellLines(C.Top, C.Height, C.H);
    EXPECT_EQ(L.Upper, C.Upper) << C.Top << "/" << C.H;
    EXPECT_EQ(L.Middle, C.Middle) << C.Top << "/" << C.H;
    EXPECT_EQ(L.Lower, C.Lower) << C.Top << "/" << C.H;
  }
  // Each half is truncated by itself: 21 / 2 counts as 10.
  EXPECT_EQ(CentredTextX(110, 80, 21), 110 + 40 - 10 + 2);
  EXPECT_EQ(CentredTextX(0, 35, 18), 17 - 9 + 2);
  EXPECT_EQ(ThumbnailOrigin(0, 84, 110, 84, QSize(80, 60)), QPoint(8 + 15, 84 + 1 + 12));
  EXPECT_EQ(ThumbnailOrigin(0, 0, 110, 84, QSize(40, 80)), QPoint(8 + 35, 1 + 2));
}

TEST(PicListDelegate, CellTextsAndFittedWidths) {
  TPicData P;
  P.FileName = "/b/x.jpg";
  P.Thumbnail = QImage(80, 60, QImage::Format_RGB32);
  P.OriginalWidth = 4000;
  P.OriginalHeight = 300;
  P.DisplayWidth = 12;
  P.DisplayHeight = 7;
  P.Full360 = true;
  EXPECT_EQ(PicCellLines(P, 2), (QStringList{"4000", "X", "300"}));
  EXPECT_EQ(PicCellLines(P, 3), (QStringList{"12", "X", "7"}));
  EXPECT_EQ(PicCellLines(P, 4), QStringList{"Normal"});
  EXPECT_EQ(PicCellLines(P, 5), QStringList{"Ja"});
  // One unit per character replaces the font, so widths do not depend on the machine.
  const auto Chars = [](const QString& S) { return int(S.size()); };
  // The thumbnail column needs the picture's 80 plus 12; text columns add 4 to their widest line.
  EXPECT_EQ(PicCellWidth(P, 0, Chars), 92);
  EXPECT_EQ(PicCellWidth(P, 1, Chars), 8 + 4);
  EXPECT_EQ(PicCellWidth(P, 2, Chars), 4 + 4);
  EXPECT_EQ(PicCellWidth(P, 3, Chars), 2 + 4);
  EXPECT_EQ(PicCellWidth(P, 4, Chars), 6 + 4);
  EXPECT_EQ(PicCellWidth(P, 5, Chars), 2 + 4);
}

}  // namespace
}  // namespace vindral

// The print dialog's rules without a window: print sizes by mode, the
// grid, where the copies land, the page count and the orientation vote.
#include <gtest/gtest.h>

#include "app/print/PrintLayout.h"

using namespace vindral;

namespace {

// Width and Height of 0 mean not given: the row then keeps what MakePrintPicData put there, so a
// case cannot ask for a zero size through this helper. Mode is an int so that sums such as
// smFirstFormat + 1 can be passed; the cast narrows it to the row's one-byte field.
TPrintPicData Pic(int W, int H, int Mode = smAsInPicture, double Width = 0, double Height = 0, int Dpi = 300) {
  TPrintPicData Row = MakePrintPicData(psFolder, "p.jpg", W, H, Dpi);
  Row.SizeMode = std::uint8_t(Mode);
  if (Width) Row.Width = Width;
  if (Height) Row.Height = Height;
  return Row;
}

// A4 portrait with 10 mm margins.
const TPrintArea A4{190, 277, 0, 0, 0};

}  // namespace

// The expected numbers can be followed by hand. 3000 pixels at 300 DPI are 10 inches, so 254 mm.
// The fitting modes stay 0.01 mm inside the area, hence 189.99 for 190. With extras the frame
// counts twice, shadow and info once: 190 - 2 * 1.5 - 2 - 0.01 = 184.99 and 277 - 3 - 2 - 10 -
// 0.01 = 261.99.
TEST(PrintSizeRules, SizeModesGiveTheirPrintSizes) {
  struct Case {
    const char* What;
    TPrintPicData Row;
    TPrintArea Area;
    double W, H;
  } Cases[] = {
      {"pixels at the picture's DPI", Pic(3000, 1500, smAsInPicture), A4, 254, 127},
      {"width fixed, height from the aspect ratio", Pic(3000, 4000, smWidthFixed, 100), A4, 100, 133.333},
      {"height fixed, width from the aspect ratio", Pic(3000, 4000, smHeightFixed, 0, 100), A4, 75, 100},
      {"both fixed", Pic(3000, 4000, smWidthHeightFixed, 50, 60), A4, 50, 60},
      {"a paper format prints as both fixed", Pic(3000, 4000, smFirstFormat + 1, 100, 150), A4, 100, 150},
      {"fit keeping the aspect, limited by the width", Pic(1900, 1000, smFitKeepAspect), A4, 189.99, 99.995},
      {"fit keeping the aspect, limited by the height", Pic(1000, 2770, smFitKeepAspect), A4, 99.996, 276.99},
      {"fit with frame, shadow and info taken off",
       Pic(100, 100, smFitStretch),
       {190, 277, 1.5, 2, 10},
       184.99,
       261.99},
      {"stretched into the whole area", Pic(100, 100, smFitStretch), A4, 189.99, 276.99},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    const TSizeMM Size = PrintSize(C.Row, C.Area);
    // The tolerance is far finer than the thousandths to which derived sides are rounded, so an
    // unrounded 133.3333 in place of 133.333 fails here.
    EXPECT_NEAR(Size.Width, C.W, 1e-9);
    EXPECT_NEAR(Size.Height, C.H, 1e-9);
  }
}

// The picture itself carries 300 DPI, which would give 50.8 mm. 600 pixels at the row's PrintDpi
// of 150 are 4 inches, 101.6 mm, so the two resolutions cannot be mistaken for each other.
TEST(PrintSizeRules, DpiFixedPrintsAtItsOwnResolution) {
  TPrintPicData Row = Pic(600, 300, smDpiFixed);
  Row.PrintDpi = 150;
  EXPECT_NEAR(PrintSize(Row, A4).Width, 101.6, 1e-9);
  EXPECT_NEAR(PrintSize(Row, A4).Height, 50.8, 1e-9);
}

// Pixel counts and mode are valid here; the cleared flag alone must bring both sides down to 0.
TEST(PrintSizeRules, RowWithoutThumbnailObjectPrintsAsNothing) {
  TPrintPicData Row = Pic(600, 300);
  Row.HasThumbnail = false;
  EXPECT_EQ(PrintSize(Row, A4), (TSizeMM{0, 0}));
}

// The result is the first argument times the second over the third: 100 * 4000 / 3000 = 133.333. A
// zero divisor has to yield 0 instead of a division by zero.
TEST(PrintSizeRules, AspectSizeKeepsThousandthsAndSurvivesZeroPixels) {
  EXPECT_DOUBLE_EQ(AspectSize(100, 4000, 3000), 133.333);
  EXPECT_DOUBLE_EQ(AspectSize(100, 2, 3), 66.667);  // MulDiv rounds half away from zero
  EXPECT_EQ(AspectSize(100, 4000, 0), 0);
}

// The format is stored with its long side as width, 150 x 100. A portrait picture gets the sides
// swapped; a square one counts as landscape and keeps them as stored.
TEST(PrintSizeRules, PaperFormatTurnsWithThePicture) {
  const TPrintFormat Format{"10 x 15", 150, 100, "10 x 15|Foto"};
  struct Case {
    int W, H;
    double Width, Height;
  } Cases[] = {{3000, 4000, 100, 150}, {4000, 3000, 150, 100}, {2000, 2000, 150, 100}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.W) + "x" + std::to_string(C.H));
    TPrintPicData Row = Pic(C.W, C.H);
    ApplyFormat(Row, Format);
    EXPECT_EQ(Row.Width, C.Width);
    EXPECT_EQ(Row.Height, C.Height);
  }
}

// Seven fixed modes take the indexes 0 to 6 and the paper formats follow, so index 7 is the first
// format. The column text is split at "|" and cut after four lines, which drops the "e" of the
// second format. An index below 0 or past the last format yields the error text instead of reading
// outside the list.
TEST(PrintSizeRules, SizeModeListAndItsColumnLines) {
  EXPECT_EQ(SizeModeItems({}).size(), 7u);
  const std::vector<TPrintFormat> Formats{{"10 x 15", 150, 100, "10 x 15|Foto"}, {"Lang", 300, 10, "a|b|c|d|e"}};
  const std::vector<std::string> Items = SizeModeItems(Formats);
  ASSERT_EQ(Items.size(), 9u);
  EXPECT_EQ(Items[2], "Höhe fest, Breite Variabel");
  EXPECT_EQ(Items[7], "10 x 15");
  EXPECT_EQ(SizeModeLines(6, Formats), (std::vector<std::string>{"Einpassen", "(Seitenverh.", "NICHT", "beachten)"}));
  EXPECT_EQ(SizeModeLines(7, Formats), (std::vector<std::string>{"10 x 15", "Foto"}));
  EXPECT_EQ(SizeModeLines(8, Formats), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(SizeModeLines(9, Formats), (std::vector<std::string>{"*Fehler*"}));
  EXPECT_EQ(SizeModeLines(-1, Formats), (std::vector<std::string>{"*Fehler*"}));
}

// The resolution is pixels divided by printed inches: 3000 pixels on 254 mm give 300, 4000 on the
// same length give 400. With both sides fixed, 338.66 mm gives 300.005 for the height, which still
// agrees with 300 after rounding. On 100 x 100 mm the sides give 762 and 1016, so dashes stand in
// for a number.
TEST(PrintSizeRules, DpiColumnByMode) {
  TPrintPicData Dpi4 = Pic(600, 300, smDpiFixed);
  Dpi4.PrintDpi = 72;
  struct Case {
    const char* What;
    TPrintPicData Row;
    std::string Text;
  } Cases[] = {
      {"the picture's own", Pic(600, 300, smAsInPicture, 0, 0, 96), "96"},
      {"from the fixed width", Pic(3000, 4000, smWidthFixed, 254), "300"},
      {"from the fixed height", Pic(3000, 4000, smHeightFixed, 0, 254), "400"},
      {"the fixed DPI", Dpi4, "72"},
      {"both sides agree", Pic(3000, 4000, smWidthHeightFixed, 254, 338.66), "300"},
      {"the sides differ", Pic(3000, 4000, smWidthHeightFixed, 100, 100), "---"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    EXPECT_EQ(DpiColumnText(C.Row, A4), C.Text);
  }
}

// Both rows are 100 mm wide with 3000 pixels, so width and DPI agree (3000 / 100 * 25.4 = 762),
// while their heights come out as 133.333 and 66.667 mm. Only the side that the mode fixes may be
// edited; the derived height is shown but stays disabled.
TEST(PrintSizeRules, SelectionShowsCommonValuesAndEnablesByMode) {
  const TPrintPicData A = Pic(3000, 4000, smWidthFixed, 100), B = Pic(3000, 2000, smWidthFixed, 100);
  TSizeFields One = SelectionSizeFields({&A});
  EXPECT_EQ(One.Mode, smWidthFixed);
  EXPECT_TRUE(One.WidthEnabled);
  EXPECT_FALSE(One.HeightEnabled || One.DpiEnabled);
  EXPECT_DOUBLE_EQ(One.Height, 133.333);
  EXPECT_EQ(One.Dpi, 762);

  // A field on which the rows disagree is shown as 0, while the others keep their common value.
  TSizeFields Two = SelectionSizeFields({&A, &B});
  EXPECT_EQ(Two.Width, 100);
  EXPECT_EQ(Two.Height, 0);  // differs between the rows
  EXPECT_EQ(Two.Dpi, 762);

  // Rows in different modes have no common mode: -1 stands for that, each field is disabled and
  // the numbers are cleared.
  const TPrintPicData C = Pic(3000, 2000, smDpiFixed);
  TSizeFields Mixed = SelectionSizeFields({&A, &C});
  EXPECT_EQ(Mixed.Mode, -1);
  EXPECT_FALSE(Mixed.WidthEnabled || Mixed.HeightEnabled || Mixed.DpiEnabled);
  EXPECT_EQ(Mixed.Width + Mixed.Height + Mixed.Dpi, 0);

  // Fixing both sides enables both fields. 3000 pixels on 100 mm are 762 DPI but 4000 on 100 mm
  // are 1016, so there is no single resolution to show.
  const TPrintPicData Both = Pic(3000, 4000, smWidthHeightFixed, 100, 100);
  TSizeFields Fixed = SelectionSizeFields({&Both});
  EXPECT_TRUE(Fixed.WidthEnabled && Fixed.HeightEnabled);
  EXPECT_EQ(Fixed.Dpi, 0);  // the two sides give different resolutions
}

// Gaps lie between cells only, one fewer than there are columns or rows: (190 - 10) / 2 = 90 and
// (277 - 10) / 2 = 133.5. The picture area loses the frame twice, the shadow once and, in height,
// the info text: 90 - 1.5 - 2 = 86.5 and 133.5 - 1.5 - 2 - 8.5 = 121.5.
TEST(PrintGridRules, CellsAndPictureAreas) {
  const TPrintGrid Grid = MakeGrid({190, 277, 0.75, 2, 8.5}, 2, 2, 10, 10);
  EXPECT_DOUBLE_EQ(Grid.CellWidth, 90);
  EXPECT_DOUBLE_EQ(Grid.CellHeight, 133.5);
  EXPECT_DOUBLE_EQ(Grid.PictureWidth, 86.5);
  EXPECT_DOUBLE_EQ(Grid.PictureHeight, 121.5);
  // Too many columns for the paper: every size stays at least 1 mm.
  const TPrintGrid Tiny = MakeGrid({190, 277, 1.5, 2, 50}, 20, 20, 50, 50);
  // Nineteen gaps of 50 mm need 950 mm of the 190 available, so the cell width would be negative
  // without the lower limit.
  EXPECT_EQ(Tiny.CellWidth, 1);
  EXPECT_EQ(Tiny.PictureHeight, 1);
}

// Frame and shadow are chosen by index, where 0 means none, and the results are millimetres. The
// info height grows with the number of lines: three lines at 4.28 mm each, slightly more than the
// 4.233 passed in.
TEST(PrintGridRules, FrameShadowAndInfoHeights) {
  EXPECT_EQ(FrameThickness(0), 0);
  EXPECT_EQ(FrameThickness(1), 0.25);
  EXPECT_EQ(FrameThickness(2), 0.75);
  EXPECT_EQ(FrameThickness(3), 1.5);
  EXPECT_EQ(ShadowSize(0), 0);
  EXPECT_EQ(ShadowSize(1), 2);
  EXPECT_NEAR(InfoHeight(4.233, 3), 3 * 4.28, 1e-9);
}

// Columns and Rows keep their default of two each, so a page holds four cells. Five checked rows
// times three copies are 15 cells: three full pages and a fourth with the remaining three.
TEST(PrintGridRules, FiveCheckedPicturesThriceInTwoByTwoMakeFourPages) {
  std::vector<TPrintPicData> Rows(6, Pic(1000, 800));
  Rows[3].Checked = false;
  TLayoutOptions Options;
  Options.List = true;
  Options.PicCount = 3;
  const std::vector<TPlacement> Cells = PlanPages(Rows, A4, Options);
  ASSERT_EQ(Cells.size(), 15u);
  // CountPages is given the number of checked rows, not the length of the list, and must agree
  // with the pages PlanPages really fills. Page numbers in the placements start at 0, so the last
  // of four is 3.
  EXPECT_EQ(CountPages(5, Options), 4);
  EXPECT_EQ(Cells.back().Page, 3);
  int OnLast = 0;
  for (const TPlacement& P : Cells) OnLast += P.Page == 3;
  EXPECT_EQ(OnLast, 3);
  // Copies stay together, in list order, skipping the unchecked row.
  const int Order[] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 4, 4, 4, 5, 5, 5};
  // Row is the index in the list passed in, unchecked rows included: index 3 is missing and 4
  // follows 2.
  for (int I = 0; I < 15; ++I) EXPECT_EQ(Cells[I].Row, Order[I]) << I;
}

TEST(PrintGridRules, OrderAcrossThenDownOrDownThenAcross) {
  std::vector<TPrintPicData> Rows(4, Pic(100, 100));
  TLayoutOptions Options;
  Options.List = true;
  // Without centring a placement starts at its cell's own corner, so X and Y can be compared with
  // the grid directly.
  Options.CenterH = Options.CenterV = false;
  const TPrintGrid Grid = MakeGrid(A4, 2, 2, 10, 10);
  // Start of the second column and second row: a cell plus the 10 mm gap, here 90 + 10 = 100 and
  // 133.5 + 10 = 143.5.
  const double X1 = Grid.CellWidth + 10, Y1 = Grid.CellHeight + 10;
  struct Case {
    TListOrder Order;
    double X[4], Y[4];
  } Cases[] = {{loHorzVert, {0, X1, 0, X1}, {0, 0, Y1, Y1}}, {loVertHorz, {0, 0, X1, X1}, {0, Y1, 0, Y1}}};
  for (const Case& C : Cases) {
    Options.Order = C.Order;
    const std::vector<TPlacement> Cells = PlanPages(Rows, A4, Options);
    ASSERT_EQ(Cells.size(), 4u);
    for (int I = 0; I < 4; ++I) {
      SCOPED_TRACE(I);
      EXPECT_DOUBLE_EQ(Cells[I].X, C.X[I]);
      EXPECT_DOUBLE_EQ(Cells[I].Y, C.Y[I]);
      EXPECT_EQ(Cells[I].Page, 0);
    }
  }
}

// The 4:1 picture is limited by the 90 mm cell width, which makes it 22.5 mm high. It is centred
// in the 133.5 mm of height, so it starts at 66.75 - 11.25 = 55.5. As it fits its area, no
// clipping is asked for.
TEST(PrintGridRules, PanoramaFillsTheCellWidthCentredVertically) {
  TLayoutOptions Options;
  Options.List = true;
  const std::vector<TPlacement> Cells = PlanPages({Pic(4000, 1000)}, A4, Options);
  const TPrintGrid Grid = MakeGrid(A4, 2, 2, 10, 10);
  ASSERT_EQ(Cells.size(), 1u);
  EXPECT_DOUBLE_EQ(Cells[0].Width, Grid.PictureWidth);
  EXPECT_DOUBLE_EQ(Cells[0].Height, 22.5);
  EXPECT_DOUBLE_EQ(Cells[0].X, 0);
  EXPECT_DOUBLE_EQ(Cells[0].Y, Grid.PictureHeight / 2 - 22.5 / 2);
  EXPECT_FALSE(Cells[0].Clip);
}

// The second row is the one examined because its cell does not start at 0, so a clip area or info
// position lacking the column's offset shows up.
TEST(PrintGridRules, AsGivenPictureIsClippedToItsArea) {
  TLayoutOptions Options;
  Options.List = true;
  Options.Fit = false;
  std::vector<TPrintPicData> Rows{Pic(100, 100), Pic(3000, 4000, smWidthFixed, 300)};
  const std::vector<TPlacement> Cells = PlanPages(Rows, {190, 277, 0, 0, 5}, Options);
  const TPrintGrid Grid = MakeGrid({190, 277, 0, 0, 5}, 2, 2, 10, 10);
  ASSERT_EQ(Cells.size(), 2u);
  EXPECT_TRUE(Cells[1].Clip);
  EXPECT_DOUBLE_EQ(Cells[1].ClipX, Grid.CellWidth + 10);
  EXPECT_DOUBLE_EQ(Cells[1].ClipWidth, Grid.PictureWidth);
  EXPECT_DOUBLE_EQ(Cells[1].ClipHeight, Grid.PictureHeight);
  // The placement keeps the full 300 mm; the 90 mm clip area does the limiting, not a smaller
  // size.
  EXPECT_DOUBLE_EQ(Cells[1].Width, 300);
  // The info text follows the picture area, not the oversized picture: below its 128.5 mm and
  // centred at 100 + 90 / 2 = 145.
  EXPECT_DOUBLE_EQ(Cells[1].InfoY, Grid.PictureHeight);
  EXPECT_DOUBLE_EQ(Cells[1].InfoX, Grid.CellWidth + 10 + Grid.PictureWidth / 2);
}

// Without List each copy gets a page of its own. Centring takes picture, shadow and info off the
// paper: X is (190 - 100 - 2) / 2 = 44. The frame does not enter that sum, but its two sides (2 *
// 0.75 = 1.5) do push the info text down.
TEST(PrintGridRules, SinglePagesCentreAndPutTheInfoBelow) {
  TLayoutOptions Options;
  Options.PicCount = 2;
  const TPrintArea Area{190, 277, 0.75, 2, 8};
  const std::vector<TPlacement> Pages = PlanPages({Pic(3000, 4000, smWidthFixed, 100)}, Area, Options);
  ASSERT_EQ(Pages.size(), 2u);
  EXPECT_EQ(Pages[1].Page, 1);
  EXPECT_DOUBLE_EQ(Pages[0].X, (190 - 100 - 2) / 2.0);
  EXPECT_DOUBLE_EQ(Pages[0].Y, (277 - 133.333 - 2 - 8) / 2.0);
  EXPECT_DOUBLE_EQ(Pages[0].InfoY, Pages[0].Y + 133.333 + 1.5 + 2);
  EXPECT_DOUBLE_EQ(Pages[0].InfoX, Pages[0].X + 50);
  EXPECT_EQ(CountPages(1, Options), 2);
  // With centring switched off, picture and info text both start at the left edge, and the picture
  // at the top.
  Options.CenterH = Options.CenterV = Options.InfoCentered = false;
  const TPlacement Left = PlanPages({Pic(3000, 4000, smWidthFixed, 100)}, Area, Options)[0];
  EXPECT_EQ(Left.X, 0);
  EXPECT_EQ(Left.Y, 0);
  EXPECT_EQ(Left.InfoX, 0);
}

// Single pages are checked rows times copies. Lists round up to whole pages: 5 * 3 = 15 cells at
// four a page need 4, while 200 cells at 4 x 5 fill exactly 10. With no checked row the count is
// 0, not one empty page.
TEST(PrintGridRules, PageCountTable) {
  struct Case {
    int Checked, Copies;
    bool List;
    int C, R, Pages;
  } Cases[] = {{0, 1, false, 2, 2, 0}, {3, 2, false, 2, 2, 6},   {5, 3, true, 2, 2, 4},
               {4, 1, true, 2, 2, 1},  {200, 1, true, 4, 5, 10}, {0, 5, true, 2, 2, 0}};
  for (const Case& C : Cases) {
    TLayoutOptions Options;
    Options.List = C.List, Options.PicCount = C.Copies, Options.Columns = C.C, Options.Rows = C.R;
    EXPECT_EQ(CountPages(C.Checked, Options), C.Pages) << C.Checked << " x " << C.Copies;
  }
}

TEST(OrientationVote, Table) {
  // The short side of A4 less 10 mm margins.
  const double Short = 190;
  // Sizes in mm: Land is 100 x 75 and Port 100 x 133.3, both within the 190 mm short side along
  // their long edge.
  const TPrintPicData Land = Pic(1200, 900, smWidthFixed, 100), Port = Pic(900, 1200, smWidthFixed, 100);
  // The big ones have a long edge of 250 mm, more than 190, so they need the paper turned their
  // way and decide against a fitting picture of the other shape.
  const TPrintPicData BigLand = Pic(1200, 900, smWidthFixed, 250), BigPort = Pic(900, 1200, smHeightFixed, 0, 250);
  TPrintPicData Unchecked = Land;
  Unchecked.Checked = false;
  struct Case {
    const char* What;
    std::vector<TPrintPicData> Rows;
    bool Before, After;
  } Cases[] = {
      {"two landscape, one portrait, all fitting: the shapes decide", {Land, Land, Port}, false, true},
      {"portrait pictures alone keep portrait", {Port, Port}, false, false},
      {"portrait pictures alone set portrait", {Port}, true, false},
      {"a landscape too wide for the short side", {BigLand, Port}, false, true},
      {"a portrait too high for the short side", {Land, BigPort}, true, false},
      {"one of each, both fitting: the orientation stays", {Land, Port}, true, true},
      {"one of each, both fitting: the orientation stays portrait", {Land, Port}, false, false},
      {"no checked row changes nothing", {Unchecked}, true, true},
      {"no row changes nothing", {}, false, false},
  };
  // Before and After are true for landscape. A tie among fitting pictures has to return Before,
  // which is why that pair is tried with both starting values.
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    EXPECT_EQ(ChooseOrientation(C.Rows, A4, Short, C.Before), C.After);
  }
}

// Name, size and styles are separated by carriage returns, and the second one stays even when no
// style follows. The style letters come in a fixed order joined by "|", with no empty places for
// styles that are off.
TEST(PrintSizeRules, FontLabelNamesSizeAndStyleLetters) {
  EXPECT_EQ(FontDescription("Arial", 10, 0), "Arial\r10\r");
  EXPECT_EQ(FontDescription("Arial", 12, fsBold | fsItalic | fsUnderline | fsStrikeOut), "Arial\r12\rF|K|U|D");
  EXPECT_EQ(FontDescription("Times", 8, fsItalic | fsStrikeOut), "Times\r8\rK|D");
}

// Pictures on the printed page, measured in a 300 DPI raster of the PDF:
// size, frame, the three shadows, cut marks, the clip rectangle, the empty
// mark, and errors that name the picture.
#include <gtest/gtest.h>

#include <QImage>

#include "PdfPrinter.h"
#include "PdfProbe.h"
#include "app/print/ExtPagePrinter.h"
#include "app/print/ShadowRamp.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
using namespace vindral::testing;

namespace {

// Far enough from the black frame (0) and the white paper (255) that a probe with a small
// tolerance can tell the three apart.
constexpr int PictureGrey = 160;

QImage FlatPicture(int W, int H) {
  QImage Image(W, H, QImage::Format_RGB32);
  Image.fill(QColor(PictureGrey, PictureGrey, PictureGrey));
  return Image;
}

// Where the picture should lie in the raster, computed from the printer's own unit conversion, so
// the probes can be written relative to its edges.
struct TPlaced {
  QImage Page;
  int L, T, R, B;  // the picture in page pixels, right and bottom exclusive
  // Frame thickness and shadow offset in pixels; Fx stays 0 unless frame kind 3 was asked for.
  int Fx, Sx;
};

// One picture at (10, 10) mm in a text area with 20 mm margins, printed
// and rasterised.
TPlaced PlaceAndPrint(int Frame, int Shadow, int CutMarks, double Width = 100, double Height = 75,
                      const std::function<void(TExtPagePrinter&)>& Before = {}) {
  const auto Pdf = TestFolder() / "picture.pdf";
  auto Device = MakePdfPrinter(Pdf);
  TExtPagePrinter Printer(nullptr, Device.get());
  Printer.SetShowProgress(false);
  Printer.SetMeasureUnit(muMillimeters);
  Printer.SetMarginLeft(20);
  Printer.SetMarginTop(20);
  Printer.BeginDoc();
  // Runs inside the open document and just before the picture, so a clip rectangle set here
  // applies to it.
  if (Before) Before(Printer);
  Printer.DrawPicture(FlatPicture(400, 300), Frame, 10, 10, Width, Height, Shadow, CutMarks, "flach.png");
  Printer.EndDoc();
  // An ASSERT cannot be used in a function that returns a value, so the tests check the raster for
  // null before they probe it.
  EXPECT_TRUE(Printer.Print());
  TPlaced Placed;
  Placed.Page = PdfPageRaster(Pdf, 1, 300);
  // The raster shows the whole sheet, but the printer's pixels start inside the unprintable
  // border, so the gutter is added to the margin and the picture's own 10 mm.
  Placed.L = PdfGutterPx + Printer.LeftMarginPx() + Printer.UnitsToPxX(10);
  Placed.T = PdfGutterPx + Printer.TopMarginPx() + Printer.UnitsToPxY(10);
  Placed.R = Placed.L + Printer.UnitsToPxX(Width);
  Placed.B = Placed.T + Printer.UnitsToPxY(Height);
  Placed.Fx = Frame == 3 ? Printer.UnitsToPxX(1.5) : 0;
  // 2 mm at 300 DPI is 23.6, rounded to 24 pixels.
  Placed.Sx = Printer.UnitsToPxX(2);
  return Placed;
}

int Grey(const QImage& Image, int X, int Y) {
  return qGray(Image.pixel(X, Y));
}

// The run of picture-grey pixels through (X, Y) along a row or a column.
int PictureRun(const QImage& Image, int X, int Y, bool Across) {
  // A tolerance of 3 grey levels absorbs small rendering differences.
  auto Is = [&](int A) { return std::abs((Across ? Grey(Image, A, Y) : Grey(Image, X, A)) - PictureGrey) <= 3; };
  // The walk has no bounds check: the run must end before the image does, which the frame, the
  // clip edge or the white border ensures here. The start pixel itself is not tested, so the
  // result is at least 1.
  int From = Across ? X : Y, To = From;
  while (Is(From - 1)) --From;
  while (Is(To + 1)) ++To;
  // Both ends are inclusive, hence the 1.
  return To - From + 1;
}

}  // namespace

TEST(PicturePlacement, APictureKeepsItsSizeAndTheFrameLiesOutside) {
  VINDRAL_REQUIRE_TOOL("pdftoppm");
  const TPlaced P = PlaceAndPrint(3, 0, 0);
  ASSERT_FALSE(P.Page.isNull());
  // 100 × 75 mm at 300 DPI.
  EXPECT_NEAR(PictureRun(P.Page, (P.L + P.R) / 2, (P.T + P.B) / 2, true), 1181, 1);
  // 75 / 25.4 × 300 = 885.8, so 886 rows; the width gives 1181 the same way. A frame drawn over
  // the picture would shorten both runs.
  EXPECT_NEAR(PictureRun(P.Page, (P.L + P.R) / 2, (P.T + P.B) / 2, false), 886, 1);
  // 1.5 mm is 17.7 pixels, rounded to 18, and the zero tolerance makes this exact.
  EXPECT_NEAR(P.Fx, 18, 0);
  // The middle of each side keeps the probes away from the corners, where two frame sides meet.
  const int Y = (P.T + P.B) / 2, X = (P.L + P.R) / 2;
  struct {
    int X, Y, Grey;
    const char* What;
  } Probes[] = {
      {P.L, Y, PictureGrey, "picture's first column"},    {P.L - 1, Y, 0, "frame next to the picture"},
      {P.L - P.Fx, Y, 0, "frame's outer column"},         {P.L - P.Fx - 1, Y, 255, "outside the frame"},
      {P.R - 1, Y, PictureGrey, "picture's last column"}, {P.R + P.Fx - 1, Y, 0, "right frame"},
      {P.R + P.Fx, Y, 255, "right of the frame"},         {X, P.T - P.Fx, 0, "top frame"},
      {X, P.T - P.Fx - 1, 255, "above the frame"},        {X, P.B + P.Fx - 1, 0, "bottom frame"},
  };
  // The probes come in pairs on both sides of an edge, so a shift of one pixel shows up. The frame
  // covers the 18 columns from L - 18 to L - 1 and leaves column L to the picture.
  for (auto& Probe : Probes) EXPECT_NEAR(Grey(P.Page, Probe.X, Probe.Y), Probe.Grey, 3) << Probe.What;
}

TEST(PicturePlacement, TheShadedShadowStartsAtGrey94AndFadesToWhite) {
  VINDRAL_REQUIRE_TOOL("pdftoppm");
  // The ramp takes a position from 0 at the frame to 1 at the far end of the shadow.
  EXPECT_EQ(ShadowGrey(0), 94);
  EXPECT_EQ(ShadowGrey(1), 255);
  const TPlaced P = PlaceAndPrint(3, 2, 0);
  ASSERT_FALSE(P.Page.isNull());
  // The frame's outer bottom edge, exclusive, which is also the first row of the bottom strip.
  const int FB = P.B + P.Fx;
  // The first line of the ramp shows in the corner under the frame.
  EXPECT_NEAR(Grey(P.Page, P.R + P.Fx, FB - 1), 94, 1);
  const int Y = (P.T + P.B) / 2;
  int Last = 0;
  // Walks outwards from the first column beyond the frame across the 2 mm strip; the grey may stay
  // equal from one column to the next but must not get darker.
  for (int X = P.R + P.Fx; X <= P.R + P.Fx + P.Sx; ++X) {
    const int G = Grey(P.Page, X, Y);
    EXPECT_GE(G, Last) << X;
    Last = G;
  }
  EXPECT_LE(Grey(P.Page, P.R + P.Fx, Y), 100);
  EXPECT_GE(Last, 235);
  // Two pixels beyond the strip the paper must be pure white again, so the shadow has a definite
  // end.
  EXPECT_EQ(Grey(P.Page, P.R + P.Fx + P.Sx + 2, Y), 255);
  // The bottom strip shades the same way downwards.
  EXPECT_LE(Grey(P.Page, (P.L + P.R) / 2, FB), 100);
  EXPECT_GE(Grey(P.Page, (P.L + P.R) / 2, FB + P.Sx), 235);
}

TEST(PicturePlacement, TheSolidShadowLiesShiftedByItsOwnSize) {
  VINDRAL_REQUIRE_TOOL("pdftoppm");
  const TPlaced P = PlaceAndPrint(0, 1, 0, 100, 40);
  ASSERT_FALSE(P.Page.isNull());
  // The right strip begins 2 mm and two pixels below the picture's top.
  const int Start = P.T + P.Sx + 2;
  // This pair fixes the strip's upper end to the row: 24 + 2 = 26 pixels below the picture's top.
  EXPECT_EQ(Grey(P.Page, P.R + 3, Start - 1), 255);
  EXPECT_EQ(Grey(P.Page, P.R + 3, Start), 0);
  EXPECT_EQ(Grey(P.Page, P.R + P.Sx, (P.T + P.B) / 2), 0);
  // Below the picture the shadow is shifted to the right, so the paper near the left corner stays
  // white and black begins about 2 mm further in.
  EXPECT_EQ(Grey(P.Page, P.L + 3, P.B + 3), 255);
  EXPECT_EQ(Grey(P.Page, P.L + P.Sx + 3, P.B + 3), 0);
}

TEST(PicturePlacement, TheSoftShadowFadesInAlongItsFirstThird) {
  VINDRAL_REQUIRE_TOOL("pdftoppm");
  const TPlaced P = PlaceAndPrint(0, 3, 0);
  ASSERT_FALSE(P.Page.isNull());
  const int X = P.R + 2;
  // Close to the top the right strip is still light; halfway down it has reached its full
  // darkness.
  EXPECT_GE(Grey(P.Page, X, P.T + 3), 200);
  EXPECT_LE(Grey(P.Page, X, (P.T + P.B) / 2), 130);
  EXPECT_LE(Grey(P.Page, (P.L + P.R) / 2, P.B + 2), 130);
  // Eight pixels past the 2 mm the shadow must have almost vanished.
  EXPECT_GE(Grey(P.Page, P.R + P.Sx + 8, (P.T + P.B) / 2), 250);
}

TEST(PicturePlacement, CornerCutMarksStartTwoAndAHalfUnitsAway) {
  VINDRAL_REQUIRE_TOOL("pdftoppm");
  const TPlaced P = PlaceAndPrint(3, 0, 1);
  ASSERT_FALSE(P.Page.isNull());
  // Both distances count from the picture, not from the frame. With an 18 pixel frame and marks
  // starting at 30, the columns L - 29 to L - 19 stay white between them, and each mark is 10 mm
  // long.
  const int N = 30, F = 148;  // 2.5 mm and 12.5 mm at 300 DPI
  struct {
    int X, Y, Grey;
    const char* What;
  } Probes[] = {
      {P.L - N, P.T, 0, "top-left horizontal mark's inner end"},
      {P.L - N + 1, P.T, 255, "gap before the mark"},
      {P.L - P.Fx - 2, P.T, 255, "gap outside the frame"},
      {P.L - F + 1, P.T, 0, "mark's outer end"},
      {P.L - F - 1, P.T, 255, "beyond the mark"},
      {P.L, P.T - N, 0, "top-left vertical mark"},
      {P.L, P.T - N + 1, 255, "gap above the frame"},
      {P.R + N, P.B, 0, "bottom-right horizontal mark"},
      {P.R, P.B + N, 0, "bottom-right vertical mark"},
      {P.R + N - 1, P.B, 255, "gap at the bottom right"},
  };
  // The wider tolerance of 8 allows for slight blending at the ends of the thin marks.
  for (auto& Probe : Probes) EXPECT_NEAR(Grey(P.Page, Probe.X, Probe.Y), Probe.Grey, 8) << Probe.What;
}

TEST(PicturePlacement, TheClipRectangleCutsThePictureAtTheCell) {
  VINDRAL_REQUIRE_TOOL("pdftoppm");
  const TPlaced P =
      PlaceAndPrint(0, 0, 2, 100, 75, [](TExtPagePrinter& Printer) { Printer.SetClipRect(10, 10, 50, 30); });
  ASSERT_FALSE(P.Page.isNull());
  // The clip's last two values are a width and a height: 50 mm is 590.6 and 30 mm is 354.3 pixels,
  // counted from the same corner as the picture.
  const int CellR = P.L + 591, CellB = P.T + 354;  // 50 × 30 mm
  // The row through a point inside the cell shows 591 grey pixels instead of the full 1181.
  EXPECT_NEAR(PictureRun(P.Page, P.L + 100, P.T + 100, true), 591, 1);
  EXPECT_EQ(Grey(P.Page, CellR + 5, P.T + 100), 255);
  EXPECT_EQ(Grey(P.Page, P.L + 100, CellB + 5), 255);
  // The outline of the cut marks' second kind is clipped as well.
  EXPECT_EQ(Grey(P.Page, P.R, P.T + 100), 255);
}

TEST(PicturePlacement, BoxesMarksAndTheCursor) {
  VINDRAL_REQUIRE_TOOL("pdftoppm");
  const auto Pdf = TestFolder() / "box.pdf";
  auto Device = MakePdfPrinter(Pdf);
  TExtPagePrinter Printer(nullptr, Device.get());
  Printer.SetShowProgress(false);
  Printer.SetMeasureUnit(muMillimeters);
  Printer.BeginDoc();
  Printer.DrawPictureBox(3, 1, 10, 10, 40, 30, 1);
  // The cursor counts from the top of the text area, so the margin cancels out. What remains is
  // the box's bottom at 40 mm plus 1.5 mm frame and 2 mm shadow: 472 + 18 + 24 = 514 pixels.
  EXPECT_EQ(Printer.CursorY(), Printer.TopMarginPx() + Printer.UnitsToPxY(40) + Printer.UnitsToPxY(1.5) +
                                   Printer.UnitsToPxY(2) - Printer.TopMarginPx());
  Printer.DrawPicture(FlatPicture(10, 10), 1, 10, 60, 40, 30, 0, 0, "klein.png");
  // The picture ends at 60 + 30 = 90 mm, and frame kind 1 adds 0.25 mm: 1063 + 3 = 1066 pixels.
  EXPECT_EQ(Printer.CursorY(), Printer.UnitsToPxY(90) + Printer.UnitsToPxY(0.25));
  EXPECT_EQ(Printer.CursorX(), 0);
  // The empty mark gets a page of its own, so the box and the picture cannot cover the spot probed
  // for it.
  Printer.NewPage();
  Printer.DrawEmptyMark();
  Printer.EndDoc();
  ASSERT_TRUE(Printer.Print());
  // Rasterised in colour, as the mark on the second page is recognised by its red.
  const QImage Box = PdfPageRaster(Pdf, 1, 300, false);
  const int L = PdfGutterPx + Printer.LeftMarginPx() + Printer.UnitsToPxX(10);
  const int T = PdfGutterPx + Printer.TopMarginPx() + Printer.UnitsToPxY(10);
  const int W = Printer.UnitsToPxX(40), H = Printer.UnitsToPxY(30);
  EXPECT_LT(qGray(Box.pixel(L + W / 2, T)), 60) << "outline";
  EXPECT_LT(qGray(Box.pixel(L + W / 2, T + H / 2)), 100) << "diagonals cross in the middle";
  // A quarter of the way across, the diagonals are at a quarter and three quarters of the height,
  // so the half-height point lies between them and must be bare paper.
  EXPECT_EQ(qGray(Box.pixel(L + W / 4, T + H / 2)), 255) << "no frame, no fill";
  const QImage Empty = PdfPageRaster(Pdf, 2, 300, false);
  const QColor Middle = Empty.pixelColor(PdfGutterPx + Printer.LeftMarginPx() + Printer.ContentWidthPx() / 2,
                                         PdfGutterPx + Printer.TopMarginPx() + Printer.ContentHeightPx() / 2);
  // High red alone would also fit white paper; the low green rules that out.
  EXPECT_GT(Middle.red(), 200);
  EXPECT_LT(Middle.green(), 100);
}

TEST(PicturePlacement, APictureThatCannotBeDrawnIsReportedByName) {
  auto Device = MakePdfPrinter(TestFolder() / "bad.pdf");
  TExtPagePrinter Printer(nullptr, Device.get());
  Printer.BeginDoc();
  // EXPECT_THROW would not give access to the message, which has to contain the picture's name.
  try {
    Printer.DrawPicture(QImage(), 0, 0, 0, 1, 1, 0, 0, "kaputt.jpg");
    ADD_FAILURE() << "no error";
  } catch (const EPagePrinter& E) {
    EXPECT_NE(E.Message().find("kaputt.jpg"), std::string::npos) << E.Message();
  }
  // A valid image with a width of 0 is refused too.
  EXPECT_THROW(Printer.DrawPicture(FlatPicture(4, 4), 0, 0, 0, 0, 1, 0, 0, "null.jpg"), EPagePrinter);
  // The document can still be closed after both errors, and the same printer starts another one
  // below.
  Printer.EndDoc();
  // Plain-text output draws nothing and leaves the cursor.
  Printer.SetPrintToFile(true);
  Printer.SetFileName((TestFolder() / "t.txt").string());
  Printer.BeginDoc();
  const int Y = Printer.CursorY();
  // The null image that raised an error above is accepted here, because text output does not look
  // at the picture.
  EXPECT_NO_THROW(Printer.DrawPicture(QImage(), 3, 0, 0, 50, 50, 2, 1, "egal.jpg"));
  Printer.DrawPictureBox(3, 2, 0, 0, 50, 50, 1);
  EXPECT_EQ(Printer.CursorY(), Y);
  Printer.EndDoc();
}

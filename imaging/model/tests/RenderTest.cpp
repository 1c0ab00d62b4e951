// Drawing images of every format scaled into a 24-bit destination.
#include <gtest/gtest.h>

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxBlend.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;

namespace {

// Images are drawn scaled through RenderToTPxBitmap, StretchRectTo and DrawToTBitmap, and single
// destination pixels are then checked. Coordinates gives each pixel a colour that tells its own
// column and row, so a result shows which source pixel it came from. Draw supplies the usual
// arguments; tests of lookup tables, row reuse or filters call the renderer directly.
// TPxRenderTables can carry the column and row maps from one call to the next. The last test
// follows a picture through a canvas to a PDF page and back to pixels.
void Coordinates(TPxBitmap& B) {
  for (int Y = 0; Y < B.Height(); ++Y)
    for (int X = 0; X < B.Width(); ++X) B.SetRGB(X, Y, TRGB{uint8_t(X), uint8_t(Y), 7});
}

// Draws the whole source into the given rectangle with alpha on, no filter and tables that last
// for this call.
void Draw(TPxBitmap& Source, TPxBitmap& Dest, int Dx, int Dy, int Dw, int Dh, int Transparency = 255,
          uint8_t Operation = 0, bool Reuse = false, const TRect* Clip = nullptr) {
  Source.RenderToTPxBitmap(Dest, nullptr, Clip, Dx, Dy, Dw, Dh, 0, 0, Source.Width(), Source.Height(),
                           /*UseAlpha=*/true, Reuse, Transparency, rfNone, /*FreeTables=*/true, Operation);
}

}  // namespace

TEST(Render, ClipsANegativeOriginToTheDestination) {
  TPxBitmap Source(100, 100, px24RGB), Dest(50, 50, px24RGB);
  Coordinates(Source);
  // Destination pixel 0 lies 10 pixels into the drawn picture, so it shows source pixel 10, and
  // pixel 49 shows 59.
  Draw(Source, Dest, -10, -10, 100, 100);
  EXPECT_EQ(Dest.GetRGB(0, 0), (TRGB{10, 10, 7}));
  EXPECT_EQ(Dest.GetRGB(49, 49), (TRGB{59, 59, 7}));
}

TEST(Render, EmptyOrOutsideRectanglesDrawNothing) {
  TPxBitmap Source(10, 10, px24RGB), Dest(10, 10, px24RGB);
  Source.Fill(0xFFFFFF);
  // The source width is 0; the call must return without drawing or dividing by it.
  Source.RenderToTPxBitmap(Dest, nullptr, nullptr, 0, 0, 10, 10, 0, 0, 0, 10, /*UseAlpha=*/false, /*ReuseRows=*/false,
                           255, rfNone, /*FreeTables=*/true, 0);
  // Column 10 is the first one past the right edge, so nothing of the rectangle is visible.
  Draw(Source, Dest, 10, 0, 10, 10);
  EXPECT_EQ(Dest.GetRGB(0, 0), (TRGB{0, 0, 0}));
  TRect Clip{2, 2, 4, 4};
  Draw(Source, Dest, 0, 0, 10, 10, 255, 0, false, &Clip);
  EXPECT_EQ(Dest.GetRGB(2, 2), (TRGB{255, 255, 255}));
  EXPECT_EQ(Dest.GetRGB(3, 3), (TRGB{255, 255, 255}));
  EXPECT_EQ(Dest.GetRGB(4, 4), (TRGB{0, 0, 0}));  // right and bottom exclusive
  EXPECT_EQ(Dest.GetRGB(1, 2), (TRGB{0, 0, 0}));
}

TEST(Render, TransparencyBlendsTowardsTheSource) {
  TPxBitmap Source(2, 2, px24RGB), Dest(2, 2, px24RGB);
  Dest.Fill(0xFFFFFF);
  Draw(Source, Dest, 0, 0, 2, 2, 128);
  // The source was never filled and is black: 255 + floor(-255 * 128 / 256) = 255 - 128 = 127.
  EXPECT_EQ(Dest.GetRGB(1, 1), (TRGB{127, 127, 127}));
  Draw(Source, Dest, 0, 0, 2, 2, -40);  // below 0: as transparent as 0
  EXPECT_EQ(Dest.GetRGB(1, 1), (TRGB{127, 127, 127}));
  TPxBitmap Alpha(2, 1, px24RGB), Under(2, 1, px24RGB);
  Alpha.SetAlpha(0, 0, 0);
  Alpha.SetAlpha(1, 0, 255);
  Under.Fill(0x0000FF);
  // Transparency is 255 here, so the result depends on the source's alpha alone: 0 keeps the red
  // below, 255 replaces it with black.
  Draw(Alpha, Under, 0, 0, 2, 1);
  EXPECT_EQ(Under.GetRGB(0, 0), (TRGB{0, 0, 255}));  // transparent: untouched
  EXPECT_EQ(Under.GetRGB(1, 0), (TRGB{0, 0, 0}));
}

TEST(Render, ReusedRowsAreCopiedWhole) {
  TPxBitmap Source(4, 2, px24RGB), Dest(8, 8, px24RGB);
  Coordinates(Source);
  TPxRenderTables Tables;
  // Two source rows are spread over eight, so rows 0 .. 3 show source row 0 and rows 4 .. 7 show
  // row 1. FreeTables is false to keep the maps for inspection and for the second drawing.
  Source.RenderToTPxBitmap(Dest, &Tables, nullptr, 0, 0, 4, 8, 0, 0, 4, 2, /*UseAlpha=*/false, /*ReuseRows=*/true, 255,
                           rfNone, /*FreeTables=*/false, 0);
  EXPECT_EQ(Tables.Y.size(), 8u);
  EXPECT_EQ(Tables.Y[3], 0);
  EXPECT_EQ(Tables.Y[4], 1);
  for (int Y = 0; Y < 8; ++Y) EXPECT_EQ(Dest.GetRGB(2, Y), (TRGB{2, uint8_t(Y / 4), 7})) << Y;
  // The kept tables draw the same geometry again.
  TPxBitmap Again(8, 8, px24RGB);
  // The column and row maps depend on the geometry and stay; Rows is emptied before drawing into
  // another destination.
  Tables.Rows.clear();
  Source.RenderToTPxBitmap(Again, &Tables, nullptr, 0, 0, 4, 8, 0, 0, 4, 2, /*UseAlpha=*/false, /*ReuseRows=*/true, 255,
                           rfNone, /*FreeTables=*/false, 0);
  EXPECT_EQ(Again.GetRGB(3, 7), (TRGB{3, 1, 7}));
}

TEST(Render, ReusedRowsCarryTheWholeDestinationRow) {
  // Drawn into columns 2 .. 3 only: the copied rows bring columns 0 .. 1 of
  // the row drawn first along.
  TPxBitmap Source(2, 1, px24RGB), Dest(4, 4, px24RGB);
  Source.Fill(0xFFFFFF);
  // Column 0 lies outside the drawn area and differs in each row, which makes a whole-row copy
  // visible.
  for (int Y = 0; Y < 4; ++Y) Dest.SetRGB(0, Y, TRGB{uint8_t(10 * Y), 0, 0});
  Source.RenderToTPxBitmap(Dest, nullptr, nullptr, 2, 0, 2, 4, 0, 0, 2, 1, /*UseAlpha=*/false, /*ReuseRows=*/true, 255,
                           rfNone, /*FreeTables=*/true, 0);
  for (int Y = 0; Y < 4; ++Y) {
    // Blue was 10, 20 and 30 in rows 1 .. 3; the copies of row 0 overwrite it. Row reuse therefore
    // fits only where the pixels beside the drawing may be lost.
    EXPECT_EQ(Dest.GetRGB(0, Y).b, 0) << Y;
    EXPECT_EQ(Dest.GetRGB(3, Y), (TRGB{255, 255, 255})) << Y;
  }
}

TEST(Render, UsesTheCallersTablesAndFreesOnlyItsOwn) {
  TPxBitmap Source(4, 1, px24RGB), Dest(4, 2, px24RGB);
  Coordinates(Source);
  // A table that is already filled is used as it stands, while empty ones are built by the call.
  TPxRenderTables Tables;
  // Every column from source column 2, the last entry outside the source:
  // that column is left out.
  Tables.X = {2, 2, 2, 4};
  Source.RenderToTPxBitmap(Dest, &Tables, nullptr, 0, 0, 4, 2, 0, 0, 4, 1, /*UseAlpha=*/false, /*ReuseRows=*/false, 255,
                           rfNone, /*FreeTables=*/true, 0);
  EXPECT_EQ(Dest.GetRGB(0, 1), (TRGB{2, 0, 7}));
  EXPECT_EQ(Dest.GetRGB(2, 0), (TRGB{2, 0, 7}));
  // Entry 4 is one past the last source column, so this pixel keeps the black it started with.
  EXPECT_EQ(Dest.GetRGB(3, 0), (TRGB{0, 0, 0}));
  EXPECT_EQ(Tables.X.size(), 4u);  // the caller's table stays
  EXPECT_TRUE(Tables.Y.empty());   // the one built here is freed
  EXPECT_TRUE(Tables.Rows.empty());
}

TEST(Render, DisplayRangeContrastAndOffsets) {
  TPxBitmap Words(3, 1, px16g), Dest(3, 1, px24RGB);
  Words.SetWord(0, 0, 1500);
  Words.SetWord(1, 0, 900);
  Words.SetWord(2, 0, 5000);
  // Words are mapped from 1000 .. 2000 to 0 .. 255: 1500 gives 500 * 255 / 1000 = 127 after
  // truncation. 900 and 5000 lie outside and are clamped to 0 and 255.
  Words.SetRange(1000, 2000);
  Draw(Words, Dest, 0, 0, 3, 1);
  EXPECT_EQ(Dest.GetRGB(0, 0).g, 127);
  EXPECT_EQ(Dest.GetRGB(1, 0).g, 0);
  EXPECT_EQ(Dest.GetRGB(2, 0).g, 255);

  TPxBitmap Colour(1, 1, px24RGB), Out(1, 1, px24RGB);
  Colour.SetRGB(0, 0, TRGB{138, 118, 100});  // blue 10 above 128, green 10 below, red 28 below
  // A contrast of 10 doubles the distance from 128: 138 goes to 148, 118 to 108 and 100 to 72.
  Colour.SetContrast(10);
  Draw(Colour, Out, 0, 0, 1, 1);
  EXPECT_EQ(Out.GetRGB(0, 0), (TRGB{148, 108, 72}));
  // Contrast goes back to 0 so that the next result shows the offset alone.
  Colour.SetContrast(0);
  Colour.SetAdjust(true);
  // Channel 0 is red although TRGB lists blue first, so it is the last value that grows, from 100
  // to 105.
  Colour.SetChannelOffset(0, 5);  // red
  Draw(Colour, Out, 0, 0, 1, 1);
  EXPECT_EQ(Out.GetRGB(0, 0), (TRGB{138, 118, 105}));
}

TEST(Render, OperationsCombineWithTheDestination) {
  TPxBitmap Source(1, 1, px24RGB), Dest(1, 1, px24RGB);
  Source.SetRGB(0, 0, TRGB{100, 100, 100});
  // 0x50 is 80, and adding the source's 100 gives the expected 180.
  Dest.Fill(0x505050);
  Draw(Source, Dest, 0, 0, 1, 1, 255, pxboAdd);
  EXPECT_EQ(Dest.GetRGB(0, 0), (TRGB{180, 180, 180}));
  // Gray images draw their colour whatever the operation.
  TPxBitmap Gray(1, 1, px8g);
  Gray.SetByte(0, 0, 10);
  // Adding would give 190; the gray 10 simply replaces it.
  Draw(Gray, Dest, 0, 0, 1, 1, 255, pxboAdd);
  EXPECT_EQ(Dest.GetRGB(0, 0), (TRGB{10, 10, 10}));
}

TEST(Render, EveryFormatDrawsItsColour) {
  for (int F = px1g; F <= px32RGB; ++F) {
    SCOPED_TRACE(PixelFormatName(static_cast<TPxPixelFormat>(F)));
    TPxBitmap Source(2, 2, static_cast<TPxPixelFormat>(F)), Dest(4, 4, px24RGB);
    Source.Fill(0xFFFFFF);
    // An indexed pixel shows whatever its palette entry holds, so white has to be put there as
    // well.
    if (F == px8p) Source.SetPaletteEntry(255, TRGB{255, 255, 255});
    // In px32f white is 1.0, so the colour number from the first fill is replaced.
    if (F == px32f) Source.Fill(1.0);
    Draw(Source, Dest, 0, 0, 4, 4);
    // Slightly less than 255 is allowed, since formats such as CIELab need not return white
    // exactly.
    EXPECT_GE(Dest.GetRGB(3, 3).g, 250);
  }
}

TEST(Render, FilteredDrawingResamplesFirst) {
  TPxBitmap Source(40, 40, px24RGB), Dest(10, 10, px24RGB);
  for (int Y = 0; Y < 40; ++Y)
    for (int X = 0; X < 40; ++X) Source.SetRGB(X, Y, (X + Y) % 2 ? TRGB{255, 255, 255} : TRGB{0, 0, 0});
  // Each destination pixel covers 4 x 4 source pixels. Without a filter one of them would be
  // picked, giving pure black or white.
  Source.RenderToTPxBitmap(Dest, nullptr, nullptr, 0, 0, 10, 10, 0, 0, 40, 40, /*UseAlpha=*/false, /*ReuseRows=*/false,
                           255, rfTriangle, /*FreeTables=*/true, 0);
  EXPECT_NEAR(Dest.GetRGB(5, 5).g, 127, 12);  // the checkerboard averages to gray
  TPxBitmap Bits(40, 40, px1g), Gray(10, 10, px24RGB);
  Bits.Fill(1);
  Bits.RenderToTPxBitmap(Gray, nullptr, nullptr, 0, 0, 10, 10, 0, 0, 40, 40, /*UseAlpha=*/false, /*ReuseRows=*/false,
                         255, rfTriangle, /*FreeTables=*/true, 0);
  // An all-white bilevel image must stay white through the filter, with no darkening from the
  // weights.
  EXPECT_EQ(Gray.GetRGB(5, 5).g, 255);
}

TEST(Render, StretchRectToWritesPixelsAndAlpha) {
  TPxBitmap Source(2, 2, px24RGB), Dest(4, 4, px24RGB);
  Source.Fill(0x00FF00);
  // Called for its side effect: it creates the channel that will receive the 200.
  Dest.GetAlphaChannel();
  Source.StretchRectTo(Dest, 0, 0, 4, 4, 0, 0, 2, 2, rfNone, 200);
  EXPECT_EQ(Dest.GetRGB(3, 3), (TRGB{0, 255, 0}));
  EXPECT_EQ(Dest.GetAlpha(3, 3), 200);
  TPxBitmap Cmyk(2, 2, pxCMYK), Target(2, 2, px24RGB);
  Cmyk.Fill(0xFFFFFF);
  Target.Fill(0x0000FF);
  // For a CMYK source this call leaves the target's colours alone, so a caller cannot count on it
  // to copy the picture.
  Cmyk.StretchRectTo(Target, 0, 0, 2, 2, 0, 0, 2, 2, rfNone, 99);
  EXPECT_EQ(Target.GetRGB(0, 0), (TRGB{0, 0, 255}));  // only the alpha is written
  EXPECT_EQ(Target.GetAlpha(0, 0), 99);
  TPxBitmap WithAlpha(1, 1, px24RGB), Into(1, 1, px24RGB);
  WithAlpha.SetAlpha(0, 0, 50);
  WithAlpha.StretchRectTo(Into, 0, 0, 1, 1, 0, 0, 1, 1, rfNone, 255);
  // The source's own alpha of 50 wins over the 255 passed in.
  EXPECT_EQ(Into.GetAlpha(0, 0), 50);
}

TEST(Render, DrawsIntoATBitmap) {
  TBitmap Canvas;
  Canvas.SetPixelFormat(pf24bit);
  Canvas.SetSize(3, 3);
  TPxBitmap Source(1, 1, px24RGB);
  Source.SetRGB(0, 0, TRGB{1, 2, 3});
  Source.DrawToTBitmap(Canvas, 0, 0, 3, 3, 0, 0, 1, 1, 255, rfNone, 0);
  // Byte 6 is where the third 3-byte pixel starts. Blue comes first, so 1 is at 6 and red 3 at 8.
  EXPECT_EQ(Canvas.ScanLine(2)[6], 1);
  EXPECT_EQ(Canvas.ScanLine(2)[8], 3);
}

TEST(Render, ReachesAPrinterPageThroughTheCanvas) {
  VINDRAL_REQUIRE_TOOL("pdftoppm");
  // Left half red, right half blue, drawn twice as large into a TBitmap and
  // stretched onto a 100 x 100 point page, as printing does.
  TPxBitmap Source(40, 40, px24RGB);
  for (int Y = 0; Y < 40; ++Y)
    for (int X = 0; X < 40; ++X) Source.SetRGB(X, Y, X < 20 ? TRGB{0, 0, 255} : TRGB{255, 0, 0});
  TBitmap Bitmap;
  Bitmap.SetPixelFormat(pf24bit);
  Bitmap.SetSize(80, 80);
  Source.DrawToTBitmap(Bitmap, 0, 0, 80, 80, 0, 0, 40, 40, 255, rfNone, 0);
  auto Dir = vindral::testing::TestFolder();
  const std::string Pdf = (Dir / "page.pdf").string();
  {
    // The inner block ends the painter and the writer, which completes the PDF before pdftoppm
    // opens it.
    QPdfWriter Writer(QString::fromStdString(Pdf));
    // At 72 dots per inch one device unit is one point, so the rectangle below is in page points
    // and the page rendered with -r 72 is 100 pixels wide.
    Writer.setResolution(72);
    Writer.setPageSize(QPageSize(QSizeF(100, 100), QPageSize::Point));
    Writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter Painter(&Writer);
    TCanvas Canvas(&Writer);
    Canvas.SetActivePainter(&Painter);
    Canvas.StretchDraw(TRect{10, 10, 90, 90}, Bitmap);
  }
  // A name without extension: pdftoppm adds ".png", and -singlefile keeps it from adding a page
  // number.
  const std::string Png = (Dir / "page").string();
  ASSERT_EQ(vindral::testing::RunProcess(
                {vindral::testing::ToolPath("pdftoppm"), "-r", "72", "-png", "-singlefile", Pdf, Png})
                .ExitCode,
            0);
  QImage Page(QString::fromStdString(Png + ".png"));
  ASSERT_FALSE(Page.isNull());
  ASSERT_EQ(Page.width(), 100);
  // Allows for small colour changes on the way through the PDF and its rendering.
  auto Near = [](QRgb C, int R, int G, int B) {
    return std::abs(qRed(C) - R) < 16 && std::abs(qGreen(C) - G) < 16 && std::abs(qBlue(C) - B) < 16;
  };
  // Page column 30 is bitmap column 20 and source column 10, in the red half; column 70 leads to
  // source column 30, in the blue half. Both are well away from the edge between them.
  EXPECT_TRUE(Near(Page.pixel(30, 50), 255, 0, 0));
  EXPECT_TRUE(Near(Page.pixel(70, 50), 0, 0, 255));
  EXPECT_TRUE(Near(Page.pixel(5, 5), 255, 255, 255));  // outside the drawn rectangle
}

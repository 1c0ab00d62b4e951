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

void Coordinates(TPxBitmap& b) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) b.SetRGB(x, y, TRGB{uint8_t(x), uint8_t(y), 7});
}

void Draw(TPxBitmap& source, TPxBitmap& dest, int dx, int dy, int dw, int dh, int transparency = 255,
          uint8_t operation = 0, bool reuse = false, const TRect* clip = nullptr) {
  source.RenderToTPxBitmap(dest, nullptr, clip, dx, dy, dw, dh, 0, 0, source.Width(), source.Height(), true, reuse,
                           transparency, rfNone, true, operation);
}

}  // namespace

TEST(Render, ClipsANegativeOriginToTheDestination) {
  TPxBitmap source(100, 100, px24RGB), dest(50, 50, px24RGB);
  Coordinates(source);
  Draw(source, dest, -10, -10, 100, 100);
  EXPECT_EQ(dest.GetRGB(0, 0), (TRGB{10, 10, 7}));
  EXPECT_EQ(dest.GetRGB(49, 49), (TRGB{59, 59, 7}));
}

TEST(Render, EmptyOrOutsideRectanglesDrawNothing) {
  TPxBitmap source(10, 10, px24RGB), dest(10, 10, px24RGB);
  source.Fill(0xFFFFFF);
  source.RenderToTPxBitmap(dest, nullptr, nullptr, 0, 0, 10, 10, 0, 0, 0, 10, false, false, 255, rfNone, true, 0);
  Draw(source, dest, 10, 0, 10, 10);
  EXPECT_EQ(dest.GetRGB(0, 0), (TRGB{0, 0, 0}));
  TRect clip{2, 2, 4, 4};
  Draw(source, dest, 0, 0, 10, 10, 255, 0, false, &clip);
  EXPECT_EQ(dest.GetRGB(2, 2), (TRGB{255, 255, 255}));
  EXPECT_EQ(dest.GetRGB(3, 3), (TRGB{255, 255, 255}));
  EXPECT_EQ(dest.GetRGB(4, 4), (TRGB{0, 0, 0}));  // right and bottom exclusive
  EXPECT_EQ(dest.GetRGB(1, 2), (TRGB{0, 0, 0}));
}

TEST(Render, TransparencyBlendsTowardsTheSource) {
  TPxBitmap source(2, 2, px24RGB), dest(2, 2, px24RGB);
  dest.Fill(0xFFFFFF);
  Draw(source, dest, 0, 0, 2, 2, 128);
  EXPECT_EQ(dest.GetRGB(1, 1), (TRGB{127, 127, 127}));
  Draw(source, dest, 0, 0, 2, 2, -40);  // below 0: as transparent as 0
  EXPECT_EQ(dest.GetRGB(1, 1), (TRGB{127, 127, 127}));
  TPxBitmap alpha(2, 1, px24RGB), under(2, 1, px24RGB);
  alpha.SetAlpha(0, 0, 0);
  alpha.SetAlpha(1, 0, 255);
  under.Fill(0x0000FF);
  Draw(alpha, under, 0, 0, 2, 1);
  EXPECT_EQ(under.GetRGB(0, 0), (TRGB{0, 0, 255}));  // transparent: untouched
  EXPECT_EQ(under.GetRGB(1, 0), (TRGB{0, 0, 0}));
}

TEST(Render, ReusedRowsAreCopiedWhole) {
  TPxBitmap source(4, 2, px24RGB), dest(8, 8, px24RGB);
  Coordinates(source);
  TPxRenderTables tables;
  source.RenderToTPxBitmap(dest, &tables, nullptr, 0, 0, 4, 8, 0, 0, 4, 2, false, true, 255, rfNone, false, 0);
  EXPECT_EQ(tables.Y.size(), 8u);
  EXPECT_EQ(tables.Y[3], 0);
  EXPECT_EQ(tables.Y[4], 1);
  for (int y = 0; y < 8; ++y) EXPECT_EQ(dest.GetRGB(2, y), (TRGB{2, uint8_t(y / 4), 7})) << y;
  // The kept tables draw the same geometry again.
  TPxBitmap again(8, 8, px24RGB);
  tables.Rows.clear();
  source.RenderToTPxBitmap(again, &tables, nullptr, 0, 0, 4, 8, 0, 0, 4, 2, false, true, 255, rfNone, false, 0);
  EXPECT_EQ(again.GetRGB(3, 7), (TRGB{3, 1, 7}));
}

TEST(Render, ReusedRowsCarryTheWholeDestinationRow) {
  // Drawn into columns 2 .. 3 only: the copied rows bring columns 0 .. 1 of
  // the row drawn first along.
  TPxBitmap source(2, 1, px24RGB), dest(4, 4, px24RGB);
  source.Fill(0xFFFFFF);
  for (int y = 0; y < 4; ++y) dest.SetRGB(0, y, TRGB{uint8_t(10 * y), 0, 0});
  source.RenderToTPxBitmap(dest, nullptr, nullptr, 2, 0, 2, 4, 0, 0, 2, 1, false, true, 255, rfNone, true, 0);
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(dest.GetRGB(0, y).b, 0) << y;
    EXPECT_EQ(dest.GetRGB(3, y), (TRGB{255, 255, 255})) << y;
  }
}

TEST(Render, UsesTheCallersTablesAndFreesOnlyItsOwn) {
  TPxBitmap source(4, 1, px24RGB), dest(4, 2, px24RGB);
  Coordinates(source);
  TPxRenderTables tables;
  // Every column from source column 2, the last entry outside the source:
  // that column is left out.
  tables.X = {2, 2, 2, 4};
  source.RenderToTPxBitmap(dest, &tables, nullptr, 0, 0, 4, 2, 0, 0, 4, 1, false, false, 255, rfNone, true, 0);
  EXPECT_EQ(dest.GetRGB(0, 1), (TRGB{2, 0, 7}));
  EXPECT_EQ(dest.GetRGB(2, 0), (TRGB{2, 0, 7}));
  EXPECT_EQ(dest.GetRGB(3, 0), (TRGB{0, 0, 0}));
  EXPECT_EQ(tables.X.size(), 4u);  // the caller's table stays
  EXPECT_TRUE(tables.Y.empty());   // the one built here is freed
  EXPECT_TRUE(tables.Rows.empty());
}

TEST(Render, DisplayRangeContrastAndOffsets) {
  TPxBitmap words(3, 1, px16g), dest(3, 1, px24RGB);
  words.SetWord(0, 0, 1500);
  words.SetWord(1, 0, 900);
  words.SetWord(2, 0, 5000);
  words.SetRange(1000, 2000);
  Draw(words, dest, 0, 0, 3, 1);
  EXPECT_EQ(dest.GetRGB(0, 0).g, 127);
  EXPECT_EQ(dest.GetRGB(1, 0).g, 0);
  EXPECT_EQ(dest.GetRGB(2, 0).g, 255);

  TPxBitmap colour(1, 1, px24RGB), out(1, 1, px24RGB);
  colour.SetRGB(0, 0, TRGB{138, 118, 100});  // blue 10 above 128, green 10 below, red 28 below
  colour.SetContrast(10);
  Draw(colour, out, 0, 0, 1, 1);
  EXPECT_EQ(out.GetRGB(0, 0), (TRGB{148, 108, 72}));
  colour.SetContrast(0);
  colour.SetAdjust(true);
  colour.SetChannelOffset(0, 5);  // red
  Draw(colour, out, 0, 0, 1, 1);
  EXPECT_EQ(out.GetRGB(0, 0), (TRGB{138, 118, 105}));
}

TEST(Render, OperationsCombineWithTheDestination) {
  TPxBitmap source(1, 1, px24RGB), dest(1, 1, px24RGB);
  source.SetRGB(0, 0, TRGB{100, 100, 100});
  dest.Fill(0x505050);
  Draw(source, dest, 0, 0, 1, 1, 255, pxboAdd);
  EXPECT_EQ(dest.GetRGB(0, 0), (TRGB{180, 180, 180}));
  // Gray images draw their colour whatever the operation.
  TPxBitmap gray(1, 1, px8g);
  gray.SetByte(0, 0, 10);
  Draw(gray, dest, 0, 0, 1, 1, 255, pxboAdd);
  EXPECT_EQ(dest.GetRGB(0, 0), (TRGB{10, 10, 10}));
}

TEST(Render, EveryFormatDrawsItsColour) {
  for (int f = px1g; f <= px32RGB; ++f) {
    SCOPED_TRACE(PixelFormatName(static_cast<TPxPixelFormat>(f)));
    TPxBitmap source(2, 2, static_cast<TPxPixelFormat>(f)), dest(4, 4, px24RGB);
    source.Fill(0xFFFFFF);
    if (f == px8p) source.SetPaletteEntry(255, TRGB{255, 255, 255});
    if (f == px32f) source.Fill(1.0);
    Draw(source, dest, 0, 0, 4, 4);
    EXPECT_GE(dest.GetRGB(3, 3).g, 250);
  }
}

TEST(Render, FilteredDrawingResamplesFirst) {
  TPxBitmap source(40, 40, px24RGB), dest(10, 10, px24RGB);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) source.SetRGB(x, y, (x + y) % 2 ? TRGB{255, 255, 255} : TRGB{0, 0, 0});
  source.RenderToTPxBitmap(dest, nullptr, nullptr, 0, 0, 10, 10, 0, 0, 40, 40, false, false, 255, rfTriangle, true, 0);
  EXPECT_NEAR(dest.GetRGB(5, 5).g, 127, 12);  // the checkerboard averages to gray
  TPxBitmap bits(40, 40, px1g), gray(10, 10, px24RGB);
  bits.Fill(1);
  bits.RenderToTPxBitmap(gray, nullptr, nullptr, 0, 0, 10, 10, 0, 0, 40, 40, false, false, 255, rfTriangle, true, 0);
  EXPECT_EQ(gray.GetRGB(5, 5).g, 255);
}

TEST(Render, StretchRectToWritesPixelsAndAlpha) {
  TPxBitmap source(2, 2, px24RGB), dest(4, 4, px24RGB);
  source.Fill(0x00FF00);
  dest.GetAlphaChannel();
  source.StretchRectTo(dest, 0, 0, 4, 4, 0, 0, 2, 2, rfNone, 200);
  EXPECT_EQ(dest.GetRGB(3, 3), (TRGB{0, 255, 0}));
  EXPECT_EQ(dest.GetAlpha(3, 3), 200);
  TPxBitmap cmyk(2, 2, pxCMYK), target(2, 2, px24RGB);
  cmyk.Fill(0xFFFFFF);
  target.Fill(0x0000FF);
  cmyk.StretchRectTo(target, 0, 0, 2, 2, 0, 0, 2, 2, rfNone, 99);
  EXPECT_EQ(target.GetRGB(0, 0), (TRGB{0, 0, 255}));  // only the alpha is written
  EXPECT_EQ(target.GetAlpha(0, 0), 99);
  TPxBitmap withAlpha(1, 1, px24RGB), into(1, 1, px24RGB);
  withAlpha.SetAlpha(0, 0, 50);
  withAlpha.StretchRectTo(into, 0, 0, 1, 1, 0, 0, 1, 1, rfNone, 255);
  EXPECT_EQ(into.GetAlpha(0, 0), 50);
}

TEST(Render, DrawsIntoATBitmap) {
  TBitmap canvas;
  canvas.SetPixelFormat(pf24bit);
  canvas.SetSize(3, 3);
  TPxBitmap source(1, 1, px24RGB);
  source.SetRGB(0, 0, TRGB{1, 2, 3});
  source.DrawToTBitmap(canvas, 0, 0, 3, 3, 0, 0, 1, 1, 255, rfNone, 0);
  EXPECT_EQ(canvas.ScanLine(2)[6], 1);
  EXPECT_EQ(canvas.ScanLine(2)[8], 3);
}

TEST(Render, ReachesAPrinterPageThroughTheCanvas) {
  VINDRAL_REQUIRE_TOOL("pdftoppm");
  // Left half red, right half blue, drawn twice as large into a TBitmap and
  // stretched onto a 100 x 100 point page, as printing does.
  TPxBitmap source(40, 40, px24RGB);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) source.SetRGB(x, y, x < 20 ? TRGB{0, 0, 255} : TRGB{255, 0, 0});
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(80, 80);
  source.DrawToTBitmap(bitmap, 0, 0, 80, 80, 0, 0, 40, 40, 255, rfNone, 0);
  auto dir = vindral::testing::TestFolder();
  const std::string pdf = (dir / "page.pdf").string();
  {
    QPdfWriter writer(QString::fromStdString(pdf));
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(100, 100), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    TCanvas canvas(&writer);
    canvas.SetActivePainter(&painter);
    canvas.StretchDraw(TRect{10, 10, 90, 90}, bitmap);
  }
  const std::string png = (dir / "page").string();
  ASSERT_EQ(vindral::testing::RunProcess({vindral::testing::ToolPath("pdftoppm"), "-r", "72", "-png", "-singlefile", pdf, png})
                .ExitCode,
            0);
  QImage page(QString::fromStdString(png + ".png"));
  ASSERT_FALSE(page.isNull());
  ASSERT_EQ(page.width(), 100);
  auto near = [](QRgb c, int r, int g, int b) {
    return std::abs(qRed(c) - r) < 16 && std::abs(qGreen(c) - g) < 16 && std::abs(qBlue(c) - b) < 16;
  };
  EXPECT_TRUE(near(page.pixel(30, 50), 255, 0, 0));
  EXPECT_TRUE(near(page.pixel(70, 50), 0, 0, 255));
  EXPECT_TRUE(near(page.pixel(5, 5), 255, 255, 255));  // outside the drawn rectangle
}

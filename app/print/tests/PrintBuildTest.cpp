// The print dialog's pages printed to PDF and read back with poppler: the
// grid's page count and order, the print size of a picture, the browser's
// descriptions in the information lines, and pictures that fail to load.
#include <gtest/gtest.h>

#include <QImage>
#include <sstream>

#include "PdfPrinter.h"
#include "PdfProbe.h"
#include "app/print/PrintBuild.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
using namespace vindral::testing;

namespace {

// Keeps the path of the written PDF beside the builder's own result, so a test can hold the page
// count the builder reports against what the file contains.
struct TPdfRun {
  std::filesystem::path Pdf;
  TBuildResult Result;
};

// Stands in for the dialog: builds the pages from the rows, prints them and hands back the path
// and the result. Device is declared before Printer because Printer holds only a raw pointer to it
// and must be destroyed first. Both are gone when the caller reads the PDF. Each call prints to
// the same file name under TestFolder(), so a test that needs two PDFs must read the first before
// calling again.
TPdfRun PrintRows(const std::vector<TPrintPicData>& Rows, const TBuildOptions& Options, const TLoadPrintPicture& Load) {
  TPdfRun Run{TestFolder() / "bilder.pdf", {}};
  auto Device = MakePdfPrinter(Run.Pdf);
  TExtPagePrinter Printer(nullptr, Device.get());
  Printer.SetShowProgress(false);
  Printer.SetMeasureUnit(muMillimeters);
  Printer.SetMarginLeft(10), Printer.SetMarginTop(10), Printer.SetMarginRight(10), Printer.SetMarginBottom(10);
  Run.Result = BuildPrintPages(Printer, Rows, Options, Load);
  // A build without pages is a valid result, so it is not printed. The check is an EXPECT because
  // gtest's ASSERT macros cannot be used in a function that returns a value.
  if (Run.Result.Pages > 0) EXPECT_TRUE(Printer.Print());
  return Run;
}

// The level 90 is tied to the checks: the raster scan looks for greys within 20 of it, and its red
// part is too low to count as a red pixel in the crossed picture test.
QImage Grey(int W, int H) {
  QImage Image(W, H, QImage::Format_RGB32);
  Image.fill(QColor(90, 90, 90));
  return Image;
}

TPrintPicData Row(const std::string& Name, int W, int H) {
  return MakePrintPicData(psFolder, Name, W, H, 96);
}

}  // namespace

// Five names three times give 15 cells. Four cells to a page make three full pages and a fourth
// with three pictures, so the grid must round up.
TEST(PrintBuild, FivePicturesThriceInTwoByTwoGiveFourPagesInListOrder) {
  std::vector<TPrintPicData> Rows;
  for (const char* Name : {"Anton", "Berta", "Caesar", "Dora", "Emil"}) Rows.push_back(Row(Name, 40, 30));
  TBuildOptions Options;
  Options.Layout.List = true;
  Options.Layout.PicCount = 3;
  Options.InfoKinds = {1, 0, 5, 0, 0};  // the third list is ignored after an empty second
  const TPdfRun Run = PrintRows(Rows, Options, [](const TPrintPicData&, int) { return Grey(40, 30); });
  EXPECT_EQ(Run.Result.Pages, 4);
  EXPECT_EQ(PdfPageCount(Run.Pdf), 4);
  const std::vector<std::string> Texts = PdfPageTexts(Run.Pdf);
  ASSERT_EQ(Texts.size(), 4u);
  auto Count = [](const std::string& Text, const std::string& Word) {
    int N = 0;
    // The search goes on one character after each hit. A name is expected once for each picture,
    // so the number of hits is the number of copies on the page.
    for (std::size_t At = Text.find(Word); At != std::string::npos; At = Text.find(Word, At + 1)) ++N;
    return N;
  };
  // The cells run Anton x3 and Berta, Berta x2 and Caesar x2, Caesar and Dora x3, then Emil x3.
  // The last page has one name only, so it fills both columns and is checked twice with the same
  // count.
  const char* Expected[4][2] = {{"Anton", "Berta"}, {"Berta", "Caesar"}, {"Caesar", "Dora"}, {"Emil", "Emil"}};
  const int Times[4][2] = {{3, 1}, {2, 2}, {1, 3}, {3, 3}};
  for (int Page = 0; Page < 4; ++Page) {
    SCOPED_TRACE(Texts[Page]);
    EXPECT_EQ(Count(Texts[Page], Expected[Page][0]), Times[Page][0]);
    EXPECT_EQ(Count(Texts[Page], Expected[Page][1]), Times[Page][1]);
    // The rows are 40 by 30 pixels; this text must not appear although the third information list
    // is set.
    EXPECT_EQ(Count(Texts[Page], "40x30"), 0);
  }
}

TEST(PrintBuild, PortraitPictureAtHundredMillimetresPrintsHundredByOneThirtyThree) {
  VINDRAL_REQUIRE_TOOL("pdfimages");
  TPrintPicData Big = Row("gross.png", 3000, 4000);
  Big.SizeMode = smWidthFixed;
  // Only the width is given. The height follows from the proportions: 100 * 4000 / 3000 = 133.333
  // mm.
  Big.Width = 100;
  const TPdfRun Run = PrintRows({Big}, TBuildOptions{}, [](const TPrintPicData&, int) { return Grey(3000, 4000); });
  ASSERT_EQ(PdfPageCount(Run.Pdf), 1);
  const ProcessResult List = RunProcess({ToolPath("pdfimages"), "-list", Run.Pdf.string()});
  ASSERT_EQ(List.ExitCode, 0);
  std::istringstream Lines(List.Output);
  std::string Line;
  // The list starts with a heading and a line of dashes, so the third line is the first picture.
  std::getline(Lines, Line), std::getline(Lines, Line), std::getline(Lines, Line);
  std::istringstream Fields(Line);
  // Read as strings because the columns mix words and numbers. The order must match the tool's
  // columns, where the heading "object ID" covers two fields.
  std::string Page, Num, Type, W, H, Color, Comp, Bpc, Enc, Interp, Object, Id, Xppi, Yppi;
  Fields >> Page >> Num >> Type >> W >> H >> Color >> Comp >> Bpc >> Enc >> Interp >> Object >> Id >> Xppi >> Yppi;
  SCOPED_TRACE(List.Output);
  // Handed over at the printer's 300 DPI: 1181 x 1575 pixels, which at
  // their resolution are 100 x 133.333 mm.
  EXPECT_NEAR(std::stod(W) / std::stod(Xppi) * 25.4, 100, 0.1);
  EXPECT_NEAR(std::stod(H) / std::stod(Yppi) * 25.4, 133.333, 0.1);
  // The tool works out the resolution from the pixels and the size they are drawn at, so 300 shows
  // that the picture is neither stretched nor shrunk on the page.
  EXPECT_NEAR(std::stod(Xppi), 300, 1);
  // 100 / 25.4 * 300 = 1181.1 and 133.333 / 25.4 * 300 = 1574.8, each rounded to the nearest
  // pixel.
  EXPECT_EQ(W, "1181");
  EXPECT_EQ(H, "1575");
  // The grey box on the page at 300 DPI: 1181.1 x 1574.8 pixels. The page
  // holds 1575 printer pixels; the rasteriser rounds both edges of an image
  // outwards, which may add one more row, hence 1.5.
  const QImage Page1 = PdfPageRaster(Run.Pdf, 1, 300);
  // The edges start outside the image on the wrong side, so the first grey pixel sets all four.
  // With no grey pixel at all the width comes out negative and the checks below fail.
  int L = Page1.width(), T = Page1.height(), R = -1, B = -1;
  for (int Y = 0; Y < Page1.height(); ++Y)
    for (int X = 0; X < Page1.width(); ++X)
      if (std::abs(qGray(Page1.pixel(X, Y)) - 90) < 20)
        L = std::min(L, X), R = std::max(R, X), T = std::min(T, Y), B = std::max(B, Y);
  EXPECT_NEAR(R - L + 1, 100 / 25.4 * 300, 1.5);
  EXPECT_NEAR(B - T + 1, 133.333 / 25.4 * 300, 1.5);
}

// The pictures come from the loader passed in, so the paths need not exist. An empty QImage is how
// the loader reports a failure.
TEST(PrintBuild, BrowserDescriptionsAndFailedPicturesInTheInformationLines) {
  TPrintPicData Browsed = MakePrintPicData(psBrowser, "/nirgends/strand.jpg", 40, 30, 96);
  Browsed.Descriptions = {"Urlaub", "Anna", "Kamera", "Strand", "Meer", "Abends"};
  TPrintPicData Broken = MakePrintPicData(psFolder, "/nirgends/kaputt.jpg", 40, 30, 96);
  TBuildOptions Options;
  // For the three kinds used here the number is 12 plus the place in Descriptions: 13 gives "Anna"
  // at 1, 15 gives "Strand" at 3 and 17 gives "Abends" at 5.
  Options.InfoKinds = {15, 13, 17, 0, 0};
  Options.InfoTitles = true;
  const TPdfRun Run = PrintRows({Browsed, Broken}, Options, [](const TPrintPicData& R, int) {
    return R.Name.find("kaputt") != std::string::npos ? QImage() : Grey(40, 30);
  });
  ASSERT_EQ(PdfPageCount(Run.Pdf), 2);
  const std::vector<std::string> Texts = PdfPageTexts(Run.Pdf);
  EXPECT_NE(Texts[0].find("Titel: Strand"), std::string::npos) << Texts[0];
  EXPECT_NE(Texts[0].find("Autor: Anna"), std::string::npos);
  EXPECT_NE(Texts[0].find("Beschreibung: Abends"), std::string::npos);
  // The broken picture is a box with its own name, not the beach again.
  EXPECT_NE(Texts[1].find("kaputt.jpg"), std::string::npos) << Texts[1];
  EXPECT_EQ(Texts[1].find("Strand"), std::string::npos);
  EXPECT_EQ(Run.Result.Failed, std::vector<std::string>{"/nirgends/kaputt.jpg"});
}

TEST(PrintBuild, AFailedPictureIsCrossedInRedAndAGoodOneIsNot) {
  VINDRAL_REQUIRE_TOOL("pdftoppm");
  const TPdfRun Run = PrintRows(
      {Row("gut.png", 40, 30), Row("kaputt.jpg", 40, 30)}, TBuildOptions{},
      [](const TPrintPicData& R, int) { return R.Name.find("kaputt") != std::string::npos ? QImage() : Grey(40, 30); });
  ASSERT_EQ(PdfPageCount(Run.Pdf), 2);
  auto RedPixels = [&](int Page) {
    const QImage Image = PdfPageRaster(Run.Pdf, Page, 100, false);
    int N = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
      for (int X = 0; X < Image.width(); ++X) {
        const QColor C = Image.pixelColor(X, Y);
        // Grey at 90 fails on the red part and white paper on green and blue, so neither is
        // counted.
        if (C.red() > 180 && C.green() < 90 && C.blue() < 90) ++N;
      }
    return N;
  };
  EXPECT_EQ(RedPixels(1), 0);
  // The strokes cover few pixels at 100 DPI and their edges are blended, so a low bound is used
  // instead of an exact count.
  EXPECT_GT(RedPixels(2), 20);
}

// The loader is empty, so the build has to reach zero pages without asking for a picture.
TEST(PrintBuild, NothingCheckedBuildsNothing) {
  TPrintPicData Off = Row("aus", 10, 10);
  Off.Checked = false;
  const TPdfRun Run = PrintRows({Off}, TBuildOptions{}, {});
  EXPECT_EQ(Run.Result.Pages, 0);
  EXPECT_TRUE(Run.Result.Failed.empty());
}

// With one picture to a page, the second header must name the second picture, not repeat the
// first. The total in "Seite 1 von 2" has to be right on the first page already.
TEST(PrintBuild, HeaderNamesThePictureThatOpensThePage) {
  std::vector<TPrintPicData> Rows{Row("Erstes", 40, 30), Row("Zweites", 40, 30)};
  TBuildOptions Options;
  Options.HeaderFooter = {"[BILDNAME]", "", "Seite [SEITEVONSEITEN]", "", "Fuss", ""};
  const TPdfRun Run = PrintRows(Rows, Options, [](const TPrintPicData&, int) { return Grey(40, 30); });
  const std::vector<std::string> Texts = PdfPageTexts(Run.Pdf);
  ASSERT_EQ(Texts.size(), 2u);
  EXPECT_NE(Texts[0].find("Erstes"), std::string::npos) << Texts[0];
  EXPECT_NE(Texts[0].find("Seite 1 von 2"), std::string::npos) << Texts[0];
  EXPECT_NE(Texts[1].find("Zweites"), std::string::npos) << Texts[1];
  EXPECT_NE(Texts[1].find("Seite 2 von 2"), std::string::npos) << Texts[1];
  EXPECT_NE(Texts[1].find("Fuss"), std::string::npos);
}

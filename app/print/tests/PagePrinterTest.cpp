// The page printer's document rules: geometry, margins, the page range,
// refusals while printing, page numbers and plain-text output.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "PdfPrinter.h"
#include "PdfProbe.h"
#include "app/print/ExtPPPrnPrgDlg.h"
#include "app/print/ExtPagePrinter.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
using namespace vindral::testing;

namespace {

std::filesystem::path PdfPath() {
  return TestFolder() / "out.pdf";
}

}  // namespace

// The gutter of 6.35 mm is a quarter inch, 75 pixels at 300 DPI. Margins count from the paper's
// edge but their pixel values from the printable origin, so a margin of 25.4 mm gives 300 − 75 =
// 225 pixels.
TEST(PagePrinter, GeometryFollowsThePrinter) {
  auto Device = MakePdfPrinter(PdfPath());
  TExtPagePrinter Printer(nullptr, Device.get());
  Printer.SetMeasureUnit(muMillimeters);
  EXPECT_EQ(Printer.DpiX(), 300);
  EXPECT_NEAR(Printer.GutterLeft(), 6.35, 1e-9);
  EXPECT_NEAR(Printer.GutterTop(), 6.35, 1e-9);
  EXPECT_NEAR(Printer.PageWidth(), 210, 0.3);
  EXPECT_NEAR(Printer.PageHeight(), 297, 0.1);
  // Created with the margins at the gutters: the text area starts at the
  // printable origin.
  EXPECT_NEAR(Printer.MarginLeft(), 6.35, 1e-9);
  EXPECT_EQ(Printer.LeftMarginPx(), 0);
  Printer.SetMarginLeft(25.4);
  Printer.SetMarginRight(25.4);
  EXPECT_EQ(Printer.LeftMarginPx(), 300 - PdfGutterPx);
  EXPECT_EQ(Printer.ContentWidthPx(), Printer.UnitsToPxX(Printer.PrintableWidth()) - 2 * (300 - PdfGutterPx));
}

// The fallback has separate page sizes for the two units instead of one converted size: 8.5 × 11
// inches with gutters of 0.25, but a width of 210 mm with gutters of 6. Converting 8.5 inches
// would give 215.9 mm.
TEST(PagePrinter, WithoutAPrinterThe300DpiFallbackHolds) {
  // A spooler that is not there: no queue, no file.
  setenv("CUPS_SERVER", (TestFolder() / "no-cups.sock").c_str(), 1);
  TPrinter Device;
  ASSERT_FALSE(Device.Available());
  TExtPagePrinter Printer(nullptr, &Device);
  EXPECT_EQ(Printer.DpiX(), 300);
  EXPECT_EQ(Printer.Title(), "<Unknown>");
  EXPECT_DOUBLE_EQ(Printer.PageWidth(), 8.5);
  EXPECT_DOUBLE_EQ(Printer.PageHeight(), 11);
  EXPECT_DOUBLE_EQ(Printer.GutterLeft(), 0.25);
  EXPECT_DOUBLE_EQ(Printer.PrintableWidth(), 8);
  Printer.SetMeasureUnit(muMillimeters);
  EXPECT_DOUBLE_EQ(Printer.PageWidth(), 210);
  EXPECT_DOUBLE_EQ(Printer.GutterTop(), 6);
  EXPECT_DOUBLE_EQ(Printer.PrintableHeight(), 285);
  // A document still builds at 300 DPI; its pages can be previewed.
  Printer.BeginDoc();
  Printer.WriteFrom("ohne Drucker", 0);
  Printer.NewPage();
  Printer.EndDoc();
  EXPECT_EQ(Printer.PageCount(), 2);
  ASSERT_NE(Printer.PageMetafile(2), nullptr);
  // 204 is the fallback width of 210 less the 6 mm gutter on each side: a page is recorded at the
  // size of the printable area.
  EXPECT_EQ(Printer.PageMetafile(2)->Width, Printer.UnitsToPxX(204));
  // Sending it is refused, not pretended.
  Printer.SetShowProgress(false);
  EXPECT_THROW(Printer.Print(), EPrinter);
}

// Below the gutter a margin is raised to it unless IgnoreGutter is set; −1 gives the gutter even
// then. The upper bound is the far edge of the printable area, so 1000 becomes the page size less
// one gutter.
TEST(PagePrinter, MarginsAreClampedToThePrintableArea) {
  auto Device = MakePdfPrinter(PdfPath());
  TExtPagePrinter Printer(nullptr, Device.get());
  Printer.SetMeasureUnit(muMillimeters);
  const double Gutter = 6.35, Width = Printer.PageWidth(), Height = Printer.PageHeight();
  struct Case {
    bool IgnoreGutter;
    double Value, Left, Top;
  } Cases[] = {
      {false, 2, Gutter, Gutter},
      {false, 0, Gutter, Gutter},
      {true, 0, 0, 0},
      {true, 2, 2, 2},
      {true, -1, Gutter, Gutter},
      {false, 30, 30, 30},
      {false, 1000, Width - Gutter, Height - Gutter},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Value);
    Printer.SetIgnoreGutter(C.IgnoreGutter);
    Printer.SetMarginLeft(C.Value);
    Printer.SetMarginTop(C.Value);
    EXPECT_NEAR(Printer.MarginLeft(), C.Left, 1e-9);
    EXPECT_NEAR(Printer.MarginTop(), C.Top, 1e-9);
  }
}

// A new printer measures in inches, so the values set first are inches and the switch multiplies
// them by 25.4. In the table format only the numbers change and the signs stay: >-0.5 becomes
// >-12.7.
TEST(PagePrinter, MeasureUnitConvertsWhatIsSet) {
  auto Device = MakePdfPrinter(PdfPath());
  TExtPagePrinter Printer(nullptr, Device.get());
  Printer.SetMarginLeft(1);
  Printer.SetPageBorderOffset(0.5);
  Printer.SetDefaultColWidth(2);
  Printer.SetTableFormat("<1|>-0.5");
  Printer.SetMeasureUnit(muMillimeters);
  EXPECT_NEAR(Printer.MarginLeft(), 25.4, 1e-9);
  EXPECT_NEAR(Printer.PageBorderOffset(), 12.7, 1e-9);
  EXPECT_NEAR(Printer.DefaultColWidth(), 50.8, 1e-9);
  EXPECT_EQ(Printer.TableFormat(), "<25.4|>-12.7");
  Printer.SetMeasureUnit(muInches);
  EXPECT_NEAR(Printer.MarginLeft(), 1, 1e-9);
}

// The steps build on one another. From 3 pulls To up to 3, To 2 pulls From down to 2, From 4
// pushes To up to 4, and a 0 for To resets both.
TEST(PagePrinter, FromAndToFollowEachOther) {
  auto Device = MakePdfPrinter(PdfPath());
  TExtPagePrinter Printer(nullptr, Device.get());
  struct Step {
    bool SetFrom;
    int Value, From, To;
  } Steps[] = {{true, 3, 3, 3}, {false, 5, 3, 5}, {false, 2, 2, 2}, {true, 4, 4, 4}, {false, 0, 0, 0}, {true, 0, 0, 0}};
  for (const Step& S : Steps) {
    if (S.SetFrom)
      Printer.SetFromPage(S.Value);
    else
      Printer.SetToPage(S.Value);
    EXPECT_EQ(Printer.FromPage(), S.From) << S.Value;
    EXPECT_EQ(Printer.ToPage(), S.To) << S.Value;
  }
}

// BeginDoc puts the printer into its printing state, in which each change in the table must throw
// with exactly its message; after EndDoc a margin can be set again. An exception of another type
// would escape the catch and fail the test.
TEST(PagePrinter, ChangesWhilePrintingAreRefused) {
  auto Device = MakePdfPrinter(PdfPath());
  TExtPagePrinter Printer(nullptr, Device.get());
  Printer.BeginDoc();
  struct {
    std::function<void()> Change;
    const char* Message;
  } Cases[] = {
      {[&] { Printer.Clear(); }, "Kann den Inhalt während des Druckens nicht löschen!"},
      {[&] { Printer.SetMarginTop(1); }, "Kann den oberen Rand während des Druckens nicht ändern!"},
      {[&] { Printer.SetMarginBottom(1); }, "Kann den unteren Rand während des Druckens nicht ändern!"},
      {[&] { Printer.SetMarginLeft(1); }, "Kann den linken Rand während des Druckens nicht ändern!"},
      {[&] { Printer.SetMarginRight(1); }, "Kann den rechten Rand während des Druckens nicht ändern!"},
      {[&] { Printer.SetOrientation(TPrinterOrientation::poLandscape); },
       "Kann die Ausrichtung während des Druckens nicht ändern!"},
      {[&] { Printer.SetPrintToFile(true); }, "Kann PrintToFile-Flag während des Druckens nicht ändern!"},
      {[&] { Printer.SetFileName("x.txt"); }, "Kann den Dateinamen während des Druckens nicht ändern!"},
  };
  for (auto& C : Cases) {
    try {
      C.Change();
      ADD_FAILURE() << "no refusal: " << C.Message;
    } catch (const EPagePrinter& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
  }
  Printer.EndDoc();
  EXPECT_NO_THROW(Printer.SetMarginTop(20));
}

// While the document is empty, 0 is accepted as the current page. EndDoc selects page 1, from then
// on the number must lie between 1 and the page count, and Clear goes back to 0.
TEST(PagePrinter, PageNumbersOutsideTheDocumentAreRefused) {
  auto Device = MakePdfPrinter(PdfPath());
  TExtPagePrinter Printer(nullptr, Device.get());
  Printer.SetCurrentPage(0);
  EXPECT_EQ(Printer.CurrentPage(), 0);
  Printer.BeginDoc();
  Printer.NewPage();
  Printer.NewPage();
  Printer.EndDoc();
  EXPECT_EQ(Printer.CurrentPage(), 1);
  for (int N : {0, 4, -1}) {
    try {
      Printer.SetCurrentPage(N);
      ADD_FAILURE() << N;
    } catch (const EPagePrinter& E) {
      EXPECT_EQ(E.Message(), "Die Seitennummer muß zwischen 1 und 3 liegen!");
    }
  }
  Printer.SetCurrentPage(3);
  EXPECT_EQ(Printer.CurrentPage(), 3);
  Printer.Clear();
  EXPECT_EQ(Printer.PageCount(), 0);
  EXPECT_EQ(Printer.CurrentPage(), 0);
}

// The page breaks right after its last line and not at the next write, hence two pages and a line
// count of 0 before anything stands on the second.
TEST(PagePrinter, LinesRunOntoNewPagesAndCountPerPage) {
  auto Device = MakePdfPrinter(PdfPath());
  TExtPagePrinter Printer(nullptr, Device.get());
  Printer.SetMeasureUnit(muMillimeters);
  int Pages = 0, Lines = 0;
  Printer.OnNewPage = [&] { ++Pages; };
  Printer.OnNewLine = [&] { ++Lines; };
  Printer.SetTableFormat("<100");
  Printer.BeginDoc();
  EXPECT_EQ(Pages, 1);
  // Less one pixel, since a line ending exactly at the bottom edge no longer counts as fitting:
  // 100 pixels with lines of 10 would hold 99 / 10 = 9.
  const int PerPage = (Printer.ContentHeightPx() - 1) / Printer.LineHeightPx();
  for (int I = 0; I < PerPage; ++I) Printer.WriteTableLine("Zeile " + std::to_string(I));
  EXPECT_EQ(Printer.PageCount(), 2);
  EXPECT_EQ(Printer.LineCount(), 0);
  Printer.WriteTableLine("weiter");
  EXPECT_EQ(Printer.LineCount(), 1);
  Printer.EndDoc();
  EXPECT_EQ(Pages, 2);
  EXPECT_GE(Lines, PerPage);
}

// The total appears only when printing starts at page 1, and the copies only from two upwards.
TEST(PagePrinter, ProgressLabelNamesThePageAndTheCopies) {
  struct {
    int Page, First, Last, Copies;
    const char* Text;
  } Cases[] = {{1, 1, 4, 1, "Seite 1 von 4"},
               {3, 3, 4, 1, "Seite 3"},
               {2, 1, 3, 2, "Seite 2 von 3 x 2 Kopien"},
               {4, 3, 4, 3, "Seite 4 x 3 Kopien"}};
  for (auto C : Cases) EXPECT_EQ(ProgressPageText(C.Page, C.First, C.Last, C.Copies), C.Text);
}

// The document's own count of 2 must not stay on the device, which had 4 before the job.
TEST(PagePrinter, PrintingRestoresThePrintersCopyCount) {
  auto Device = MakePdfPrinter(PdfPath());
  Device->SetCopies(4);
  TExtPagePrinter Printer(nullptr, Device.get());
  Printer.SetShowProgress(false);
  Printer.SetCopies(2);
  Printer.BeginDoc();
  Printer.WriteFrom("eins", 0);
  Printer.EndDoc();
  EXPECT_TRUE(Printer.Print());
  EXPECT_EQ(Device->Copies(), 4);
  // An empty document prints nothing and succeeds.
  Printer.Clear();
  EXPECT_TRUE(Printer.Print());
}

// In file mode the table cells reach the output, padded to their columns, while the WriteFrom text
// and the empty mark leave no trace and no preview pages are kept. File mode and name are set
// before BeginDoc because both are refused while printing.
TEST(PagePrinter, PlainTextOutputWritesCellsAndPageBreaks) {
  const auto Text = TestFolder() / "out.txt";
  auto Device = MakePdfPrinter(PdfPath());
  TExtPagePrinter Printer(nullptr, Device.get());
  Printer.SetMeasureUnit(muMillimeters);
  Printer.SetPrintToFile(true);
  Printer.SetFileName("  " + Text.string() + " ");
  EXPECT_EQ(Printer.FileName(), Text.string());
  Printer.SetTableFormat("<30|>30");
  Printer.BeginDoc();
  Printer.WriteTableLine("links|rechts");
  Printer.WriteFrom("kein Text in der Datei", 0);
  Printer.DrawEmptyMark();
  Printer.NewPage();
  Printer.WriteTableLine("zwei|");
  Printer.EndDoc();
  EXPECT_EQ(Printer.PageCount(), 0);
  const std::string Written = ReadFileBytes(Text);
  // Each table line ends in CR LF, and the page break is a form feed on a line of its own.
  EXPECT_TRUE(std::regex_search(Written, std::regex(R"(^links +rechts *\r\n\f\r\nzwei +\r\n$)")))
      << ::testing::PrintToString(Written);
  EXPECT_EQ(Written.find("kein Text"), std::string::npos);

  // A file that cannot be opened must leave the printer out of its printing state, or later
  // changes would be refused.
  Printer.SetFileName((TestFolder() / "missing" / "out.txt").string());
  EXPECT_THROW(Printer.BeginDoc(), EInOutError);
  EXPECT_FALSE(Printer.Printing());
}

// With level 0 pages leave memory early, so the preview loop and both print runs depend on reading
// them back. The file must outlast EndDoc for that and goes with Clear.
TEST(PagePrinter, TheDocumentsSwapFileLivesAsLongAsItsPages) {
  auto Device = MakePdfPrinter(PdfPath());
  TExtPagePrinter Printer(nullptr, Device.get());
  Printer.SetShowProgress(false);
  Printer.SetSwap(true);
  Printer.SetSwapLevel(0);
  Printer.SetSwapFile((TestFolder() / "Vindral.swp").string());
  Printer.SetMeasureUnit(muMillimeters);
  QImage Photo(300, 200, QImage::Format_RGB32);
  Photo.fill(QColor(10, 120, 200));
  Printer.BeginDoc();
  for (int Page = 0; Page < 4; ++Page) {
    if (Page > 0) Printer.NewPage();
    Printer.DrawPicture(Photo, 1, 10, 10, 80, 60, 0, 0, "foto.jpg");
    Printer.WriteFrom("Seite " + std::to_string(Page + 1), 0);
  }
  Printer.EndDoc();
  const std::string Swap = Printer.SwapFilePath();
  ASSERT_FALSE(Swap.empty());
  EXPECT_TRUE(std::filesystem::exists(Swap));
  // Paging through the preview reads the pages back.
  for (int Page : {4, 1, 3, 2, 1}) {
    Printer.SetCurrentPage(Page);
    ASSERT_NE(Printer.PageMetafile(Page), nullptr);
    EXPECT_FALSE(Printer.PageMetafile(Page)->Empty());
  }
  EXPECT_TRUE(Printer.Print());
  const auto Size = std::filesystem::file_size(Swap);
  EXPECT_TRUE(Printer.Print());
  // Pages that are only read are not written again, so a second run leaves the size as it was.
  EXPECT_EQ(std::filesystem::file_size(Swap), Size);
  Printer.Clear();
  EXPECT_FALSE(std::filesystem::exists(Swap));
}

// The widget is shown first because the fits depend on the laid-out size of the viewport. Even at
// 10 percent the paint box must still fill the viewport's width.
TEST(PagePrinter, ZoomToFitAndScrollRanges) {
  auto Device = MakePdfPrinter(PdfPath());
  TExtPagePrinter Printer(nullptr, Device.get());
  Printer.resize(600, 900);
  Printer.show();
  Printer.ZoomToWidth();
  const unsigned Width = Printer.ZoomPercent();
  Printer.ZoomToHeight();
  const unsigned Height = Printer.ZoomPercent();
  EXPECT_GT(Width, 10u);
  EXPECT_GT(Height, 10u);
  // A4 is taller than 600 × 900 is wide: the whole page needs the smaller zoom.
  Printer.ZoomToPage();
  EXPECT_EQ(Printer.ZoomPercent(), std::min(Width, Height));
  Printer.SetZoomPercent(200);
  EXPECT_GT(Printer.PaintBox()->width(), 600);
  Printer.SetZoomPercent(10);
  EXPECT_GE(Printer.PaintBox()->width(), Printer.viewport()->width());
}

TEST(PagePrinter, TheProgressWindowWithoutCancelHidesItsButton) {
  TExtPPPrnPrgDlg With(true), Without(false);
  EXPECT_EQ(With.btnCancel->text(), "&Cancel");
  EXPECT_TRUE(With.btnCancel->isEnabled());
  EXPECT_FALSE(Without.btnCancel->isEnabled());
  // isHidden reports an explicit hide; isVisible would be false for both buttons here, as neither
  // dialog has been shown.
  EXPECT_TRUE(Without.btnCancel->isHidden());
  Without.Update("Titel", "Schicke Seiten zum Drucker!", 1, 1, 3, 2);
  // The bar counts pages over all copies: pages 1 to 3 twice make 6.
  EXPECT_EQ(Without.ProgBar->maximum(), 6);
  EXPECT_EQ(Without.ProgBar->value(), 1);
  EXPECT_EQ(Without.lblPageNumber->text(), "Seite 1 von 3 x 2 Kopien");
  EXPECT_EQ(Without.windowTitle(), "Titel");
}

// Turning the page swaps width and height up to rounding, hence the tolerance of half a
// millimetre. The PDF is rendered as well, because the geometry alone would not show that the job
// itself came out in landscape.
TEST(PagePrinter, LandscapeTurnsThePage) {
  auto Device = MakePdfPrinter(PdfPath());
  TExtPagePrinter Printer(nullptr, Device.get());
  Printer.SetMeasureUnit(muMillimeters);
  const double Width = Printer.PageWidth(), Height = Printer.PageHeight();
  Printer.SetOrientation(TPrinterOrientation::poLandscape);
  EXPECT_EQ(Printer.Orientation(), TPrinterOrientation::poLandscape);
  EXPECT_NEAR(Printer.PageWidth(), Height, 0.5);
  EXPECT_NEAR(Printer.PageHeight(), Width, 0.5);
  Printer.SetShowProgress(false);
  Printer.BeginDoc();
  Printer.WriteFrom("quer", 0);
  Printer.EndDoc();
  ASSERT_TRUE(Printer.Print());
  const QImage Page = PdfPageRaster(PdfPath(), 1, 50);
  ASSERT_FALSE(Page.isNull());
  EXPECT_GT(Page.width(), Page.height());
}

// 10 points are 10 × 300 / 72 = 41.67 pixels, rounded to 42. The quarter is a whole-number
// division, 42 / 4 = 10, which gives 52.
TEST(PagePrinter, LineSpacingSetsTheLineHeightFromTheFontsPixelHeight) {
  auto Device = MakePdfPrinter(PdfPath());
  TExtPagePrinter Printer(nullptr, Device.get());
  // 10 points at 300 DPI: a font 42 pixels high.
  struct {
    TLineSpacing Spacing;
    int Height;
  } Cases[] = {
      {lsHalfSpace, 21}, {lsSingleSpace, 42}, {lsSingleAndAHalf, 63}, {lsDoubleSpace, 84}, {lsSingleAndAQuarter, 52}};
  for (auto C : Cases) {
    Printer.SetLineSpacing(C.Spacing);
    EXPECT_EQ(Printer.LineHeightPx(), C.Height) << C.Spacing;
  }
  TFont Big = Printer.Font();
  Big.Size = 20;
  Printer.SetFont(Big);
  // The spacing is still the last one from the loop, so 83 / 4 = 20 is added: 103 pixels.
  EXPECT_EQ(Printer.LineHeightPx(), 83 + 83 / 4);  // 20 points are 83 pixels
  EXPECT_EQ(Printer.HeaderFont().Size, 20);
  // Until here header and footer took over the size from SetFont. With the automatic off, the
  // footer keeps 20 when the font drops to 12.
  Printer.SetAutoFooterFont(false);
  Big.Size = 12;
  Printer.SetFont(Big);
  EXPECT_EQ(Printer.FooterFont().Size, 20);
}

TEST(PagePrinter, ZoomToFitDoesNotDependOnTheZoomBefore) {
  // The fit is computed from the printer's page, not from the preview's
  // rounded page at the old zoom, so a tiny zoom before changes nothing.
  auto Device = MakePdfPrinter(PdfPath());
  TExtPagePrinter Printer(nullptr, Device.get());
  Printer.resize(800, 900);
  Printer.show();
  for (auto Fit : {&TExtPagePrinter::ZoomToWidth, &TExtPagePrinter::ZoomToHeight}) {
    // Starting from 50 gives the reference; the same fit started from 1, 3, 7 and 400 must land on
    // the same percentage.
    Printer.SetZoomPercent(50);
    (Printer.*Fit)();
    const unsigned FromHalf = Printer.ZoomPercent();
    for (unsigned Before : {1u, 3u, 7u, 400u}) {
      SCOPED_TRACE(Before);
      Printer.SetZoomPercent(Before);
      (Printer.*Fit)();
      EXPECT_EQ(Printer.ZoomPercent(), FromHalf);
    }
  }
}

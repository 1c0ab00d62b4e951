// Text on the printed page, read back from the PDF: wrapping and cutting in
// table cells, line feeds, grid lines over wrapped rows, and the friendly
// header and footer codes.
#include <gtest/gtest.h>

#include <QImage>
#include <regex>
#include <sstream>

#include "PdfPrinter.h"
#include "PdfProbe.h"
#include "app/print/ExtPagePrinter.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
using namespace vindral::testing;

namespace {

// Printer and readers must name the same file, so the tests that print a single document take the
// path from here.
std::filesystem::path PdfPath() {
  return TestFolder() / "text.pdf";
}

// The non-empty lines of a page, blanks at both ends taken off.
std::vector<std::string> Lines(const std::string& Page) {
  std::vector<std::string> Result;
  std::istringstream In(Page);
  for (std::string Line; std::getline(In, Line);) {
    // Blanks alone are trimmed. A line made up of them gives npos for the start and is dropped, so
    // expected lists hold printed text only.
    const size_t Start = Line.find_first_not_of(' '), End = Line.find_last_not_of(' ');
    if (Start != std::string::npos) Result.push_back(Line.substr(Start, End - Start + 1));
  }
  return Result;
}

// The unit is set first because the margins after it are meant as millimetres. Tests that need
// other margins override them afterwards.
void WithMargins(TExtPagePrinter& Printer) {
  Printer.SetShowProgress(false);
  Printer.SetMeasureUnit(muMillimeters);
  Printer.SetMarginLeft(20);
  Printer.SetMarginTop(20);
  Printer.SetMarginRight(20);
  Printer.SetMarginBottom(20);
}

// Half grey is the limit, so a line softened at its edges by the rasteriser still counts when the
// pixel is mostly black.
bool Dark(const QImage& Image, int X, int Y) {
  return qGray(Image.pixel(X, Y)) < 128;
}

}  // namespace

TEST(TextOutput, CellsWrapAtBlanksCutLongWordsAndBreakAtLineFeeds) {
  VINDRAL_REQUIRE_TOOL("pdftotext");
  auto Device = MakePdfPrinter(PdfPath());
  TExtPagePrinter Printer(nullptr, Device.get());
  WithMargins(Printer);
  // 30 mm hold 14 characters of the 10-point monospaced font at 300 DPI.
  Printer.SetTableFormat("<30");
  Printer.BeginDoc();
  // The expected lines below rest on 14 characters to a cell, so the test stops here if the font
  // measures differently.
  ASSERT_EQ(Printer.FitText("abcdefghijklmnopqrstuvwxyz", Printer.UnitsToPxX(30)), "abcdefghijklmn");
  Printer.WriteTableLine("alpha beta gamma");
  Printer.WriteTableLine("abcdefghijklmnopqrstuvwxyz");
  Printer.WriteTableLine("eins\nzwei");
  Printer.WriteTableLine("one two three four five six");
  // With word wrap off the cell is cut at the 14th character and the rest is lost: "alpha beta
  // gam" appears and no second row.
  Printer.SetWordWrap(false);
  Printer.WriteTableLine("alpha beta gamma");
  Printer.EndDoc();
  ASSERT_TRUE(Printer.Print());
  const auto Pages = PdfPageTexts(PdfPath(), true);
  ASSERT_EQ(Pages.size(), 1u);
  // "alpha beta gamma" has 16 characters and breaks at the blank before the third word. The 26
  // letters have no blank and are split 14 and 12, with nothing lost. "one two three" and "four
  // five six" take 13 each.
  EXPECT_EQ(Lines(Pages[0]), (std::vector<std::string>{"alpha beta", "gamma", "abcdefghijklmn", "opqrstuvwxyz", "eins",
                                                       "zwei", "one two three", "four five six", "alpha beta gam"}));
}

TEST(TextOutput, SingleLinesStayInsideTheTextArea) {
  VINDRAL_REQUIRE_TOOL("pdftotext");
  auto Device = MakePdfPrinter(PdfPath());
  TExtPagePrinter Printer(nullptr, Device.get());
  WithMargins(Printer);
  Printer.BeginDoc();
  // The number is the distance in millimetres from the left edge of the text area, not of the
  // paper.
  Printer.WriteFrom("links", 0);
  Printer.WriteFrom(std::string(120, 'x'), 100);
  Printer.WriteCentered("mitte", 85);
  Printer.WriteFromAt("tief", 0, 100);
  // This one lies far below the end of the page, and the next starts 200 mm to the right in a text
  // area about 170 mm wide. Neither may reach the PDF.
  Printer.WriteFromAt("ausserhalb", 0, 400);
  Printer.WriteFrom("zu weit rechts", 200);
  Printer.EndDoc();
  ASSERT_TRUE(Printer.Print());
  const auto Pages = PdfPageTexts(PdfPath(), true);
  ASSERT_EQ(Pages.size(), 1u);
  const auto Text = Lines(Pages[0]);
  // Six texts were written and two of them lay outside, which leaves four lines.
  ASSERT_EQ(Text.size(), 4u) << Pages[0];
  EXPECT_EQ(Text[0], "links");
  // 70 mm from 100 mm to the right margin: 33 characters of 2.1 mm.
  EXPECT_EQ(
      Text[1],
      std::string(Printer.FitText(std::string(120, 'x'), Printer.ContentWidthPx() - Printer.UnitsToPxX(100)).size(),
                  'x'));
  // Guards the comparison above: if FitText cut nothing, both sides would hold 120 characters and
  // still be equal.
  EXPECT_LT(Text[1].size(), 120u);
  EXPECT_EQ(Text[2], "mitte");
  EXPECT_EQ(Text[3], "tief");
}

// The wrapped row's height is checked first through the cursor, then the printed page is
// rasterised at the printer's own 300 DPI, so that printer pixels can be used as image coordinates
// once the gutter is added.
TEST(TextOutput, GridLinesFollowWrappedRows) {
  VINDRAL_REQUIRE_TOOL("pdftoppm");
  auto Device = MakePdfPrinter(PdfPath());
  TExtPagePrinter Printer(nullptr, Device.get());
  WithMargins(Printer);
  Printer.SetTableGrid(true);
  // The first column holds five characters, so its cell wraps onto three
  // rows; the second has a negative width: no lines of its own.
  Printer.SetTableFormat("<12|<-20|<15");
  Printer.BeginDoc();
  Printer.WriteTableLine("aaaa bbbb cccc|x|y");
  // The cursor has moved by the tallest cell: "aaaa", "bbbb" and "cccc" take a row each, although
  // the other cells need one.
  const int RowsAfter = Printer.CursorY() / Printer.LineHeightPx();
  Printer.EndDoc();
  ASSERT_EQ(RowsAfter, 3);
  ASSERT_TRUE(Printer.Print());
  const QImage Page = PdfPageRaster(PdfPath(), 1, 300);
  ASSERT_FALSE(Page.isNull());
  // Printer pixels start at the printable area and the raster at the paper's edge, so the gutter
  // is added to each position.
  const int L = PdfGutterPx + Printer.LeftMarginPx(), LH = Printer.LineHeightPx();
  // The negative width still takes up its 20 mm; the sign just turns off the column's lines. The
  // third column therefore starts at W1 + W2.
  const int W1 = Printer.UnitsToPxX(12), W2 = Printer.UnitsToPxX(20);
  // The row's top line lies a leading above the text's cell.
  int Top = -1;
  // The line is searched for in a few pixels around the top margin, and the probes are then placed
  // from where it was found. The column is 3 pixels inside the cell, which keeps the vertical left
  // line from being taken for it.
  for (int Y = PdfGutterPx + Printer.TopMarginPx() - 6; Y <= PdfGutterPx + Printer.TopMarginPx() + 2; ++Y)
    if (Dark(Page, L + 3, Y)) {
      Top = Y;
      break;
    }
  ASSERT_GE(Top, 0) << "no top line";
  // Horizontal lines are probed 3 pixels inside a column or at its middle, and vertical ones at
  // half a row's height, so a probe does not hit a crossing line instead of the one it names.
  struct Probe {
    int X, Y;
    bool Dark;
    const char* What;
  } Probes[] = {
      {L + 3, Top, true, "top line of the first row"},
      {L + 3, Top + LH + 1, false, "no line between wrapped rows"},
      {L + 3, Top + 2 * LH + 1, false, "no line between wrapped rows"},
      {L + 3, Top + 3 * LH, true, "one bottom line after the last row"},
      {L, Top + LH / 2, true, "left line, row 1"},
      {L, Top + LH + LH / 2, true, "left line, row 2"},
      {L, Top + 2 * LH + LH / 2, true, "left line, row 3"},
      {L + W1, Top + 2 * LH + LH / 2, true, "right line, row 3"},
      {L + W1 + W2 / 2, Top, false, "negative width: no top line"},
      {L + W1 + W2 / 2, Top + 3 * LH, false, "negative width: no bottom line"},
      {L + W1 + W2 + 3, Top, true, "third column's top line"},
      {L + W1 + W2 + 3, Top + 3 * LH, true, "third column's bottom line"},
      {L + 3, Top + 4 * LH, false, "nothing below the row"},
  };
  for (const Probe& P : Probes) EXPECT_EQ(Dark(Page, P.X, P.Y), P.Dark) << P.What << " at " << P.X << "," << P.Y;
}

TEST(TextOutput, FriendlyHeaderAndFooterCodesAreExpanded) {
  VINDRAL_REQUIRE_TOOL("pdftotext");
  auto Device = MakePdfPrinter(PdfPath());
  TExtPagePrinter Printer(nullptr, Device.get());
  WithMargins(Printer);
  Printer.SetTitle("Bericht");
  // A file name with "&" in it is a value, never read as a code.
  Printer.SetFileName("/bilder/A&B.jpg");
  // Date and time are filled in when the header is set, while page number and title stay as
  // placeholders until printing. That is why the pattern below expects digits for the one pair and
  // {$PAGE} and {$TITLE} for the other.
  Printer.SetFriendlyHeader("&lSeite &p &i&c&d&r&T");
  Printer.SetFriendlyFooter("&l&f &&&x&r&F");
  EXPECT_TRUE(std::regex_match(Printer.Header(),
                               std::regex(R"(Seite \{\$PAGE\} \{\$TITLE\}\|\d\d\.\d\d\.\d{4}\|\d\d:\d\d:\d\d)")))
      << Printer.Header();
  // "&&" gives a single ampersand and the unknown code "&x" leaves a blank, which is the one
  // before the column separator. The "&B" from the file name stays as it is.
  EXPECT_EQ(Printer.Footer(), "A&B.jpg & |/bilder/A&B.jpg");
  Printer.BeginDoc();
  Printer.WriteFrom("Inhalt", 0);
  // A second page is needed to see that the number is filled in for each page and not once for the
  // document.
  Printer.NewPage();
  Printer.EndDoc();
  ASSERT_TRUE(Printer.Print());
  const auto Pages = PdfPageTexts(PdfPath(), true);
  ASSERT_EQ(Pages.size(), 2u);
  const std::regex Date(R"(\d\d\.\d\d\.\d{4})"), Time(R"(\d\d:\d\d:\d\d)");
  for (int N = 1; N <= 2; ++N) {
    const std::string& Page = Pages[static_cast<size_t>(N - 1)];
    SCOPED_TRACE(Page);
    EXPECT_NE(Page.find("Seite " + std::to_string(N) + " Bericht"), std::string::npos);
    EXPECT_TRUE(std::regex_search(Page, Date));
    EXPECT_TRUE(std::regex_search(Page, Time));
    EXPECT_NE(Page.find("A&B.jpg &"), std::string::npos);
    EXPECT_NE(Page.find("/bilder/A&B.jpg"), std::string::npos);
    // No placeholder may be left on the printed page.
    EXPECT_EQ(Page.find("{$"), std::string::npos);
  }
}

TEST(TextOutput, FriendlyTextsBuildRowsAndColumns) {
  auto Device = MakePdfPrinter(PdfPath());
  TExtPagePrinter Printer(nullptr, Device.get());
  WithMargins(Printer);
  // Puts the right edge of the text area 190 mm from the left of the page, whatever the page's
  // exact width. With the 20 mm left margin that leaves the 170 mm the formats below are divided
  // from.
  Printer.SetMarginRight(Printer.PageWidth() - 190);
  ASSERT_NEAR(Printer.ContentWidth(), 170, 1e-9);
  struct Case {
    const char* Friendly;
    const char* Header;
    const char* Format;
  } Cases[] = {
      {"", "", "<170"},
      {"&lBild &p&rEnde", "Bild {$PAGE}|Ende", "<85|>85"},
      {"ohne Spalten", "ohne Spalten", "<170"},
      {"&q&&", " &", "<170"},
      {"vorne&cMitte&rHinten", "vorne|Mitte|Hinten", "<56.67|^56.67|>56.67"},
  };
  // The width is shared equally among the columns in use: 170, 85 or 56.67 mm, rounded to
  // hundredths. The sign in front gives the alignment: "<" left, "^" centred, ">" right. Text
  // without a column code goes to the left column, and an empty text still gets one.
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Friendly);
    Printer.SetFriendlyHeader(C.Friendly);
    EXPECT_EQ(Printer.Header(), C.Header);
    EXPECT_EQ(Printer.HeaderFormat(), C.Format);
  }
}

namespace {

// The top of a word's box on page 1 in printer pixels (300 DPI), from
// pdftotext's word boxes; -1 when the word is not there.
double WordTop(const std::filesystem::path& Pdf, const std::string& Word, double* Left = nullptr) {
  // The word goes into the pattern as it stands, so it must not contain characters with a meaning
  // in regular expressions.
  const ProcessResult Result = RunProcess({ToolPath("pdftotext"), "-bbox", "-f", "1", "-l", "1", Pdf.string(), "-"});
  const std::regex Box("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"[0-9.]+\">" + Word +
                       "</word>");
  std::smatch Match;
  if (!std::regex_search(Result.Output, Match, Box)) return -1;
  // The boxes are in points, 72 to the inch, so 72 points become 300 pixels. Left is written only
  // when the word was found; otherwise the caller's value stays.
  if (Left) *Left = std::stod(Match[1]) * 300 / 72;
  return std::stod(Match[2]) * 300 / 72;
}

}  // namespace

// The same document is printed with and without borders, because the borders move header and
// footer as well as adding lines.
TEST(TextOutput, HeaderAndFooterSitInTheMarginsAndBordersAroundTheText) {
  VINDRAL_REQUIRE_TOOL("pdftotext");
  VINDRAL_REQUIRE_TOOL("pdftoppm");
  struct Case {
    bool Borders;
  } Cases[] = {{false}, {true}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Borders ? "with page borders" : "without");
    const auto Pdf = TestFolder() / (C.Borders ? "borders.pdf" : "plain.pdf");
    auto Device = MakePdfPrinter(Pdf);
    TExtPagePrinter Printer(nullptr, Device.get());
    WithMargins(Printer);
    // The wider margins leave room for a header or footer line even when the border takes 10 mm of
    // the space.
    Printer.SetMarginTop(40);
    Printer.SetMarginBottom(40);
    Printer.SetFriendlyHeader("&cKopfzeile");
    Printer.SetFriendlyFooter("&rFusszeile");
    if (C.Borders) {
      Printer.SetPageBorders(PageBorderBit(pbTop) | PageBorderBit(pbBottom) | PageBorderBit(pbLeft) |
                             PageBorderBit(pbRight));
      Printer.SetPageBorderOffset(10);
    }
    Printer.BeginDoc();
    Printer.WriteFrom("Text", 0);
    Printer.EndDoc();
    ASSERT_TRUE(Printer.Print());
    const int LH = Printer.LineHeightPx(), TM = Printer.TopMarginPx(), O = Printer.UnitsToPxY(10);
    // The header is centred in the space above the text area (or above the
    // top border line), the footer likewise below.
    const int T = C.Borders ? TM - O : TM;
    const double HeaderTop = PdfGutterPx + (T - LH) / 2;
    // Counted from the top of the text area, which is why the top margin is added when it is
    // compared. With borders the space runs from the lower border line, so the offset is added to
    // the start and taken off the height.
    const int FooterY =
        C.Borders ? Printer.ContentHeightPx() + O + (Printer.UnitsToPxY(40 - Printer.GutterBottom() - 10) - LH) / 2
                  : Printer.ContentHeightPx() + (Printer.BottomMarginPx() - LH) / 2;
    double Left = 0, FooterLeft = 0;
    // Eight pixels are about 0.7 mm. The slack is needed because the word box is built from the
    // font's measures, not from the printer's line height.
    EXPECT_NEAR(WordTop(Pdf, "Kopfzeile", &Left), HeaderTop, 8);
    EXPECT_NEAR(WordTop(Pdf, "Fusszeile", &FooterLeft), PdfGutterPx + TM + FooterY, 8);
    EXPECT_NEAR(WordTop(Pdf, "Text"), PdfGutterPx + TM, 8);
    // Centred and right-aligned over the text area's width.
    const int TextLeft = PdfGutterPx + Printer.LeftMarginPx(), TextWidth = Printer.ContentWidthPx();
    const int HeaderWidth = Printer.TextWidthPx("Kopfzeile");
    EXPECT_NEAR(Left, TextLeft + (TextWidth - HeaderWidth) / 2, 6);
    // Right-aligned text is expected to end 6 pixels short of the text area's edge.
    EXPECT_NEAR(FooterLeft, TextLeft + TextWidth - Printer.TextWidthPx("Fusszeile") - 6, 6);
    const QImage Page = PdfPageRaster(Pdf, 1, 300);
    ASSERT_FALSE(Page.isNull());
    // The probes lie at the middle of each side, away from the corners and from the short text at
    // the upper left.
    const int MidX = TextLeft + TextWidth / 2, MidY = PdfGutterPx + TM + Printer.ContentHeightPx() / 2;
    const int Top = PdfGutterPx + TM - O, Bottom = PdfGutterPx + TM + Printer.ContentHeightPx() + O;
    const int L = TextLeft - Printer.UnitsToPxX(10), R = TextLeft + TextWidth + Printer.UnitsToPxX(10);
    // Each point is checked in both runs: dark with borders, and light without them, which shows
    // that the darkness comes from the border line.
    EXPECT_EQ(Dark(Page, MidX, Top), C.Borders);
    EXPECT_EQ(Dark(Page, MidX, Bottom), C.Borders);
    EXPECT_EQ(Dark(Page, L, MidY), C.Borders);
    EXPECT_EQ(Dark(Page, R, MidY), C.Borders);
  }
}

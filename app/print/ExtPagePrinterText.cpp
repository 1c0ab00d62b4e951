// The page printer's text output: single lines, table rows, the header and
// footer of each page, the page borders and the cell placeholders.
#include <QPainter>
#include <QString>
#include <ctime>

#include "app/print/ExtPagePrinter.h"
#include "app/print/PageText.h"

namespace vindral {

// Without metrics nothing can be measured, and the text comes back uncut.
QString TExtPagePrinter::FitTextQ(const QString& Text, int WidthPx) const {
  if (!FMetrics) return Text;
  return Text.left(FMetrics->FitLength(Text, WidthPx));
}

// Moves as much of Rest as fits into Line. If the cut falls inside a word, it goes back to just
// after the last blank or control character: when "Hello big wo" fits of "Hello big world", Line
// is "Hello big " and Rest "world". A word without a blank before it is cut where the width ends.
void TExtPagePrinter::WrapTextQ(QString& Line, QString& Rest, int WidthPx) const {
  QString L = FitTextQ(Rest, WidthPx);
  if (L.size() < Rest.size() && Rest[L.size()].unicode() > 32) {
    for (qsizetype I = L.size() - 1; I >= 0; --I)
      if (L[I].unicode() <= 32) {
        L.truncate(I + 1);
        break;
      }
  }
  Rest.remove(0, L.size());
  Line = std::move(L);
}

// Cuts as QString, not as bytes, so that an umlaut of two UTF-8 bytes is not split.
std::string TExtPagePrinter::FitText(const std::string& Text, int WidthPx) const {
  return FitTextQ(QString::fromStdString(Text), WidthPx).toStdString();
}

void TExtPagePrinter::WrapText(std::string& Line, std::string& Rest, int WidthPx) const {
  QString L, R = QString::fromStdString(Rest);
  WrapTextQ(L, R, WidthPx);
  Line = L.toStdString();
  Rest = R.toStdString();
}

std::string TExtPagePrinter::ReplacePlaceholders(const std::string& Text) const {
  // One clock reading serves both date and time, so they cannot fall on different sides of
  // midnight.
  const std::time_t Now = std::time(nullptr);
  return ReplacePlaceholderText(Text, {FLineCount, FCurrentPage, ShortDateText(Now), LongTimeText(Now), Title()});
}

void TExtPagePrinter::DrawTextAt(int X, int Y, const QString& Text) {
  if (!FPage || FTextMode || !FMetrics) return;
  // The system places text by the top of its cell, Qt by the base line.
  FPage->DrawText(X, Y + FMetrics->Ascent(), Text, FCanvasFont, ToQColor(FCanvasColor));
}

void TExtPagePrinter::WriteLine(const std::string& Text, double X, bool Centered) {
  if (FTextMode) return;
  // A line that would reach the lower edge of the content is dropped and the cursor stays; there
  // is no page break here. With a height of 1000 and lines of 50, a cursor at 949 still prints and
  // one at 950 does not.
  if (FCursorY + FLineHeightPx >= ContentHeightPx()) return;
  const int Xpx = UnitsToPxX(X);
  const int Width = ContentWidthPx();
  if (Xpx >= Width) return;
  std::string S = Text.find('\t') != std::string::npos ? ExpandTabs(Text, FTabSize) : Text;
  int Left = 0;
  // Shortening a centred text moves its left edge to the right, so the room must be measured
  // again. Centred at 900 in a width of 1000, a text of 400 starts at 700 and is cut to 300, then
  // starts at 750 and is cut to 250, and so on towards 200. The loop also ends when a cut changes
  // nothing or one character is left.
  for (;;) {
    const int TextWidth = TextWidthPx(S);
    Left = Centered ? std::max(0, Xpx - TextWidth / 2) : Xpx;
    if (Left + TextWidth > Width && QString::fromStdString(S).size() > 1) {
      const std::string Shorter = FitText(S, Width - Left);
      if (Shorter == S) break;
      S = Shorter;
      continue;
    }
    break;
  }
  DrawTextAt(LeftMarginPx() + Left, TopMarginPx() + FCursorY, QString::fromStdString(S));
  FCursorX = 0;
  FCursorY += FLineHeightPx;
}

void TExtPagePrinter::WriteCentered(const std::string& Text, double X) {
  WriteLine(Text, X, true);
}

void TExtPagePrinter::WriteFrom(const std::string& Text, double X) {
  WriteLine(Text, X, false);
}

// Y counts from the top margin. A position below the content is ignored and leaves the cursor
// where it was.
void TExtPagePrinter::WriteCenteredAt(const std::string& Text, double X, double Y) {
  if (FTextMode) return;
  const int Ypx = UnitsToPxY(Y);
  if (Ypx >= ContentHeightPx()) return;
  FCursorY = Ypx;
  WriteLine(Text, X, true);
}

void TExtPagePrinter::WriteFromAt(const std::string& Text, double X, double Y) {
  if (FTextMode) return;
  const int Ypx = UnitsToPxY(Y);
  if (Ypx >= ContentHeightPx()) return;
  FCursorY = Ypx;
  WriteLine(Text, X, false);
}

// Draws the rules around one printed line of a cell; Left and Right are page pixels with the
// margin included. The font's external leading, scaled by the line spacing, lifts the cell above
// the text: a leading of 10 gives 5, 10, 12, 15 or 20, as 12.5 rounds to the even 12.
void TExtPagePrinter::CellLines(int Left, int Right, TCellRules Rules) {
  if (!FPage || FTextMode) return;
  const int Leading = ExternalLeadingPx();
  int Scaled = Leading;
  switch (FLineSpacing) {
    case lsHalfSpace:
      Scaled = Leading / 2;
      break;
    case lsSingleSpace:
      Scaled = Leading;
      break;
    case lsSingleAndAHalf:
      Scaled = static_cast<int>(std::nearbyint(1.5 * Leading));
      break;
    case lsDoubleSpace:
      Scaled = 2 * Leading;
      break;
    case lsSingleAndAQuarter:
      Scaled = static_cast<int>(std::nearbyint(1.25 * Leading));
      break;
  }
  const int TopY = TopMarginPx() + FCursorY - Scaled;
  const int Wy = PenWidthY(), Wx = PenWidthX();
  // Lines as filled rectangles centred on their coordinate, so a line of an
  // even pen width covers whole printer pixels.
  const QColor Black(Qt::black);
  if (Rules.Top) FPage->FillRect(QRect(Left, TopY - Wy / 2, Right - Left, Wy), Black);
  if (Rules.Bottom) FPage->FillRect(QRect(Left, TopY + FLineHeightPx - Wy / 2, Right - Left, Wy), Black);
  if (!Rules.Sides) return;
  FPage->FillRect(QRect(Left - Wx / 2, TopY, Wx, FLineHeightPx), Black);
  FPage->FillRect(QRect(Right - Wx / 2, TopY, Wx, FLineHeightPx), Black);
}

// Prints one table row, which takes several lines when cells wrap. The passes go on while some
// cell has text left, and Cells keeps the remainders between them. The format decides the number
// of columns: surplus cells are not printed, missing ones stay empty.
void TExtPagePrinter::WriteTableLine(const std::string& Text) {
  const std::vector<std::string> Formats = SplitTokens(FTableFormat, FTokenSeparator);
  std::vector<TColumnFormat> Columns;
  for (const std::string& Format : Formats) Columns.push_back(ParseColumnFormat(Format, FDefaultColWidth));
  std::vector<QString> Cells;
  for (const std::string& Piece : SplitTokens(Text, FTokenSeparator)) Cells.push_back(QString::fromStdString(Piece));
  // The top rule belongs to the first pass and the bottom rule comes after the last, so a wrapped
  // row looks like one box.
  bool DrawTop = FTableGrid;
  const int Padding = DpiX() / 300 * 6;
  bool More = true;
  while (More) {
    More = false;
    // Here FCursorX includes the left margin, because DrawTextAt and CellLines take page pixels.
    FCursorX = LeftMarginPx();
    std::string TextRow;
    for (size_t I = 0; I < Columns.size(); ++I) {
      const TColumnFormat& Column = Columns[I];
      const int Wpx = UnitsToPxX(Column.Width);
      const bool Grid = FTableGrid && Column.Grid;
      QString Cell = I < Cells.size() ? Cells[I] : QString();
      // Replaced before measuring, since the width of the final text decides where it wraps.
      if (Cell.contains(QLatin1String("{$"))) Cell = QString::fromStdString(ReplacePlaceholders(Cell.toStdString()));
      if (FWordWrap) {
        QString Line, Rest = Cell;
        WrapTextQ(Line, Rest, Wpx);
        // A line feed ends the printed line early, and what follows it goes back in front of the
        // remainder, joined by a blank. The line "one\ntwo " with the rest "three" prints "one"
        // and keeps "two ", a blank and "three".
        const qsizetype Feed = Line.indexOf(QChar('\n'));
        if (Feed >= 0) {
          const QString After = Line.mid(Feed + 1);
          Rest = Rest.isEmpty() ? After : After + QChar(' ') + Rest;
          Line.truncate(Feed);
        }
        if (I < Cells.size()) Cells[I] = Rest;
        if (!Rest.isEmpty()) More = true;
        Cell = Line;
      } else {
        Cell = FitTextQ(Cell, Wpx);
      }
      const int TextWidth = FMetrics ? FMetrics->Width(Cell) : 0;
      int Offset = Column.Alignment == '>' ? Wpx - TextWidth : Column.Alignment == '^' ? (Wpx - TextWidth) / 2 : 0;
      // Padding keeps text off the cell's edge, but only where there is room for it. With a column
      // of 200, a text of 50 and a padding of 12, right aligned text starts at 138, left aligned
      // at 12 and centred at 75.
      if (TextWidth < Wpx - Padding) {
        if (Column.Alignment == '>') Offset -= Padding;
        if (Column.Alignment == '<') Offset += Padding;
      }
      if (FTextMode) {
        // Text mode turns pixel distances into blanks. The minimum of 1 prevents a division by
        // zero, and the minimum of 0 below keeps a negative count from becoming a huge size_t.
        const int Blank = std::max(1, TextWidthPx(" "));
        TextRow += std::string(static_cast<size_t>(std::max(0, Offset / Blank)), ' ');
        TextRow += Cell.toStdString();
        TextRow += std::string(static_cast<size_t>(std::max(0, (Wpx - Offset - TextWidth) / Blank)), ' ');
      } else {
        DrawTextAt(Offset + FCursorX, TopMarginPx() + FCursorY, Cell);
      }
      if (Grid) CellLines(FCursorX, FCursorX + Wpx, {.Top = DrawTop, .Sides = true});
      FCursorX += Wpx;
    }
    if (FTextMode) TextOutFile(TextRow);
    DrawTop = false;
    if (More) NewLine();
  }
  if (FTableGrid) {
    FCursorX = LeftMarginPx();
    for (const TColumnFormat& Column : Columns) {
      const int Wpx = UnitsToPxX(Column.Width);
      if (Column.Grid) CellLines(FCursorX, FCursorX + Wpx, {.Bottom = true});
      FCursorX += Wpx;
    }
  }
  // StartPage puts the cursor back itself after header and footer, so these rows skip the last
  // line step except in text mode.
  if (!FInHeaderFooter || FTextMode) NewLine();
}

// Lets OnNewPage run first, then prints header and footer through WriteTableLine with their own
// font and format, puts the body's state back and draws the page borders last.
void TExtPagePrinter::StartPage() {
  FCursorX = 0;
  FCursorY = 0;
  FLineCount = 0;
  if (OnNewPage) OnNewPage();
  // Saved after OnNewPage, so that the body starts where that handler left the cursor.
  const int SavedX = FCursorX, SavedY = FCursorY, SavedLines = FLineCount;
  const std::string SavedFormat = FTableFormat;
  const bool SavedGrid = FTableGrid;
  FTableGrid = false;
  FInHeaderFooter = true;
  try {
    if (!FHeader.empty()) {
      SetCanvasFont(FHeaderFont);
      int T = TopMarginPx();
      if (FPageBorders & PageBorderBit(pbTop)) T -= UnitsToPxY(FPageBorderOffset);
      // Centres the header between the upper edge and the margin or border. The cursor counts from
      // the margin and so turns negative: a margin of 300 and a line of 60 give -180, which is 120
      // from the edge.
      FCursorY = (T - FLineHeightPx) / 2 - TopMarginPx();
      if (TopMarginPx() + FCursorY < 0) FCursorY = -TopMarginPx();
      FTableFormat = FHeaderFormat;
      WriteTableLine(FHeader);
    }
    if (!FFooter.empty()) {
      SetCanvasFont(FFooterFont);
      if (FPageBorders & PageBorderBit(pbBottom)) {
        const int Offset = UnitsToPxY(FPageBorderOffset);
        FCursorY = ContentHeightPx() + Offset +
                   (UnitsToPxY(FMarginBottom - GutterBottom() - FPageBorderOffset) - FLineHeightPx) / 2;
      } else {
        FCursorY = ContentHeightPx() + (BottomMarginPx() - FLineHeightPx) / 2;
      }
      const int Printable = UnitsToPxY(PrintableHeight());
      // A footer that would run past the printable height is moved up to end exactly there.
      if (TopMarginPx() + FCursorY + FLineHeightPx > Printable) FCursorY = Printable - TopMarginPx() - FLineHeightPx;
      FTableFormat = FFooterFormat;
      WriteTableLine(FFooter);
    }
  } catch (...) {
    // Put back before the exception goes on, or the next table would print with the header's or
    // footer's format and without its grid.
    FInHeaderFooter = false;
    FTableFormat = SavedFormat;
    FTableGrid = SavedGrid;
    SetCanvasFont(FFont);
    throw;
  }
  FInHeaderFooter = false;
  FTableFormat = SavedFormat;
  FTableGrid = SavedGrid;
  SetCanvasFont(FFont);
  FCursorX = SavedX;
  FCursorY = SavedY;
  FLineCount = SavedLines;
  if (OnNewLine) OnNewLine();
  if (!FPage || FTextMode) return;
  const QColor Black(Qt::black);
  const int Wy = PenWidthY(), Wx = PenWidthX();
  const int O = UnitsToPxY(FPageBorderOffset), Ox = UnitsToPxX(FPageBorderOffset);
  const int L = LeftMarginPx(), T = TopMarginPx(), W = ContentWidthPx(), H = ContentHeightPx();
  if (FPageBorders & PageBorderBit(pbTop)) FPage->FillRect(QRect(L - O, T - O - Wy / 2, W + 2 * O, Wy), Black);
  if (FPageBorders & PageBorderBit(pbBottom)) FPage->FillRect(QRect(L - O, T + H + O - Wy / 2, W + 2 * O, Wy), Black);
  if (FPageBorders & PageBorderBit(pbLeft)) FPage->FillRect(QRect(L - Ox - Wx / 2, T - Ox, Wx, H + 2 * Ox), Black);
  if (FPageBorders & PageBorderBit(pbRight)) FPage->FillRect(QRect(L + W + Ox - Wx / 2, T - Ox, Wx, H + 2 * Ox), Black);
}

void TExtPagePrinter::SetHeaderFormat(const std::string& Value) {
  FHeaderFormat = NormalizeColumnFormat(Value, FTokenSeparator, FDefaultColWidth);
}

void TExtPagePrinter::SetFooterFormat(const std::string& Value) {
  FFooterFormat = NormalizeColumnFormat(Value, FTokenSeparator, FDefaultColWidth);
}

void TExtPagePrinter::SetTableFormat(const std::string& Value) {
  FTableFormat = NormalizeColumnFormat(Value, FTokenSeparator, FDefaultColWidth);
}

// Scales the column widths by Factor, for a change of units. Formats made from a friendly header
// or footer are left out, as ParseFriendly derives them from ContentWidth().
void TExtPagePrinter::ConvertFormats(double Factor) {
  FTableFormat = NormalizeColumnFormat(FTableFormat, FTokenSeparator, FDefaultColWidth, Factor);
  if (FFriendlyHeader.empty())
    FHeaderFormat = NormalizeColumnFormat(FHeaderFormat, FTokenSeparator, FDefaultColWidth, Factor);
  if (FFriendlyFooter.empty())
    FFooterFormat = NormalizeColumnFormat(FFooterFormat, FTokenSeparator, FDefaultColWidth, Factor);
}

// Sets text and format together, since they belong to each other. File name, content width,
// separator and time are read now; a later change shows after the next parse.
void TExtPagePrinter::ParseFriendly(const std::string& Text, bool IsHeader) {
  const TFriendlyResult Result =
      ParseFriendlyText(Text, {FFileName, ContentWidth(), FTokenSeparator, std::time(nullptr)});
  if (IsHeader) {
    FHeader = Result.Text;
    SetHeaderFormat(Result.Format);
  } else {
    FFooter = Result.Text;
    SetFooterFormat(Result.Format);
  }
}

void TExtPagePrinter::SetFriendlyHeader(const std::string& Value) {
  FFriendlyHeader = Value;
  ParseFriendly(Value, true);
}

void TExtPagePrinter::SetFriendlyFooter(const std::string& Value) {
  FFriendlyFooter = Value;
  ParseFriendly(Value, false);
}

}  // namespace vindral

/*
 * Lets callers set up a print document, write it line by line, look at it in a scroll area and
 * print it. Writing happens between BeginDoc and EndDoc, and Print then works on the finished
 * pages. Margins and page sizes are in the chosen unit, while cursor, line height and content size
 * in the Px methods are printer pixels; UnitsToPxX, PxToUnitsX and their vertical twins convert
 * between the two. The private state holds the page list, the page being drawn, the canvas font
 * with its metrics and the frozen geometry.
 */
#pragma once
// TExtPagePrinter: builds a print document page by page in printer pixels,
// shows it as a zoomable preview inside itself and sends it to the printer
// with copies, collation, a page range, a progress window and cancellation.
// Lengths that callers pass are in MeasureUnit (inches or millimetres).
//
// Text, tables, headers and footers: ExtPagePrinterText.cpp; pictures:
// ExtPagePrinterPicture.cpp; the preview: ExtPagePrinterPreview.cpp.

#include <QFont>
#include <QScrollArea>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/print/PageList.h"
#include "app/print/PagePrinterErrors.h"
#include "app/print/Printer.h"
#include "app/print/TextMeasure.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Colors.h"

class QPainter;
class QResizeEvent;
class QWidget;

namespace vindral {

enum TMeasureUnit { muInches, muMillimeters };
enum TLineSpacing { lsHalfSpace, lsSingleSpace, lsSingleAndAHalf, lsDoubleSpace, lsSingleAndAQuarter };
// The order fixes each border's bit in TPageBorders: pbTop 1, pbBottom 2, pbLeft 4, pbRight 8.
// Reordering the names would change what an existing mask means.
enum TPageBorder { pbTop, pbBottom, pbLeft, pbRight };
using TPageBorders = uint8_t;
// Masks are joined with |, so pbTop and pbRight give 1 | 8 = 9. The cast is needed because the
// shift yields an unsigned int.
constexpr TPageBorders PageBorderBit(TPageBorder Border) {
  return static_cast<TPageBorders>(1u << Border);
}
enum TZoomLocation { zlTopLeft, zlTopCenter, zlCenter };

class TExtPPPrnPrgDlg;

class TExtPagePrinter : public QScrollArea {
 public:
  // A null APrinter selects the shared Printer(). Either way the printer is borrowed and not
  // deleted here, so it has to stay alive as long as the component uses it.
  explicit TExtPagePrinter(QWidget* Parent = nullptr, TPrinter* APrinter = nullptr);
  ~TExtPagePrinter() override;

  TPrinter& PrinterObject() const { return *FPrinter; }

  // --- properties -------------------------------------------------------
  TMeasureUnit MeasureUnit() const { return FMeasureUnit; }
  void SetMeasureUnit(TMeasureUnit Value);
  double MarginTop() const { return FMarginTop; }
  double MarginBottom() const { return FMarginBottom; }
  double MarginLeft() const { return FMarginLeft; }
  double MarginRight() const { return FMarginRight; }
  // The four margin setters throw EPagePrinter while a document is open. Otherwise they pull the
  // value into the allowed range without an error, so a caller has to read the margin back to see
  // what was kept.
  void SetMarginTop(double Value);
  void SetMarginBottom(double Value);
  void SetMarginLeft(double Value);
  void SetMarginRight(double Value);
  TPrinterOrientation Orientation() const;
  void SetOrientation(TPrinterOrientation Value);
  std::string Title() const;
  void SetTitle(const std::string& Value);
  unsigned Copies() const { return FCopies; }
  // Zero would let the copy loops in Print run without sending a page, so it is stored as 1.
  void SetCopies(unsigned Value) { FCopies = Value == 0 ? 1 : Value; }
  bool Collate() const { return FCollate; }
  void SetCollate(bool Value) { FCollate = Value; }
  bool AbortOnCancel() const { return FAbortOnCancel; }
  // Decides what Print does with a started job on cancellation: true drops it with Abort, false
  // ends it normally with the sheets sent so far.
  void SetAbortOnCancel(bool Value) { FAbortOnCancel = Value; }
  bool ShowProgress() const { return FShowProgress; }
  void SetShowProgress(bool Value) { FShowProgress = Value; }
  bool ShowCancel() const { return FShowCancel; }
  // Without the button, or without the window, PrintOnePage does not handle pending events itself
  // before a page.
  void SetShowCancel(bool Value) { FShowCancel = Value; }
  const std::string& ProgressMessage() const { return FProgressMessage; }
  void SetProgressMessage(const std::string& Value) { FProgressMessage = Value; }
  unsigned ZoomPercent() const { return FZoomPercent; }
  void SetZoomPercent(unsigned Value);
  TZoomLocation ZoomLocation() const { return FZoomLocation; }
  void SetZoomLocation(TZoomLocation Value) { FZoomLocation = Value; }
  unsigned ShadowOffset() const { return FShadowOffset; }
  void SetShadowOffset(unsigned Value);
  TColor ShadowColor() const { return FShadowColor; }
  void SetShadowColor(TColor Value);
  bool ShowMargins() const { return FShowMargins; }
  void SetShowMargins(bool Value);
  bool GradientBackground() const { return FGradientBackground; }
  void SetGradientBackground(bool Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  bool IgnoreGutter() const { return FIgnoreGutter; }
  // Margins already stored stay as they are until a margin setter or Prepare clamps them again.
  void SetIgnoreGutter(bool Value) { FIgnoreGutter = Value; }
  TPageBorders PageBorders() const { return FPageBorders; }
  void SetPageBorders(TPageBorders Value) { FPageBorders = Value; }
  double PageBorderOffset() const { return FPageBorderOffset; }
  void SetPageBorderOffset(double Value) { FPageBorderOffset = Value; }
  bool PrintToFile() const { return FPrintToFile; }
  void SetPrintToFile(bool Value);
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& Value);
  bool Swap() const { return FSwap; }
  // BeginDoc hands this flag, the level and the file name to the new page list, so a change during
  // a document waits for the next one.
  void SetSwap(bool Value) { FSwap = Value; }
  int SwapLevel() const { return FSwapLevel; }
  void SetSwapLevel(int Value) { FSwapLevel = Value; }
  const std::string& SwapFile() const { return FSwapFile; }
  void SetSwapFile(const std::string& Value) { FSwapFile = Value; }
  // Kept for the form that holds the component; no operation reads it.
  Qt::Alignment Alignment() const { return FAlignment; }
  void SetAlignment(Qt::Alignment Value) { FAlignment = Value; }
  // Held for the caller; nothing of the component reads it.
  std::vector<std::string>& Lines() { return FLines; }

  // Text and table properties.
  const std::string& Header() const { return FHeader; }
  void SetHeader(const std::string& Value) { FHeader = Value; }
  const std::string& Footer() const { return FFooter; }
  void SetFooter(const std::string& Value) { FFooter = Value; }
  const std::string& HeaderFormat() const { return FHeaderFormat; }
  void SetHeaderFormat(const std::string& Value);
  const std::string& FooterFormat() const { return FFooterFormat; }
  void SetFooterFormat(const std::string& Value);
  const std::string& TableFormat() const { return FTableFormat; }
  void SetTableFormat(const std::string& Value);
  const std::string& FriendlyHeader() const { return FFriendlyHeader; }
  void SetFriendlyHeader(const std::string& Value);
  const std::string& FriendlyFooter() const { return FFriendlyFooter; }
  void SetFriendlyFooter(const std::string& Value);
  const TFont& Font() const { return FFont; }
  void SetFont(const TFont& Value);
  const TFont& HeaderFont() const { return FHeaderFont; }
  // Giving the header its own font also clears AutoHeaderFont, so later calls of SetFont leave it
  // alone.
  void SetHeaderFont(const TFont& Value);
  const TFont& FooterFont() const { return FFooterFont; }
  void SetFooterFont(const TFont& Value);
  bool AutoHeaderFont() const { return FAutoHeaderFont; }
  void SetAutoHeaderFont(bool Value);
  bool AutoFooterFont() const { return FAutoFooterFont; }
  void SetAutoFooterFont(bool Value);
  double DefaultColWidth() const { return FDefaultColWidth; }
  void SetDefaultColWidth(double Value) { FDefaultColWidth = Value; }
  bool TableGrid() const { return FTableGrid; }
  void SetTableGrid(bool Value) { FTableGrid = Value; }
  unsigned TabSize() const { return FTabSize; }
  void SetTabSize(unsigned Value) { FTabSize = Value; }
  char TokenSeparator() const { return FTokenSeparator; }
  void SetTokenSeparator(char Value) { FTokenSeparator = Value; }
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value) { FWordWrap = Value; }
  TLineSpacing LineSpacing() const { return FLineSpacing; }
  void SetLineSpacing(TLineSpacing Value);

  std::function<void()> OnNewPage;
  // Called at the end of NewLine, even when that opened a new page. A handler that calls NewLine
  // itself is entered again each time and needs its own stop.
  std::function<void()> OnNewLine;

  // --- geometry (units) -------------------------------------------------
  double GutterTop() const;
  // The printer is asked only for its top and left offsets; the bottom and right gutters are taken
  // to be equal to them.
  double GutterBottom() const { return GutterTop(); }
  double GutterLeft() const;
  double GutterRight() const { return GutterLeft(); }
  double PageWidth() const;
  double PageHeight() const;
  double PrintableWidth() const { return PageWidth() - GutterLeft() - GutterRight(); }
  double PrintableHeight() const { return PageHeight() - GutterTop() - GutterBottom(); }
  // Margins already include the gutter, so it is not taken off again: 8.5 inch paper with margins
  // of 1 leaves 6.5. ContentWidthPx rounds its parts one by one and can differ slightly from this
  // value converted to pixels.
  double ContentWidth() const { return PageWidth() - FMarginLeft - FMarginRight; }
  double ContentHeight() const { return PageHeight() - FMarginTop - FMarginBottom; }
  int LeftMarginPx() const;
  int TopMarginPx() const;
  int RightMarginPx() const;
  int BottomMarginPx() const;
  int ContentWidthPx() const;
  int ContentHeightPx() const;
  int DpiX() const;
  int DpiY() const;
  int UnitsToPxX(double Value) const;
  int UnitsToPxY(double Value) const;
  double PxToUnitsX(int Pixels) const;
  double PxToUnitsY(int Pixels) const;
  int LineHeightPx() const { return FLineHeightPx; }
  int CursorX() const { return FCursorX; }
  int CursorY() const { return FCursorY; }
  int LineCount() const { return FLineCount; }

  // --- the document -----------------------------------------------------
  void Clear();
  // Discards the pages of the previous document, except with PrintToFile: then the list stays and
  // the text goes to FileName. Throws EInOutError when that file cannot be created.
  void BeginDoc();
  int NewPage();
  int NewLine();
  void EndDoc();
  // True from BeginDoc to EndDoc, while the document is being built. Print ends an open document
  // first, so it sends pages with this false.
  bool Printing() const { return FPrinting; }
  int PageCount() const;
  // Page N (1-based), loaded; nullptr when it cannot be had.
  TPageMetafile* PageMetafile(int N);
  int CurrentPage() const { return FCurrentPage; }
  // Throws EPagePrinter for a number outside 1 to PageCount, unless there are no pages at all; the
  // current page is then 0.
  void SetCurrentPage(int N);
  int FromPage() const { return FFromPage; }
  void SetFromPage(int Value);
  int ToPage() const { return FToPage; }
  void SetToPage(int Value);
  // True when every page was sent, False when the user cancelled.
  bool Print();
  // The swap file of the document being built or shown (for its owner's
  // housekeeping): empty while there is none.
  std::string SwapFilePath() const { return FPages ? FPages->SwapFilePath() : std::string(); }

  // --- text and tables --------------------------------------------------
  void WriteCentered(const std::string& Text, double X);
  void WriteFrom(const std::string& Text, double X);
  void WriteCenteredAt(const std::string& Text, double X, double Y);
  void WriteFromAt(const std::string& Text, double X, double Y);
  void WriteTableLine(const std::string& Text);
  std::string ReplacePlaceholders(const std::string& Text) const;
  // The longest prefix of Text no wider than WidthPx, at least one character.
  std::string FitText(const std::string& Text, int WidthPx) const;
  void WrapText(std::string& Line, std::string& Rest, int WidthPx) const;
  int TextWidthPx(const std::string& Text) const;
  QString FitTextQ(const QString& Text, int WidthPx) const;
  void WrapTextQ(QString& Line, QString& Rest, int WidthPx) const;

  // --- pictures ---------------------------------------------------------
  // Raises EPagePrinter naming the picture when it cannot be drawn.
  void DrawPicture(const TBitmap& Bitmap, int Frame, double X, double Y, double Width, double Height, int ShadowKind,
                   int CutMarks, const std::string& Name = {});
  void DrawPicture(const QImage& Image, int Frame, double X, double Y, double Width, double Height, int ShadowKind,
                   int CutMarks, const std::string& Name = {});
  void DrawPictureBox(int Frame, int ShadowKind, double X, double Y, double Width, double Height, int CutMarks);
  void SetClipRect(double X, double Y, double Width, double Height);
  void ClearClipRect();
  void DrawEmptyMark();
  // The same red cross over one picture's box, for a picture that failed.
  void DrawEmptyMark(double X, double Y, double Width, double Height);

  // --- preview ----------------------------------------------------------
  void ZoomToPage();
  void ZoomToWidth();
  void ZoomToHeight();
  void UpdateScrollRanges();
  // Paints the preview onto a painter over a box of the given size.
  virtual void PaintPreview(QPainter& Painter, int BoxWidth, int BoxHeight);
  QWidget* PaintBox() const { return FPaintBox; }
  void Invalidate();

  // The progress window while printing (nullptr otherwise).
  TExtPPPrnPrgDlg* ProgressWindow() const { return FProgress; }
  // Only raises a flag that PrintOnePage tests before each page. Print clears it at the start, so
  // a call made before Print has no effect.
  void CancelPrinting() { FCancelRequested = true; }

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  friend class TExtPagePrinterAccess;
  // While a document is open the answer is the frozen one, so a printer that appears or vanishes
  // midway does not change the layout.
  bool HavePrinter() const { return FGeometryValid ? FGeometry.Have : FPrinter->Available(); }
  // The printer's geometry, read once while a document is built: nothing
  // can change it then, and every line asks for it several times.
  void FreezeGeometry();
  double ToInches(double Value) const { return FMeasureUnit == muMillimeters ? Value / 25.4 : Value; }
  double FromInches(double Value) const { return FMeasureUnit == muMillimeters ? Value * 25.4 : Value; }
  double ClampMargin(double Value, double Gutter, double Maximum) const;
  void Prepare();
  void UpdateFontResolution();
  void ApplyLineSpacing();
  // BeginDoc and NewPage call this last, once the page or file is open and FCurrentPage holds the
  // new number.
  void StartPage();
  void OpenPage();
  void ClosePage();
  void MakeScratchPage();
  void PrintOnePage(int Page, int First, int Last, bool IsLast);
  void UpdateProgress(const std::string& Status, int Page, int First, int Last);
  QFont PrinterFont(const TFont& AFont) const;
  void SetCanvasFont(const TFont& AFont);
  void DrawTextAt(int X, int Y, const QString& Text);
  void WriteLine(const std::string& Text, double X, bool Centered);
  // Which rules of a table cell to draw: above, below, left and right.
  struct TCellRules {
    bool Top = false, Bottom = false, Sides = false;
  };
  void CellLines(int Left, int Right, TCellRules Rules);
  void TextOutFile(const std::string& Text);
  void ParseFriendly(const std::string& Text, bool IsHeader);
  std::string NormalizeFormat(const std::string& Format) const;
  void ConvertFormats(double Factor);
  int ExternalLeadingPx() const;
  int PenWidthX() const;
  int PenWidthY() const;
  double ScreenDpi() const;
  double PhysicalPagePx(bool Across) const;
  double PrinterToScreenX() const;
  double PrinterToScreenY() const;
  int PreviewPageWidth() const;
  int PreviewPageHeight() const;
  int UnitsToPreviewX(double Value) const;
  int UnitsToPreviewY(double Value) const;
  void CornerMarks(TPageMetafile& P, int L, int T, int R, int B);
  void DrawShadowStrip(TPageMetafile& P, int Kind, int X0, int Y0, int X1, int Y1, bool Right);

  // Borrowed and not null, since the constructor puts Printer() in place of a null argument.
  TPrinter* FPrinter;
  // The lengths are in the unit that was set when they were frozen, so a change of unit has to
  // freeze them again. Bottom and right gutters are missing because they derive from the other
  // two.
  struct TGeometry {
    bool Have = false;
    int DpiX = 300, DpiY = 300;
    double GutterTop = 0, GutterLeft = 0, PageWidth = 0, PageHeight = 0;
  } FGeometry;
  // While set, the geometry getters answer from FGeometry without asking the printer.
  // FreezeGeometry sets it; EndDoc and a failed BeginDoc clear it.
  bool FGeometryValid = false;
  QWidget* FPaintBox = nullptr;
  TMeasureUnit FMeasureUnit = muInches;
  double FMarginTop = 0, FMarginBottom = 0, FMarginLeft = 0, FMarginRight = 0;
  std::string FTitle;
  unsigned FCopies = 1;
  bool FCollate = true;
  bool FAbortOnCancel = false;
  bool FShowProgress = true;
  bool FShowCancel = true;
  std::string FProgressMessage;
  unsigned FZoomPercent = 50;
  TZoomLocation FZoomLocation = zlTopLeft;
  unsigned FShadowOffset = 5;
  TColor FShadowColor = clBtnShadow;
  bool FShowMargins = true;
  bool FGradientBackground = true;
  TColor FColor = clBtnFace;
  bool FIgnoreGutter = false;
  TPageBorders FPageBorders = 0;
  double FPageBorderOffset = 0;
  bool FPrintToFile = false;
  std::string FFileName;
  bool FSwap = false;
  int FSwapLevel = 0;
  std::string FSwapFile;
  std::vector<std::string> FLines;
  Qt::Alignment FAlignment = Qt::AlignLeft;

  std::string FHeader, FFooter, FHeaderFormat, FFooterFormat, FTableFormat, FFriendlyHeader, FFriendlyFooter;
  TFont FFont, FHeaderFont, FFooterFont;
  bool FAutoHeaderFont = true, FAutoFooterFont = true;
  double FDefaultColWidth = 0;
  bool FTableGrid = false;
  unsigned FTabSize = 8;
  char FTokenSeparator = '|';
  bool FWordWrap = true;
  TLineSpacing FLineSpacing = lsSingleSpace;

  // Document state.
  std::unique_ptr<TPageList> FPages;
  // A page outside the list, used while no document is open and for text output, so that FPage has
  // something to point to.
  std::unique_ptr<TPageMetafile> FScratch;
  TPageMetafile* FPage = nullptr;  // the page being drawn on
  QFont FCanvasFont;
  TColor FCanvasColor = clBlack;
  std::unique_ptr<TTextMeasure> FMetrics;
  // While a document is built, the number of the page being written; afterwards the page chosen
  // with SetCurrentPage, or 0 when there is none.
  int FCurrentPage = 0;
  bool FPrinting = false;
  bool FTextMode = false;
  std::FILE* FTextFile = nullptr;
  // While set, NewLine does not open a page, so a header or footer cannot trigger a page break
  // from within.
  bool FInHeaderFooter = false;
  int FCursorX = 0, FCursorY = 0;
  int FLineCount = 0;
  // Derived from the canvas font's pixel size and FLineSpacing; ApplyLineSpacing has to run after
  // either of them changes.
  int FLineHeightPx = 0;
  // Zero leaves that end open. The setters keep FFromPage at or below FToPage, and Print relies on
  // this for a range that is not empty.
  int FFromPage = 0, FToPage = 0;
  bool FCancelRequested = false;
  // Raised after each sheet but the last of a job; the next PrintOnePage then makes the break, if
  // it is not cancelled first.
  bool FPageBreakPending = false;
  bool FClipSet = false;
  QRect FClip;
  // Owned through a plain pointer: UpdateProgress creates it and deletes it at the end of the job,
  // and the destructor deletes one that is left.
  TExtPPPrnPrgDlg* FProgress = nullptr;
};

}  // namespace vindral

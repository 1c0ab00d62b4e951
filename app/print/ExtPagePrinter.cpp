/*
 * Builds a document as a list of page metafiles or as a plain text file, keeps the pages for the
 * preview and plays them onto the printer's canvas. BeginDoc settles margins and fonts, freezes
 * the printer's geometry and opens the first page or the file. NewLine and NewPage then move the
 * cursor and open further pages until EndDoc releases that state, after which Print can send the
 * finished pages. The margin, orientation and output file setters refuse changes while a document
 * is open, because the lines already placed depend on them.
 */
#include "app/print/ExtPagePrinter.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>
#include <cstdio>

#include "app/print/ExtPPPrnPrgDlg.h"
#include "platform/rtl/MulDiv.h"

namespace vindral {

namespace {

// Halves go to the even neighbour, as the lengths of the page layout do.
int RoundEven(double Value) {
  return static_cast<int>(std::nearbyint(Value));
}

// The component's client area that the preview is painted on.
class TPreviewBox : public QWidget {
 public:
  explicit TPreviewBox(TExtPagePrinter* Owner) : QWidget(nullptr), FOwner(Owner) {
    // Qt does not clear the background before paintEvent with this attribute, so PaintPreview has
    // to cover the whole box or old pixels stay visible.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter Painter(this);
    FOwner->PaintPreview(Painter, width(), height());
  }

 private:
  TExtPagePrinter* FOwner;
};

}  // namespace

// The steps build on each other: the margins start at the gutters, the page list exists before the
// first scratch page, and Prepare needs FFont to set up the metrics and the line height. setWidget
// makes the scroll area the owner of the paint box.
TExtPagePrinter::TExtPagePrinter(QWidget* Parent, TPrinter* APrinter)
    : QScrollArea(Parent), FPrinter(APrinter ? APrinter : &Printer()) {
  FFont.Name = "Courier New";
  FFont.Size = 10;
  FFont.Color = clBlack;
  FFont.Style = 0;
  FHeaderFont = FFont;
  FFooterFont = FFont;
  FPaintBox = new TPreviewBox(this);
  setWidget(FPaintBox);
  setWidgetResizable(false);
  setFrameShape(QFrame::NoFrame);
  FMarginTop = GutterTop();
  FMarginBottom = GutterBottom();
  FMarginLeft = GutterLeft();
  FMarginRight = GutterRight();
  FPages = std::make_unique<TPageList>();
  MakeScratchPage();
  Prepare();
  UpdateScrollRanges();
}

TExtPagePrinter::~TExtPagePrinter() {
  if (FTextFile) std::fclose(FTextFile);
  ClosePage();
  delete FProgress;
}

// --- geometry ----------------------------------------------------------------

void TExtPagePrinter::FreezeGeometry() {
  // The getters return the frozen values while this flag is set, so it has to be cleared first;
  // otherwise a second freeze would copy the old snapshot onto itself.
  FGeometryValid = false;
  TGeometry G;
  G.Have = HavePrinter();
  G.DpiX = DpiX();
  G.DpiY = DpiY();
  G.GutterTop = GutterTop();
  G.GutterLeft = GutterLeft();
  G.PageWidth = PageWidth();
  G.PageHeight = PageHeight();
  FGeometry = G;
  FGeometryValid = true;
}

// Takes the frozen value, then the printer's, then 300 when there is no printer, it raises
// EPrinter or it reports zero or less. The result is therefore above zero, which PxToUnitsX needs
// for its divisor.
int TExtPagePrinter::DpiX() const {
  if (FGeometryValid) return FGeometry.DpiX;
  if (!HavePrinter()) return 300;
  try {
    const int Dpi = FPrinter->DpiX();
    return Dpi > 0 ? Dpi : 300;
  } catch (const EPrinter&) {
    return 300;
  }
}

int TExtPagePrinter::DpiY() const {
  if (FGeometryValid) return FGeometry.DpiY;
  if (!HavePrinter()) return 300;
  try {
    const int Dpi = FPrinter->DpiY();
    return Dpi > 0 ? Dpi : 300;
  } catch (const EPrinter&) {
    return 300;
  }
}

int TExtPagePrinter::UnitsToPxX(double Value) const {
  return RoundEven(ToInches(Value) * DpiX());
}

int TExtPagePrinter::UnitsToPxY(double Value) const {
  return RoundEven(ToInches(Value) * DpiY());
}

double TExtPagePrinter::PxToUnitsX(int Pixels) const {
  return FromInches(Pixels / static_cast<double>(DpiX()));
}

double TExtPagePrinter::PxToUnitsY(int Pixels) const {
  return FromInches(Pixels / static_cast<double>(DpiY()));
}

double TExtPagePrinter::GutterTop() const {
  if (FGeometryValid) return FGeometry.GutterTop;
  // An EPrinter ends in the empty handler and falls through to the fixed default, so a failing
  // driver does not stop the layout.
  if (HavePrinter()) try {
      return PxToUnitsY(FPrinter->PhysicalOffsetY());
    } catch (const EPrinter&) {
    }
  return FMeasureUnit == muMillimeters ? 6 : 0.25;
}

double TExtPagePrinter::GutterLeft() const {
  if (FGeometryValid) return FGeometry.GutterLeft;
  if (HavePrinter()) try {
      return PxToUnitsX(FPrinter->PhysicalOffsetX());
    } catch (const EPrinter&) {
    }
  return FMeasureUnit == muMillimeters ? 6 : 0.25;
}

double TExtPagePrinter::PageWidth() const {
  if (FGeometryValid) return FGeometry.PageWidth;
  if (HavePrinter()) try {
      return PxToUnitsX(FPrinter->PhysicalWidth());
    } catch (const EPrinter&) {
    }
  // Without a usable printer the paper is A4 in millimetres but Letter in inches, so changing the
  // unit then also changes the assumed paper.
  return FMeasureUnit == muMillimeters ? 210 : 8.5;
}

double TExtPagePrinter::PageHeight() const {
  if (FGeometryValid) return FGeometry.PageHeight;
  if (HavePrinter()) try {
      return PxToUnitsY(FPrinter->PhysicalHeight());
    } catch (const EPrinter&) {
    }
  return FMeasureUnit == muMillimeters ? 297 : 11;
}

int TExtPagePrinter::LeftMarginPx() const {
  // Margins count from the paper's edge but pixels from the printable origin, so the gutter comes
  // off: a margin of 1 inch with a gutter of 0.25 at 300 dpi gives 0.75 * 300 = 225. With
  // FIgnoreGutter the result can be negative.
  return UnitsToPxX(FMarginLeft - GutterLeft());
}

int TExtPagePrinter::TopMarginPx() const {
  return UnitsToPxY(FMarginTop - GutterTop());
}

int TExtPagePrinter::RightMarginPx() const {
  return UnitsToPxX(FMarginRight - GutterRight());
}

int TExtPagePrinter::BottomMarginPx() const {
  return UnitsToPxY(FMarginBottom - GutterBottom());
}

int TExtPagePrinter::ContentWidthPx() const {
  // At 300 dpi, 8.5 inch paper with gutters of 0.25 and margins of 1 gives 2400 - 225 - 225 =
  // 1950. The subtraction runs in 64 bits because extreme margins could overflow an int; a result
  // outside that range counts as 0.
  const int64_t Value = int64_t(UnitsToPxX(PrintableWidth())) - LeftMarginPx() - RightMarginPx();
  return Value < INT32_MIN || Value > INT32_MAX ? 0 : static_cast<int>(Value);
}

int TExtPagePrinter::ContentHeightPx() const {
  const int64_t Value = int64_t(UnitsToPxY(PrintableHeight())) - TopMarginPx() - BottomMarginPx();
  return Value < INT32_MIN || Value > INT32_MAX ? 0 : static_cast<int>(Value);
}

int TExtPagePrinter::PenWidthX() const {
  // The integer division comes first, so the width grows in steps: 300 and 450 dpi both give 2,
  // 600 gives 4, and below 300 the quotient is 0, which max lifts to 1.
  return std::max(1, DpiX() / 300 * 2);
}

int TExtPagePrinter::PenWidthY() const {
  return std::max(1, DpiY() / 300 * 2);
}

// --- properties --------------------------------------------------------------

double TExtPagePrinter::ClampMargin(double Value, double Gutter, double Maximum) const {
  // With a gutter of 0.25, a value of 0.1 becomes 0.25 but stays 0.1 under FIgnoreGutter; -1
  // becomes 0.25 either way.
  if (Value < Gutter && !(FIgnoreGutter && Value >= 0)) Value = Gutter;
  if (Value > Maximum) Value = Maximum;
  return Value;
}

void TExtPagePrinter::SetMarginTop(double Value) {
  if (FPrinting) throw EPagePrinter("Kann den oberen Rand während des Druckens nicht ändern!");
  // On an 11 inch page with gutters of 0.25 the limit is 10.75. Each side is clamped alone, so the
  // sum of two opposite margins is not checked here.
  FMarginTop = ClampMargin(Value, GutterTop(), PageHeight() - GutterBottom());
  Invalidate();
}

void TExtPagePrinter::SetMarginBottom(double Value) {
  if (FPrinting) throw EPagePrinter("Kann den unteren Rand während des Druckens nicht ändern!");
  FMarginBottom = ClampMargin(Value, GutterBottom(), PageHeight() - GutterTop());
  Invalidate();
}

void TExtPagePrinter::SetMarginLeft(double Value) {
  if (FPrinting) throw EPagePrinter("Kann den linken Rand während des Druckens nicht ändern!");
  FMarginLeft = ClampMargin(Value, GutterLeft(), PageWidth() - GutterRight());
  Invalidate();
}

void TExtPagePrinter::SetMarginRight(double Value) {
  if (FPrinting) throw EPagePrinter("Kann den rechten Rand während des Druckens nicht ändern!");
  FMarginRight = ClampMargin(Value, GutterRight(), PageWidth() - GutterLeft());
  Invalidate();
}

TPrinterOrientation TExtPagePrinter::Orientation() const {
  try {
    return FPrinter->Orientation();
  } catch (const EPrinter&) {
    return TPrinterOrientation::poPortrait;
  }
}

void TExtPagePrinter::SetOrientation(TPrinterOrientation Value) {
  if (FPrinting) throw EPagePrinter("Kann die Ausrichtung während des Druckens nicht ändern!");
  try {
    FPrinter->SetOrientation(Value);
  } catch (const EPrinter&) {
  }
  UpdateScrollRanges();
  Invalidate();
}

std::string TExtPagePrinter::Title() const {
  return HavePrinter() ? FTitle : std::string("<Unknown>");
}

void TExtPagePrinter::SetTitle(const std::string& Value) {
  if (HavePrinter()) FTitle = Value;
}

void TExtPagePrinter::SetPrintToFile(bool Value) {
  if (Value == FPrintToFile) return;
  if (FPrinting) throw EPagePrinter("Kann PrintToFile-Flag während des Druckens nicht ändern!");
  FPrintToFile = Value;
}

void TExtPagePrinter::SetFileName(const std::string& Value) {
  const size_t Start = Value.find_first_not_of(" \t");
  const size_t End = Value.find_last_not_of(" \t");
  const std::string Trimmed = Start == std::string::npos ? std::string() : Value.substr(Start, End - Start + 1);
  if (Trimmed == FFileName) return;
  if (FPrinting) throw EPagePrinter("Kann den Dateinamen während des Druckens nicht ändern!");
  FFileName = Trimmed;
}

void TExtPagePrinter::SetMeasureUnit(TMeasureUnit Value) {
  if (Value == FMeasureUnit) return;
  const double Factor = Value == muMillimeters ? 25.4 : 1 / 25.4;
  FMeasureUnit = Value;
  // The snapshot holds lengths in the old unit, so it is taken again after FMeasureUnit changes
  // and before Prepare uses it.
  if (FGeometryValid) FreezeGeometry();
  FMarginTop *= Factor;
  FMarginBottom *= Factor;
  FMarginLeft *= Factor;
  FMarginRight *= Factor;
  FPageBorderOffset *= Factor;
  FDefaultColWidth *= Factor;
  Prepare();
  ConvertFormats(Factor);
}

void TExtPagePrinter::SetZoomPercent(unsigned Value) {
  if (Value == FZoomPercent) return;
  FZoomPercent = Value;
  UpdateScrollRanges();
  Invalidate();
}

void TExtPagePrinter::SetShadowOffset(unsigned Value) {
  if (Value == FShadowOffset) return;
  FShadowOffset = Value;
  UpdateScrollRanges();
  Invalidate();
}

void TExtPagePrinter::SetShadowColor(TColor Value) {
  if (Value == FShadowColor) return;
  FShadowColor = Value;
  Invalidate();
}

void TExtPagePrinter::SetShowMargins(bool Value) {
  if (Value == FShowMargins) return;
  FShowMargins = Value;
  Invalidate();
}

void TExtPagePrinter::SetGradientBackground(bool Value) {
  if (Value == FGradientBackground) return;
  FGradientBackground = Value;
  Invalidate();
}

void TExtPagePrinter::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Invalidate();
}

void TExtPagePrinter::SetFont(const TFont& Value) {
  FFont = Value;
  if (FAutoHeaderFont) FHeaderFont = Value;
  if (FAutoFooterFont) FFooterFont = Value;
  UpdateFontResolution();
}

void TExtPagePrinter::SetHeaderFont(const TFont& Value) {
  FHeaderFont = Value;
  FAutoHeaderFont = false;
}

void TExtPagePrinter::SetFooterFont(const TFont& Value) {
  FFooterFont = Value;
  FAutoFooterFont = false;
}

void TExtPagePrinter::SetAutoHeaderFont(bool Value) {
  FAutoHeaderFont = Value;
  if (Value) FHeaderFont = FFont;
}

void TExtPagePrinter::SetAutoFooterFont(bool Value) {
  FAutoFooterFont = Value;
  if (Value) FFooterFont = FFont;
}

void TExtPagePrinter::SetLineSpacing(TLineSpacing Value) {
  FLineSpacing = Value;
  ApplyLineSpacing();
}

void TExtPagePrinter::SetFromPage(int Value) {
  // Zero means no limit. Each of the two setters drags the other bound along: from 0 and 0,
  // SetFromPage(5) makes the range 5 to 5, so the upper page has to be set afterwards.
  FFromPage = Value < 0 ? 0 : Value;
  if (FFromPage > FToPage) FToPage = FFromPage;
}

void TExtPagePrinter::SetToPage(int Value) {
  FToPage = Value < 0 ? 0 : Value;
  if (FToPage < FFromPage) FFromPage = FToPage;
}

// --- fonts -------------------------------------------------------------------

QFont TExtPagePrinter::PrinterFont(const TFont& AFont) const {
  // Points become pixels as size * dpi / 72, so 10 points at 300 dpi are about 42 pixels. A size
  // of zero or less counts as 8 points.
  QFont Result(QString::fromStdString(AFont.Name));
  // The size is taken at the printer's resolution, so measuring and drawing
  // on the page agree with what the printer puts on paper.
  Result.setPixelSize(std::max(1, MulDiv(AFont.Size > 0 ? AFont.Size : 8, DpiY(), 72)));
  Result.setBold(AFont.Style & fsBold);
  Result.setItalic(AFont.Style & fsItalic);
  Result.setUnderline(AFont.Style & fsUnderline);
  Result.setStrikeOut(AFont.Style & fsStrikeOut);
  Result.setHintingPreference(QFont::PreferNoHinting);
  // Widths are the sums of the characters' advances, measured and drawn alike.
  Result.setKerning(false);
  return Result;
}

void TExtPagePrinter::SetCanvasFont(const TFont& AFont) {
  FCanvasFont = PrinterFont(AFont);
  FCanvasColor = AFont.Color;
  // The measuring object belongs to one font and is rebuilt with it. ApplyLineSpacing follows
  // because it takes the line height from the new FCanvasFont.
  FMetrics = std::make_unique<TTextMeasure>(FCanvasFont);
  ApplyLineSpacing();
}

void TExtPagePrinter::UpdateFontResolution() {
  SetCanvasFont(FFont);
}

void TExtPagePrinter::ApplyLineSpacing() {
  // The height comes from the font's pixel size without external leading. For 42 pixels the cases
  // give 21, 42, 63, 84 and 52, the last from 42 + 42 / 4 with the fraction dropped.
  const int H = std::abs(FCanvasFont.pixelSize());
  switch (FLineSpacing) {
    case lsHalfSpace:
      FLineHeightPx = H / 2;
      break;
    case lsSingleSpace:
      FLineHeightPx = H;
      break;
    case lsSingleAndAHalf:
      FLineHeightPx = H + H / 2;
      break;
    case lsDoubleSpace:
      FLineHeightPx = 2 * H;
      break;
    case lsSingleAndAQuarter:
      FLineHeightPx = H + H / 4;
      break;
  }
}

int TExtPagePrinter::ExternalLeadingPx() const {
  return FMetrics ? std::max(0, FMetrics->Leading()) : 0;
}

int TExtPagePrinter::TextWidthPx(const std::string& Text) const {
  return FMetrics ? FMetrics->Width(QString::fromStdString(Text)) : 0;
}

// --- pages -------------------------------------------------------------------

void TExtPagePrinter::Prepare() {
  // The margin setters throw while a document is open, so they are skipped then. Otherwise each
  // margin passes through its own setter to be clamped against the current printer's paper and
  // gutters.
  if (!FPrinting) {
    SetMarginTop(FMarginTop);
    SetMarginBottom(FMarginBottom);
    SetMarginLeft(FMarginLeft);
    SetMarginRight(FMarginRight);
  }
  UpdateFontResolution();
  ApplyLineSpacing();
  if (!FFriendlyHeader.empty()) ParseFriendly(FFriendlyHeader, true);
  if (!FFriendlyFooter.empty()) ParseFriendly(FFriendlyFooter, false);
}

void TExtPagePrinter::OpenPage() {
  auto Page = std::make_unique<TPageMetafile>();
  // The page's origin is the printer's printable origin.
  Page->Width = UnitsToPxX(PageWidth() - GutterRight());
  Page->Height = UnitsToPxY(PageHeight() - GutterBottom());
  if (HavePrinter()) try {
      Page->Width = FPrinter->PhysicalWidth() - FPrinter->PhysicalOffsetX();
      Page->Height = FPrinter->PhysicalHeight() - FPrinter->PhysicalOffsetY();
    } catch (const EPrinter&) {
    }
  // The raw pointer is taken before the move empties Page. FPages or FScratch owns the page
  // afterwards; FPage only refers to it.
  TPageMetafile* Raw = Page.get();
  // Only pages of a document that is not text enter the list; others replace the scratch page and
  // do not show up in PageCount.
  if (FPages && FPrinting && !FTextMode) {
    FPages->Add(std::move(Page));
  } else {
    FScratch = std::move(Page);
  }
  FPage = Raw;
  FPage->Modified = true;
  FClipSet = false;
}

void TExtPagePrinter::ClosePage() {
  // The page stays with its owner. Callers do this before they replace the list or the scratch
  // page, so FPage does not point at a freed page.
  FPage = nullptr;
}

void TExtPagePrinter::MakeScratchPage() {
  ClosePage();
  const bool WasPrinting = FPrinting;
  // OpenPage decides by FPrinting where a page goes. With the flag left up, the scratch page could
  // join the document's list.
  FPrinting = false;
  OpenPage();
  FPrinting = WasPrinting;
}

void TExtPagePrinter::Clear() {
  if (FPrinting) throw EPagePrinter("Kann den Inhalt während des Druckens nicht löschen!");
  ClosePage();
  FPages = std::make_unique<TPageList>();
  FCurrentPage = 0;
  MakeScratchPage();
  UpdateScrollRanges();
  Invalidate();
}

void TExtPagePrinter::BeginDoc() {
  // This has to run before FPrinting is set, since Prepare leaves the margins unclamped once a
  // document is open.
  Prepare();
  FreezeGeometry();
  FPrinting = true;
  FInHeaderFooter = false;
  ClosePage();
  if (FPrintToFile) {
    FTextFile = std::fopen(FFileName.c_str(), "wb");
    if (!FTextFile) {
      // Undoing the state set above lets the setters work again and a later BeginDoc start afresh.
      FPrinting = false;
      FGeometryValid = false;
      MakeScratchPage();
      throw EInOutError("Die Datei \"" + FFileName + "\" kann nicht erstellt werden: " + SysErrorMessage(errno));
    }
    FTextMode = true;
    MakeScratchPage();
  } else {
    FPages = std::make_unique<TPageList>();
    FPages->SetSwap(FSwap);
    FPages->SetSwapLevel(FSwapLevel);
    FPages->SetSwapFile(FSwapFile);
    OpenPage();
  }
  UpdateFontResolution();
  FCurrentPage = 1;
  StartPage();
}

int TExtPagePrinter::NewPage() {
  if (FTextMode) {
    TextOutFile("\f\r\n");
  } else {
    ClosePage();
    OpenPage();
  }
  ++FCurrentPage;
  StartPage();
  return FCurrentPage;
}

int TExtPagePrinter::NewLine() {
  FCursorX = 0;
  FCursorY += FLineHeightPx;
  // The line moved to must itself end above the content height. With a height of 100 and lines of
  // 40, the cursor goes to 40 since 80 < 100, but the next move to 80 gives 120 and opens a page.
  // Text files have no such limit, and header and footer lines must not break the page.
  if (FTextMode || FInHeaderFooter || FCursorY + FLineHeightPx < ContentHeightPx()) {
    if (FTextMode) TextOutFile("\r\n");
    ++FLineCount;
  } else {
    NewPage();
  }
  if (OnNewLine) OnNewLine();
  return FLineCount;
}

void TExtPagePrinter::EndDoc() {
  // Both flags drop first, so the setters are open again and the calls below read the printer's
  // live geometry.
  FPrinting = false;
  FGeometryValid = false;
  if (FTextMode) {
    if (FTextFile) std::fclose(FTextFile);
    FTextFile = nullptr;
    FTextMode = false;
    return;
  }
  ClosePage();
  MakeScratchPage();
  if (PageCount() > 0) SetCurrentPage(1);
  UpdateScrollRanges();
  Invalidate();
}

void TExtPagePrinter::TextOutFile(const std::string& Text) {
  if (FTextFile) std::fwrite(Text.data(), 1, Text.size(), FTextFile);
}

int TExtPagePrinter::PageCount() const {
  return FPages ? FPages->Count() : 0;
}

TPageMetafile* TExtPagePrinter::PageMetafile(int N) {
  return FPages ? FPages->GetPage(N - 1) : nullptr;
}

void TExtPagePrinter::SetCurrentPage(int N) {
  if (N >= 1 && N <= PageCount()) {
    FCurrentPage = N;
    UpdateScrollRanges();
    Invalidate();
    return;
  }
  if (PageCount() > 0)
    throw EPagePrinter("Die Seitennummer muß zwischen 1 und " + std::to_string(PageCount()) + " liegen!");
  // With no pages, any number is accepted and stored as 0.
  FCurrentPage = 0;
}

// --- printing ----------------------------------------------------------------

void TExtPagePrinter::UpdateProgress(const std::string& Status, int Page, int First, int Last) {
  // "<Fertig>" is a signal, not a text to show: it closes the window, as does a switched-off
  // progress display. Otherwise the first call creates the window and later calls reuse it.
  if (FShowProgress && Status != "<Fertig>") {
    if (!FProgress) {
      FProgress = new TExtPPPrnPrgDlg(FShowCancel);
      FProgress->OnCancel = [this] { FCancelRequested = true; };
    }
    FProgress->Update(Title(), Status.empty() ? std::string("Schicke Seiten zum Drucker!") : Status, Page, First, Last,
                      static_cast<int>(FCopies));
    return;
  }
  delete FProgress;
  FProgress = nullptr;
}

void TExtPagePrinter::PrintOnePage(int Page, int First, int Last, bool IsLast) {
  // Only with a cancel button is there anything the message loop could
  // change between two pages.
  if (FShowProgress && FShowCancel) QCoreApplication::processEvents();
  // Tested after the events are handled, so a click made during the last page stops the job before
  // this one is sent.
  if (FCancelRequested) throw ECancelPrinting("Ausdruck abgebrochen!");
  UpdateProgress(FProgressMessage, Page, First, Last);
  // The break before a page is made only once that page is really sent, so
  // a job cancelled after a page does not end in an empty sheet.
  if (FPageBreakPending) FPrinter->NewPage();
  FPageBreakPending = false;
  if (TPageMetafile* Metafile = PageMetafile(Page)) Metafile->Play(*FPrinter->Canvas());
  // For a job of three pages the flag is raised after pages 1 and 2, and the breaks follow at the
  // start of 2 and 3.
  if (!IsLast) FPageBreakPending = true;
}

bool TExtPagePrinter::Print() {
  if (FPrinting) EndDoc();
  const int Count = PageCount();
  if (Count == 0) return true;
  // Both bounds are cut to the page count: of 4 pages, the range 2 to 9 prints 2 to 4, and 7 to 9
  // prints page 4 alone.
  const int First = FFromPage == 0 ? 1 : std::min(FFromPage, Count);
  const int Last = FToPage == 0 ? Count : std::min(FToPage, Count);
  const int SavedCopies = FPrinter->Copies();
  // The loops below make the copies themselves. If the printer also kept a setting of 2, two
  // copies would become four.
  FPrinter->SetCopies(1);
  FCancelRequested = false;
  FPageBreakPending = false;
  auto Finish = [&] {
    UpdateProgress("<Fertig>", 0, First, Last);
    if (!FPrinter->Printing()) FPrinter->SetCopies(SavedCopies);
  };
  bool Result = true;
  try {
    FPrinter->SetTitle(FTitle);
    FPrinter->BeginDoc();
    // For pages 1 and 2 in two copies the order is 1 2 1 2 when collated, else 1 1 2 2. IsLast
    // needs both conditions, because the last page of an earlier copy still has a sheet after it.
    if (FCollate) {
      for (unsigned Copy = 1; Copy <= FCopies; ++Copy)
        for (int Page = First; Page <= Last; ++Page) PrintOnePage(Page, First, Last, Page == Last && Copy == FCopies);
    } else {
      for (int Page = First; Page <= Last; ++Page)
        for (unsigned Copy = 1; Copy <= FCopies; ++Copy)
          PrintOnePage(Page, First, Last, Page == Last && Copy == FCopies);
    }
    FPrinter->EndDoc();
  } catch (const ECancelPrinting&) {
    Result = false;
    if (FPrinter->Printing()) {
      if (FAbortOnCancel)
        FPrinter->Abort();
      else
        FPrinter->EndDoc();
    }
  } catch (...) {
    // The job is dropped so the printer is free for the next one.
    FPrinter->Abort();
    Finish();
    throw;
  }
  Finish();
  return Result;
}

}  // namespace vindral

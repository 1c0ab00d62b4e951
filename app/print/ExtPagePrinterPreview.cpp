// The page printer's preview: the page at the zoom, centred in the box with
// its shadow and margins, the scroll ranges and the zoom to fit.
#include <QPainter>
#include <QScrollBar>
#include <cmath>

#include "app/print/ExtPagePrinter.h"

namespace vindral {

namespace {

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundEven(double Value) {
  return static_cast<int>(std::nearbyint(Value));
}

}  // namespace

// Falls back to 96 without a paint box or a usable resolution, because PrinterToScreenX and
// PrinterToScreenY divide by the result.
double TExtPagePrinter::ScreenDpi() const {
  const int Dpi = FPaintBox ? FPaintBox->logicalDpiX() : 96;
  return Dpi > 0 ? Dpi : 96;
}

double TExtPagePrinter::PrinterToScreenX() const {
  return HavePrinter() ? DpiX() / ScreenDpi() : 1.0;
}

double TExtPagePrinter::PrinterToScreenY() const {
  return HavePrinter() ? DpiY() / ScreenDpi() : 1.0;
}

// Rounds twice, first to whole screen pixels at 100 percent and again after the zoom. At 96 dpi
// 0.401 inch is 38.496, so 38, and 150 percent of that is 57; a single rounding would give 58.
int TExtPagePrinter::UnitsToPreviewX(double Value) const {
  return RoundEven(RoundEven(ToInches(Value) * ScreenDpi()) * FZoomPercent / 100.0);
}

int TExtPagePrinter::UnitsToPreviewY(double Value) const {
  return RoundEven(RoundEven(ToInches(Value) * ScreenDpi()) * FZoomPercent / 100.0);
}

int TExtPagePrinter::PreviewPageWidth() const {
  // The printer's own paper size comes first: 4960 pixels at 600 dpi become 794 on a 96 dpi screen
  // at 100 percent. After an EPrinter the page size in units is used instead.
  if (HavePrinter()) try {
      return RoundEven(FPrinter->PhysicalWidth() * FZoomPercent / PrinterToScreenX() / 100.0);
    } catch (const EPrinter&) {
    }
  return UnitsToPreviewX(PageWidth());
}

int TExtPagePrinter::PreviewPageHeight() const {
  if (HavePrinter()) try {
      return RoundEven(FPrinter->PhysicalHeight() * FZoomPercent / PrinterToScreenY() / 100.0);
    } catch (const EPrinter&) {
    }
  return UnitsToPreviewY(PageHeight());
}

void TExtPagePrinter::Invalidate() {
  if (FPaintBox) FPaintBox->update();
}

void TExtPagePrinter::PaintPreview(QPainter& Painter, int BoxWidth, int BoxHeight) {
  const QColor Back = ToQColor(FColor);
  if (FGradientBackground) {
    const int N = BoxHeight - 1;
    for (int I = 0; I < BoxHeight; ++I) {
      // Runs from black in the first row to the full colour in the last: with 101 rows a red of
      // 200 is 100 in row 50. In a box one row high N is 0, and the full colour is taken rather
      // than dividing by zero.
      auto Mix = [&](int Bottom) { return N > 0 ? (I * Bottom) / N : Bottom; };
      Painter.fillRect(0, I, BoxWidth, 1, QColor(Mix(Back.red()), Mix(Back.green()), Mix(Back.blue())));
    }
  } else {
    Painter.fillRect(0, 0, BoxWidth, BoxHeight, Back);
  }
  const int PageW = PreviewPageWidth(), PageH = PreviewPageHeight();
  const int Left = (BoxWidth - PageW) / 2, Top = (BoxHeight - PageH) / 2;
  const int Right = Left + PageW, Bottom = Top + PageH;
  const int Offset = static_cast<int>(FShadowOffset);
  if (Offset > 0) {
    const QColor ShadowRgb = ToQColor(FShadowColor);
    // A QRect made from two points includes both, hence the - 1. The lower strip stops before
    // Right, since this one already covers the corner.
    Painter.fillRect(QRect(QPoint(Right, Top + Offset), QPoint(Right + Offset - 1, Bottom + Offset - 1)), ShadowRgb);
    Painter.fillRect(QRect(QPoint(Left + Offset, Bottom), QPoint(Right - 1, Bottom + Offset - 1)), ShadowRgb);
  }
  Painter.setPen(Qt::black);
  Painter.setBrush(Qt::white);
  // A one-pixel pen draws one pixel more than the given size, so the outline fills exactly PageW
  // by PageH.
  Painter.drawRect(Left, Top, PageW - 1, PageH - 1);
  if (!FPrinting && FCurrentPage >= 1 && FCurrentPage <= PageCount()) {
    if (TPageMetafile* Page = PageMetafile(FCurrentPage); Page && Page->Width > 0 && Page->Height > 0) {
      const int DestLeft = Left + UnitsToPreviewX(GutterLeft()) + 1, DestTop = Top + UnitsToPreviewY(GutterTop()) + 1;
      const int DestW = Right + 1 - DestLeft, DestH = Bottom + 1 - DestTop;
      Painter.save();
      // Set before translate and scale, so that it counts in box pixels. It spares the black
      // outline, which the contents must not paint over.
      Painter.setClipRect(QRect(Left + 1, Top + 1, PageW - 2, PageH - 2));
      Painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
      Painter.translate(DestLeft, DestTop);
      // Both axes have their own factor, so the recorded page fills the target exactly. The
      // translation was set first and therefore stays unscaled.
      Painter.scale(static_cast<double>(DestW) / Page->Width, static_cast<double>(DestH) / Page->Height);
      Page->Play(Painter);
      Painter.restore();
    }
  }
  if (FShowMargins) {
    Painter.save();
    Painter.setPen(QPen(ToQColor(clSilver), 1, Qt::DotLine));
    Painter.setBrush(Qt::NoBrush);
    const int ML = Left + UnitsToPreviewX(FMarginLeft), MT = Top + UnitsToPreviewY(FMarginTop);
    const int MR = Right - UnitsToPreviewX(FMarginRight), MB = Bottom - UnitsToPreviewY(FMarginBottom);
    Painter.drawRect(ML, MT, MR - ML - 1, MB - MT - 1);
    Painter.restore();
  }
  Painter.setPen(Back);
}

void TExtPagePrinter::UpdateScrollRanges() {
  if (!FPaintBox) return;
  const int RangeW = PreviewPageWidth() + 2 * static_cast<int>(FShadowOffset) + 2;
  const int RangeH = PreviewPageHeight() + 2 * static_cast<int>(FShadowOffset) + 2;
  const QSize Client = viewport()->size();
  // Resized before the bars are set, since a bar limits a value to its present range. A range of
  // 1000 in a client width of 600 is centred at 200; if the range is the smaller one, the negative
  // half ends at the bar's minimum.
  FPaintBox->resize(std::max(RangeW, Client.width()), std::max(RangeH, Client.height()));
  switch (FZoomLocation) {
    case zlTopLeft:
      horizontalScrollBar()->setValue(0);
      verticalScrollBar()->setValue(0);
      break;
    case zlTopCenter:
      horizontalScrollBar()->setValue((RangeW - Client.width()) / 2);
      verticalScrollBar()->setValue(0);
      break;
    case zlCenter:
      horizontalScrollBar()->setValue((RangeW - Client.width()) / 2);
      verticalScrollBar()->setValue((RangeH - Client.height()) / 2);
      break;
  }
}

void TExtPagePrinter::resizeEvent(QResizeEvent* Event) {
  QScrollArea::resizeEvent(Event);
  // The page stays centred in a box at least as large as the client area;
  // the scroll positions are left where the user put them.
  if (!FPaintBox) return;
  // Must match the sums in UpdateScrollRanges, or resizing the window would change the box at an
  // unchanged zoom.
  const int RangeW = PreviewPageWidth() + 2 * static_cast<int>(FShadowOffset) + 2;
  const int RangeH = PreviewPageHeight() + 2 * static_cast<int>(FShadowOffset) + 2;
  FPaintBox->resize(std::max(RangeW, viewport()->width()), std::max(RangeH, viewport()->height()));
}

double TExtPagePrinter::PhysicalPagePx(bool Across) const {
  // The printer's page in its own pixels; without a printer the page in
  // screen pixels, the ratio then being 1.
  if (HavePrinter()) try {
      return Across ? FPrinter->PhysicalWidth() : FPrinter->PhysicalHeight();
    } catch (const EPrinter&) {
    }
  return RoundEven(ToInches(Across ? PageWidth() : PageHeight()) * ScreenDpi());
}

// Keeps room for the vertical bar, shown or not, and for the shadow as in UpdateScrollRanges. A
// page of 4960 pixels at a ratio of 6.25 in 794 free pixels gives 100.05, so 100 percent.
void TExtPagePrinter::ZoomToWidth() {
  const double PageW = PhysicalPagePx(true);
  if (PageW <= 0) return;
  const int Client = width() - verticalScrollBar()->sizeHint().width() - 2 * (static_cast<int>(FShadowOffset) + 1);
  // At least 1, since a window narrower than the reserved room gives a negative number, which
  // would turn huge as unsigned.
  SetZoomPercent(static_cast<unsigned>(std::max(1, RoundEven(100.0 * Client * PrinterToScreenX() / PageW))));
}

void TExtPagePrinter::ZoomToHeight() {
  const double PageH = PhysicalPagePx(false);
  if (PageH <= 0) return;
  const int Client = height() - horizontalScrollBar()->sizeHint().height() - 2 * (static_cast<int>(FShadowOffset) + 1);
  SetZoomPercent(static_cast<unsigned>(std::max(1, RoundEven(100.0 * Client * PrinterToScreenY() / PageH))));
}

// The tighter direction decides. A page of 210 by 297 has the ratio 0.71, a window of 800 by 600
// has 1.33, so the height limits the zoom.
void TExtPagePrinter::ZoomToPage() {
  const double PageRatio = static_cast<double>(PreviewPageWidth()) / std::max(1, PreviewPageHeight());
  const double ClientRatio = static_cast<double>(width()) / std::max(1, height());
  if (PageRatio > ClientRatio)
    ZoomToWidth();
  else
    ZoomToHeight();
}

}  // namespace vindral

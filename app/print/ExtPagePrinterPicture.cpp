// The page printer's pictures: a picture stretched into its place with its
// frame, shadow and cut marks, the layout preview's box, the clip rectangle
// and the mark of an empty page.
#include <QPainter>

#include "app/print/ExtPagePrinter.h"
#include "app/print/ShadowRamp.h"

namespace vindral {

namespace {

// Thickness in the printer's units, before conversion to pixels. Numbers outside 1 to 3 give 0, so
// such a frame takes up no room.
double FrameThickness(int Frame) {
  switch (Frame) {
    case 1:
      return 0.25;
    case 2:
      return 0.75;
    case 3:
      return 1.5;
    default:
      return 0;
  }
}

// A line as the system's pen draws it, as a rectangle across whole pixels:
// horizontal from X0 to X1 (either order, the end excluded) at Y, Width thick.
void PenLineH(TPageMetafile& P, int X0, int X1, int Y, int Width, const QColor& Brush) {
  // After the swap both ends move up by one, so the pixel the caller started from is drawn and the
  // one it ended at is left out: 10 to 5 becomes 6 to 11 and covers 6 to 10.
  if (X1 < X0) std::swap(X0, X1), ++X0, ++X1;
  P.FillRect(QRect(X0, Y - Width / 2, X1 - X0, Width), Brush);
}

void PenLineV(TPageMetafile& P, int X, int Y0, int Y1, int Width, const QColor& Brush) {
  if (Y1 < Y0) std::swap(Y0, Y1), ++Y0, ++Y1;
  P.FillRect(QRect(X - Width / 2, Y0, Width, Y1 - Y0), Brush);
}

}  // namespace

void TExtPagePrinter::CornerMarks(TPageMetafile& P, int L, int T, int R, int B) {
  // Two lines at each corner of the picture, starting 2.5 units away from it.
  const QColor Pen(Qt::black);
  const int W = PenWidthX();
  const int N = UnitsToPxX(2.5), F = UnitsToPxX(12.5), Ny = UnitsToPxY(2.5), Fy2 = UnitsToPxY(12.5);
  PenLineH(P, L - N, L - F, T, W, Pen);
  PenLineV(P, L, T - Ny, T - Fy2, W, Pen);
  PenLineH(P, R + N, R + F, T, W, Pen);
  PenLineV(P, R, T - Ny, T - Fy2, W, Pen);
  PenLineH(P, L - N, L - F, B, W, Pen);
  PenLineV(P, L, B + Ny, B + Fy2, W, Pen);
  PenLineH(P, R + N, R + F, B, W, Pen);
  PenLineV(P, R, B + Ny, B + Fy2, W, Pen);
}

// Kind 1 gives a solid black bar, other kinds a ramp of one-pixel lines. N is the strip's
// thickness, and drawing begins N pixels along the strip, so the shadow looks moved away from the
// picture's upper or left corner.
void TExtPagePrinter::DrawShadowStrip(TPageMetafile& P, int Kind, int X0, int Y0, int X1, int Y1, bool Right) {
  // Strips are given by their first and last pixel in both directions.
  const int N = Right ? X1 - X0 + 1 : Y1 - Y0 + 1;
  if (N <= 0) return;
  if (Kind == 1) {
    // The shadow lies shifted by its own size.
    if (Right)
      P.FillRect(QRect(X0, Y0 + N, N, Y1 - Y0 - N + 1), Qt::black);
    else
      P.FillRect(QRect(X0 + N, Y0, X1 - X0 - N + 1, N), Qt::black);
    return;
  }
  for (int K = 0; K < N; ++K) {
    const int Grey = ShadowGrey(static_cast<double>(K) / N);
    const QColor Color(Grey, Grey, Grey);
    if (Right) {
      // To is excluded and grows with K, so the ramp ends in a slant. DrawPicture passes the same
      // thickness for the right and the bottom strip; their slants overlap along the diagonal and
      // leave no gap at the corner.
      const int From = Y0 + N, To = Y1 - N + K + 3;
      if (To > From) P.FillRect(QRect(X0 + K, From, 1, To - From), Color);
    } else {
      const int From = X0 + N, To = X1 - N + K + 3;
      if (To > From) P.FillRect(QRect(From, Y0 + K, To - From, 1), Color);
    }
  }
}

void TExtPagePrinter::DrawPicture(const TBitmap& Bitmap, int Frame, double X, double Y, double Width, double Height,
                                  int ShadowKind, int CutMarks, const std::string& Name) {
  DrawPicture(Bitmap.Image(), Frame, X, Y, Width, Height, ShadowKind, CutMarks, Name);
}

// Paints from back to front: shadow, frame, picture, cut marks. The order matters, because the
// shadow reaches under the frame and the frame is a full black rectangle whose middle the picture
// then covers.
void TExtPagePrinter::DrawPicture(const QImage& Image, int Frame, double X, double Y, double Width, double Height,
                                  int ShadowKind, int CutMarks, const std::string& Name) {
  if (FTextMode) return;
  // A picture that cannot be drawn is reported, never left out silently:
  // the caller decides whether the page goes out without it.
  auto Fail = [&](const std::string& Why) {
    throw EPagePrinter("Das Bild \"" + Name + "\" kann nicht gedruckt werden: " + Why);
  };
  if (!FPage) Fail("keine Seite zum Zeichnen");
  if (Image.isNull() || Image.width() <= 0 || Image.height() <= 0) Fail("das Bild ist leer");
  const int Fx = UnitsToPxX(FrameThickness(Frame)), Fy = UnitsToPxY(FrameThickness(Frame));
  const int Sx = ShadowKind != 0 ? UnitsToPxX(2) : 0, Sy = ShadowKind != 0 ? UnitsToPxY(2) : 0;
  const int L = LeftMarginPx() + UnitsToPxX(X), T = TopMarginPx() + UnitsToPxY(Y);
  const int Wpx = UnitsToPxX(Width), Hpx = UnitsToPxY(Height);
  const int R = L + Wpx, B = T + Hpx, FB = B + Fy;
  // Tested in pixels, so a size that converts to 0 pixels fails too, and before the first drawing
  // call, so the page is still untouched.
  if (Wpx <= 0 || Hpx <= 0) Fail("die Größe ist nicht positiv");
  TPageMetafile& P = *FPage;
  if (ShadowKind == 1 || ShadowKind == 2) {
    // Starts one pixel inside the frame, or inside the picture when the frame has no thickness.
    // What is painted later covers that column, and no gap shows between them.
    DrawShadowStrip(P, ShadowKind, R + Fx - 1, T, R + Fx + Sx, FB + Sx, true);
    DrawShadowStrip(P, ShadowKind, L, FB - 1, R + Fx + Sx, FB + Sx, false);
  } else if (ShadowKind == 3) {
    // The soft shadow is computed at a fifth of the size in both directions and stretched over the
    // full rectangle: an area of 1000 by 500 pixels needs a bitmap of 200 by 100.
    const QImage Soft =
        SoftShadowBitmap((Wpx + Fx + Sx) / 5, (Hpx + Fy + Sy) / 5, (Wpx + Fx - 2) / 5, (Hpx + Fy - 2) / 5);
    if (Soft.isNull()) Fail("kein Speicher für den Schatten");
    P.DrawImage(QRect(L, T, R + Fx + Sx - L, FB + Sy - T), Soft);
  }
  if (Frame != 0) P.FillRect(QRect(L - Fx, T - Fy, R + Fx - (L - Fx), FB - (T - Fy)), Qt::black);
  P.DrawImage(QRect(L, T, Wpx, Hpx), Image);
  const QColor Pen(Qt::black);
  const int W = PenWidthX();
  if (CutMarks == 1) {
    CornerMarks(P, L, T, R, B);
  } else if (CutMarks == 2) {
    PenLineH(P, L, R, T, W, Pen);
    PenLineH(P, L, R, B, W, Pen);
    PenLineV(P, L, T, B, W, Pen);
    PenLineV(P, R, T, B, W, Pen);
  }
  FCursorX = 0;
  // FCursorY counts from the top margin, so the margin contained in FB is taken off again.
  FCursorY = FB + Sy - TopMarginPx();
}

// Stands in for a picture with an outline and two diagonals. Frame and shadow are not drawn but
// still count for the cursor, which ends where DrawPicture would leave it, so text that follows
// keeps its place.
void TExtPagePrinter::DrawPictureBox(int Frame, int ShadowKind, double X, double Y, double Width, double Height,
                                     int CutMarks) {
  if (FTextMode || !FPage) return;
  const int Fy = UnitsToPxY(FrameThickness(Frame));
  const int Sy = ShadowKind != 0 ? UnitsToPxY(2) : 0;
  const int L = LeftMarginPx() + UnitsToPxX(X), T = TopMarginPx() + UnitsToPxY(Y);
  const int R = L + UnitsToPxX(Width), B = T + UnitsToPxY(Height);
  TPageMetafile& P = *FPage;
  const QColor Pen(Qt::black);
  const int W = PenWidthX();
  PenLineH(P, L, R, T, W, Pen);
  PenLineH(P, L, R, B, W, Pen);
  PenLineV(P, L, T, B, W, Pen);
  PenLineV(P, R, T, B, W, Pen);
  P.DrawLine(QPoint(L, T), QPoint(R, B), W, Qt::black);
  P.DrawLine(QPoint(L, B), QPoint(R, T), W, Qt::black);
  // Kind 2 needs no branch, as its four lines are the outline drawn above.
  if (CutMarks == 1) {
    CornerMarks(P, L, T, R, B);
  }
  FCursorX = 0;
  FCursorY = B + Fy + Sy - TopMarginPx();
}

// FClip holds the rectangle in page pixels, margins included. ClearClipRect resets FClipSet but
// leaves FClip as it was, so the flag tells whether the rectangle is in force.
void TExtPagePrinter::SetClipRect(double X, double Y, double Width, double Height) {
  if (FTextMode || !FPage) return;
  FClip = QRect(LeftMarginPx() + UnitsToPxX(X), TopMarginPx() + UnitsToPxY(Y), UnitsToPxX(Width), UnitsToPxY(Height));
  FPage->SetClipRect(FClip);
  FClipSet = true;
}

void TExtPagePrinter::ClearClipRect() {
  if (FTextMode || !FPage) return;
  FPage->ClearClip();
  FClipSet = false;
}

// Crosses out the whole content area; like the variant with a rectangle, it leaves the cursor
// alone.
void TExtPagePrinter::DrawEmptyMark() {
  if (FTextMode || !FPage) return;
  const int L = LeftMarginPx(), T = TopMarginPx();
  const int R = L + ContentWidthPx(), B = T + ContentHeightPx();
  FPage->DrawLine(QPoint(L, T), QPoint(R, B), PenWidthX(), Qt::red);
  FPage->DrawLine(QPoint(L, B), QPoint(R, T), PenWidthX(), Qt::red);
}

void TExtPagePrinter::DrawEmptyMark(double X, double Y, double Width, double Height) {
  if (FTextMode || !FPage) return;
  const int L = LeftMarginPx() + UnitsToPxX(X), T = TopMarginPx() + UnitsToPxY(Y);
  const int R = L + UnitsToPxX(Width), B = T + UnitsToPxY(Height);
  FPage->DrawLine(QPoint(L, T), QPoint(R, B), PenWidthX(), Qt::red);
  FPage->DrawLine(QPoint(L, B), QPoint(R, T), PenWidthX(), Qt::red);
}

}  // namespace vindral

#pragma once
// TPxCanvas with TPxPen and TPxBrush: the canvas the vector objects draw
// through, over the surface of a platform TCanvas (a QImage). With smooth
// drawing on (the system's "GDI+ loaded" case) it draws with QPainter,
// antialiased on request, pens and brushes with their transparency;
// without it, it draws aliased by the system's pixel rules: rectangles and
// ellipses end one pixel before their right and bottom coordinates, LineTo
// leaves out the end point, Line includes it, and transparency is ignored.
//
// Fonts come from a LOGFONTA: a negative height is the character height in
// pixels, a positive one the cell height; the escapement turns the text.

#include <QFont>
#include <QImage>
#include <QPainter>
#include <memory>
#include <string>
#include <vector>

#include "app/vector/PxVectTypes.h"
#include "platform/graphics/Canvas.h"

namespace vindral {

struct TPxPen {
  TColor Color = clBlack;
  int Transparency = 255;
  double Width = 1;
  TPenStyle Style = psSolid;
  TPenMode Mode = pmCopy;
  int LineJoin = 0;  // 0 miter, 2 round (smooth drawing only)
};

struct TPxBrush {
  TColor Color = clWhite;
  int Transparency = 255;
  TBrushStyle Style = bsSolid;
};

// The font of a LOGFONTA with the output quality of a TextQuality index (0..6).
QFont FontFromLogFont(const TLogFontA& Font, int Height, int TextQuality);
// The LOGFONT quality of a TextQuality index: 4, 5, 6, 0, 1, 3, 2.
int LogFontQuality(int TextQuality);

enum TPxTextAlign : uint8_t { ptaTop, ptaBaseline, ptaBaselineCenter };

class TPxCanvas {
 public:
  // Smooth: the drawing library is there (QPainter with transparency);
  // Antialias: smooth edges (with Smooth only).
  TPxCanvas(TCanvas& Canvas, bool Smooth, bool Antialias);
  explicit TPxCanvas(QImage& Image, bool Smooth = false, bool Antialias = false);
  ~TPxCanvas();
  TPxCanvas(const TPxCanvas&) = delete;
  TPxCanvas& operator=(const TPxCanvas&) = delete;

  TPxPen Pen;
  TPxBrush Brush;
  bool Smooth() const { return FSmooth; }
  bool Antialias() const { return FAntialias; }
  QImage& Image() { return *FImage; }
  // The painter open on the surface (one painter per surface at a time).
  QPainter& Painter() { return *FPainter; }
  // An 8-bit plane: colours are drawn as their gray value.
  bool IsGrayPlane() const { return FImage->format() == QImage::Format_Grayscale8; }

  void MoveTo(int X, int Y) { FPos = {X, Y}; }
  TPoint PenPos() const { return FPos; }
  // From the pen position to (X, Y), the end point left out.
  void LineTo(int X, int Y);
  // Both end points drawn.
  void Line(int X1, int Y1, int X2, int Y2);
  void Rectangle(int X1, int Y1, int X2, int Y2);
  void RoundRect(int X1, int Y1, int X2, int Y2, int CornerW, int CornerH);
  void Ellipse(int X1, int Y1, int X2, int Y2);
  void Polygon(const std::vector<TPoint>& Points);
  void Polyline(const std::vector<TPoint>& Points);
  // Counter-clockwise on the screen from the radial through (SX, SY) to the one through (EX, EY).
  void Arc(int X1, int Y1, int X2, int Y2, int SX, int SY, int EX, int EY);
  void SetPixel(int X, int Y, TColor Color);

  // ---- text ----------------------------------------------------------------------
  void SetFont(const QFont& Font, int Escapement) {
    FFont = Font;
    FEscapement = Escapement;
  }
  const QFont& Font() const { return FFont; }
  int Escapement() const { return FEscapement; }
  TColor FontColor = clBlack;
  TPxTextAlign TextAlign = ptaTop;
  // Text of 8-bit Windows-1252 bytes.
  int TextWidth(const std::string& Text) const;
  int TextHeight(const std::string& Text) const;
  int Ascent() const;
  int Descent() const;
  // The font's internal leading: its height less its em size.
  int InternalLeading() const;
  // The ink box (width, height) of one character.
  TSize GlyphBox(unsigned char C) const;
  void TextOut(int X, int Y, const std::string& Text);
  // Clipped to Clip (right and bottom exclusive).
  void TextRect(const TRect& Clip, int X, int Y, const std::string& Text);
  // Behind text: the brush when not clear.
  bool TextBackground = false;

 private:
  QColor Colour(TColor Color, int Transparency) const;
  void PreparePen();
  void PrepareBrush();
  double Offset() const { return FAntialias ? 0.5 : 0.0; }

  QImage* FImage;
  std::unique_ptr<QPainter> FPainter;
  bool FSmooth, FAntialias;
  TPoint FPos;
  QFont FFont;
  int FEscapement = 0;
};

}  // namespace vindral

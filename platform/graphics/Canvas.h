#pragma once
// The drawing canvas: pen, brush, font and the drawing operations of the
// windowing library over QPainter, on a QImage (a TBitmap's pixels), a widget
// being painted or a printer page. Colours are TColor values ($00BBGGRR,
// system colours resolved); clipping is a QRegion.
//
// Every operation opens its own painter on the device, unless the owner of
// the device (a widget's paint event) hands the canvas its active painter.

#include <QPaintDevice>
#include <QPainter>
#include <QRegion>
#include <QTransform>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Colors.h"
#include "platform/graphics/Types.h"

namespace vindral {

class TBitmap;

enum TPenStyle : uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode : uint8_t {
  pmBlack,
  pmWhite,
  pmNop,
  pmNot,
  pmCopy,
  pmNotCopy,
  pmMergePenNot,
  pmMaskPenNot,
  pmMergeNotPen,
  pmMaskNotPen,
  pmMerge,
  pmNotMerge,
  pmMask,
  pmNotMask,
  pmXor,
  pmNotXor
};
enum TBrushStyle : uint8_t {
  bsSolid,
  bsClear,
  bsHorizontal,
  bsVertical,
  bsFDiagonal,
  bsBDiagonal,
  bsCross,
  bsDiagCross
};

// The Qt styles that draw the pen and brush styles.
Qt::PenStyle QtPenStyle(TPenStyle Style);
Qt::BrushStyle QtBrushStyle(TBrushStyle Style);
using TFontStyles = uint8_t;
constexpr TFontStyles fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8;

// Raster operations of CopyMode.
using TCopyMode = uint32_t;
constexpr TCopyMode cmBlackness = 0x00000042;
constexpr TCopyMode cmDstInvert = 0x00550009;
constexpr TCopyMode cmMergeCopy = 0x00C000CA;
constexpr TCopyMode cmMergePaint = 0x00BB0226;
constexpr TCopyMode cmNotSrcCopy = 0x00330008;
constexpr TCopyMode cmNotSrcErase = 0x001100A6;
constexpr TCopyMode cmPatCopy = 0x00F00021;
constexpr TCopyMode cmSrcAnd = 0x008800C6;
constexpr TCopyMode cmSrcCopy = 0x00CC0020;
constexpr TCopyMode cmSrcErase = 0x00440328;
constexpr TCopyMode cmSrcInvert = 0x00660046;
constexpr TCopyMode cmSrcPaint = 0x00EE0086;
constexpr TCopyMode cmWhiteness = 0x00FF0062;

struct TPen {
  TColor Color = clBlack;
  int Width = 1;
  TPenStyle Style = psSolid;
  TPenMode Mode = pmCopy;
};

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
};

struct TFont {
  std::string Name = "Sans Serif";
  int Size = 8;  // points
  TColor Color = clWindowText;
  TFontStyles Style = 0;
  int Orientation = 0;  // tenths of a degree, counter-clockwise
};

// What a drawing operation paints with; what it leaves out is switched off
// for it, so a filled shape draws no outline and a line fills nothing.
enum class TCanvasUse : uint8_t { None = 0, Pen = 1, Brush = 2 };
constexpr TCanvasUse operator|(TCanvasUse A, TCanvasUse B) {
  return static_cast<TCanvasUse>(static_cast<uint8_t>(A) | static_cast<uint8_t>(B));
}
constexpr bool Uses(TCanvasUse Set, TCanvasUse One) {
  return (static_cast<uint8_t>(Set) & static_cast<uint8_t>(One)) != 0;
}

class TCanvas {
 public:
  explicit TCanvas(QPaintDevice* Device = nullptr) : FDevice(Device) {}
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TPen Pen;
  TBrush Brush;
  TFont Font;
  TCopyMode CopyMode = cmSrcCopy;

  QPaintDevice* Device() const { return FDevice; }
  void SetDevice(QPaintDevice* Device) { FDevice = Device; }
  // The painter of a paint event, used instead of opening one (nullptr: none).
  void SetActivePainter(QPainter* Painter) { FActive = Painter; }
  int Width() const { return FDevice ? FDevice->width() : 0; }
  int Height() const { return FDevice ? FDevice->height() : 0; }

  // Clipping in device coordinates; an empty region clips nothing away.
  void SetClipRegion(const QRegion& Region) { FClip = Region; }
  void SetClipRect(const TRect& Rect) { FClip = QRegion(Rect.Left, Rect.Top, Rect.Width(), Rect.Height()); }
  void ResetClip() { FClip = QRegion(); }
  const QRegion& ClipRegion() const { return FClip; }
  // A world transform applied to every operation (identity by default).
  void SetTransform(const QTransform& Transform) { FTransform = Transform; }
  const QTransform& Transform() const { return FTransform; }

  TPoint PenPos() const { return FPenPos; }
  void MoveTo(int X, int Y) { FPenPos = {X, Y}; }
  // Draws from the pen position to (X, Y), the end point excluded.
  void LineTo(int X, int Y);
  // Right and bottom exclusive, as the system draws them.
  void Rectangle(int X1, int Y1, int X2, int Y2);
  void Rectangle(const TRect& R) { Rectangle(R.Left, R.Top, R.Right, R.Bottom); }
  void FillRect(const TRect& R);
  void FrameRect(const TRect& R);
  void Ellipse(int X1, int Y1, int X2, int Y2);
  void Polygon(const TPoint* Points, int Count);
  void Polyline(const TPoint* Points, int Count);
  void TextOut(int X, int Y, const std::string& Text);
  void TextRect(const TRect& R, int X, int Y, const std::string& Text);
  TSize TextExtent(const std::string& Text) const;
  int TextWidth(const std::string& Text) const { return TextExtent(Text).cx; }
  int TextHeight(const std::string& Text) const { return TextExtent(Text).cy; }
  // The bitmap at (X, Y) 1:1 / stretched into R, through CopyMode.
  void Draw(int X, int Y, const TBitmap& Bitmap);
  void StretchDraw(const TRect& R, const TBitmap& Bitmap);
  void DrawImage(const TRect& Dest, const QImage& Image, const TRect& Source);
  TColor Pixel(int X, int Y) const;
  void SetPixel(int X, int Y, TColor Color);
  // Many single pixels of one colour at once.
  void SetPixels(const std::vector<TPoint>& Points, TColor Color);

 private:
  template <typename Paint>
  void Run(Paint APaint, TCanvasUse Use);
  void Prepare(QPainter& Painter, TCanvasUse Use) const;
  // Pen and brush as far as their styles draw anything (outlined shapes).
  TCanvasUse ShapeUse() const;
  QFont QtFont() const;

  QPaintDevice* FDevice = nullptr;
  QPainter* FActive = nullptr;
  QRegion FClip;
  QTransform FTransform;
  TPoint FPenPos;
};

}  // namespace vindral

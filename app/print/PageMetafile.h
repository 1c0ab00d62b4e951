#pragma once
// TPageMetafile: one recorded page in printer pixels, played back onto any
// painter (the printer, the preview, a raster). Text is kept as text with
// its font in pixels, so that it lands where it was measured whatever the
// resolution of the device it is played on, and stays text in a PDF.

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>
#include <vector>

namespace vindral {

class TPageMetafile {
 public:
  int Width = 0;  // page size in printer pixels
  int Height = 0;
  bool Modified = true;  // drawn on since it was last loaded

  void FillRect(const QRect& Rect, const QColor& Color);
  // Text starting at X on the base line Y.
  void DrawText(int X, int Y, const QString& Text, const QFont& Font, const QColor& Color);
  void DrawLine(const QPoint& From, const QPoint& To, int PenWidth, const QColor& Color);
  void DrawImage(const QRect& Dest, const QImage& Image);
  void SetClipRect(const QRect& Rect);
  void ClearClip();

  void Play(QPainter& Painter) const;
  bool Empty() const { return FOps.empty(); }
  // Releases what was recorded (the page's memory).
  void Clear();
  QByteArray Save() const;
  // False for bytes that are not a page Save wrote.
  bool Load(const QByteArray& Bytes);

 private:
  enum TOpKind : quint8 { okFill, okText, okLine, okImage, okClip, okNoClip };
  struct TOp {
    TOpKind Kind;
    QRect Rect;  // fill, image, clip; line: from (x, y) to (width, height) as points
    QColor Color;
    int Index = -1;    // text: into FTexts; image: into FImages
    int Font = -1;     // text: into FFonts
    int PenWidth = 0;  // line
  };
  int FontIndex(const QFont& Font);

  std::vector<TOp> FOps;
  std::vector<QString> FTexts;
  std::vector<QFont> FFonts;
  std::vector<QImage> FImages;
};

}  // namespace vindral

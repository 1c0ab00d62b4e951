/*
 * Paints small pixmaps and one cursor with QPainter at the moment they are asked for. The pictures
 * start from a transparent pixmap, so the button behind shows through wherever nothing is drawn.
 * Nothing is cached: each call paints anew, and as pixmaps need a running QApplication, none may
 * be requested before that exists.
 */
#include "foundation/controls/QHGlyphs.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QStyle>
#include <QStyleOption>

namespace vindral {

namespace {

QPixmap Blank(int w, int h) {
  QPixmap pm(w, h);
  pm.fill(Qt::transparent);
  return pm;
}

const QColor Ink(0, 0, 0);
const QColor Navy(0, 0, 128);
const QColor Maroon(128, 0, 0);
const QColor Olive(128, 128, 0);
const QColor Yellow(255, 255, 0);
const QColor Gray(128, 128, 128);
const QColor White(255, 255, 255);
const QColor Green(0, 128, 0);

// drawRect with a one-pixel pen covers one pixel more than its width and height, so the body
// reaches x 11 and y 11. The open folder is the closed one with a darker front painted over it.
void Folder(QPainter& p, bool open) {
  p.setPen(Ink);
  p.setBrush(Yellow);
  p.drawRect(0, 3, 11, 8);
  p.drawRect(1, 1, 4, 2);
  if (open) {
    p.setBrush(Olive);
    p.drawPolygon(QPolygon({QPoint(2, 6), QPoint(12, 6), QPoint(10, 11), QPoint(0, 11)}));
  }
}

}  // namespace

QPixmap GlyphBitmap(TGlyphStyle Style) {
  // Returned before a pixmap is made, so the caller gets a null one rather than a blank 13 x 13
  // one.
  if (Style == gsDefault || Style == gsCustom) return {};
  QPixmap pm = Blank(13, 13);
  QPainter p(&pm);
  switch (Style) {
    case gsCheck:
      p.setPen(QPen(Green, 2));
      p.drawPolyline(QPolygon({QPoint(2, 7), QPoint(5, 10), QPoint(11, 3)}));
      break;
    case gsDate:
      p.setPen(Ink);
      p.setBrush(White);
      p.drawRect(0, 1, 12, 11);
      p.fillRect(1, 2, 11, 3, Maroon);
      for (int y = 6; y <= 10; y += 2)
        for (int x = 2; x <= 10; x += 2) p.drawPoint(x, y);
      break;
    case gsDirectory:
      Folder(p, false);
      break;
    case gsOpen:
      Folder(p, true);
      break;
    case gsDropDown: {
      // The arrow comes from the current style and palette, so it matches the application's other
      // arrows; without State_Enabled the style may draw it greyed.
      QStyleOption option;
      option.rect = QRect(0, 0, 13, 13);
      option.palette = QApplication::palette();
      option.state = QStyle::State_Enabled;
      QApplication::style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &p);
      break;
    }
    case gsEllipsis:
      p.setPen(Ink);
      p.setBrush(Ink);
      // Three dots at x 1, 5 and 9, each 2 x 2 pixels because the pen widens the 1 x 1 rectangle.
      for (int x = 1; x <= 9; x += 4) p.drawRect(x, 9, 1, 1);
      break;
    case gsErase:
      p.setPen(QPen(Maroon, 2));
      p.drawLine(2, 2, 10, 10);
      p.drawLine(10, 2, 2, 10);
      break;
    case gsFile:
      p.setPen(Ink);
      p.setBrush(White);
      p.drawPolygon(QPolygon({QPoint(2, 0), QPoint(8, 0), QPoint(11, 3), QPoint(11, 12), QPoint(2, 12)}));
      p.drawPolyline(QPolygon({QPoint(8, 0), QPoint(8, 3), QPoint(11, 3)}));
      break;
    case gsHelp: {
      QFont f = p.font();
      f.setPixelSize(12);
      f.setBold(true);
      p.setFont(f);
      p.setPen(Navy);
      p.drawText(QRect(0, 0, 13, 13), Qt::AlignCenter, QStringLiteral("?"));
      break;
    }
    case gsHome:
      p.setPen(Ink);
      p.setBrush(Maroon);
      p.drawPolygon(QPolygon({QPoint(6, 0), QPoint(12, 6), QPoint(0, 6)}));
      p.setBrush(White);
      p.drawRect(2, 6, 8, 6);
      p.fillRect(5, 8, 2, 4, Navy);
      break;
    case gsMail:
      p.setPen(Ink);
      p.setBrush(White);
      p.drawRect(0, 2, 12, 8);
      p.drawPolyline(QPolygon({QPoint(0, 2), QPoint(6, 7), QPoint(12, 2)}));
      break;
    case gsSave:
      p.setPen(Ink);
      p.setBrush(Navy);
      p.drawRect(0, 0, 12, 12);
      p.fillRect(3, 1, 7, 4, White);
      p.fillRect(3, 8, 7, 4, Gray);
      break;
    case gsSearch:
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(Ink, 1.5));
      p.setBrush(White);
      p.drawEllipse(QRectF(1, 1, 7, 7));
      p.setPen(QPen(Ink, 2.5));
      p.drawLine(QPointF(7.5, 7.5), QPointF(11.5, 11.5));
      break;
    case gsTime:
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Ink);
      p.setBrush(White);
      // The half-pixel offset puts the centre at 6.5, where both hands start; they show three
      // o'clock.
      p.drawEllipse(QRectF(0.5, 0.5, 12, 12));
      p.drawLine(QPointF(6.5, 6.5), QPointF(6.5, 2.5));
      p.drawLine(QPointF(6.5, 6.5), QPointF(9.5, 6.5));
      break;
    default:
      break;
  }
  return pm;
}

QPixmap DropDownGlyph() {
  QPixmap pm = Blank(9, 8);
  QPainter p(&pm);
  p.setPen(Qt::NoPen);
  p.setBrush(Ink);
  p.drawPolygon(QPolygon({QPoint(1, 2), QPoint(8, 2), QPoint(4, 6)}));
  return pm;
}

// The down arrow with x and y exchanged and then mirrored: (1, 2) becomes (8 - 2, 1), that is (6,
// 1).
QPixmap DropLeftGlyph() {
  QPixmap pm = Blank(8, 9);
  QPainter p(&pm);
  p.setPen(Qt::NoPen);
  p.setBrush(Ink);
  p.drawPolygon(QPolygon({QPoint(6, 1), QPoint(6, 8), QPoint(2, 4)}));
  return pm;
}

QCursor PipetteCursor() {
  QPixmap pm = Blank(32, 32);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The glass tube from the tip at the lower left up to the bulb.
  p.setPen(QPen(Qt::white, 4.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(1.5, 20.5), QPointF(13.5, 8.5));
  // The black stroke is 2 pixels thinner than the white one under it, which leaves a light rim
  // that keeps the tube visible on dark ground.
  p.setPen(QPen(Qt::black, 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(1.5, 20.5), QPointF(13.5, 8.5));
  p.setPen(QPen(Qt::white, 1));
  p.setBrush(Qt::black);
  p.drawEllipse(QRectF(11.5, 2.5, 8, 8));
  p.end();
  // The hot spot is the pixel whose centre, (1.5, 20.5), is where the tube starts.
  return QCursor(pm, 1, 20);
}

}  // namespace vindral

/*
 * Paints a panel from the outside in: background, outer bevel, border, inner bevel, then the
 * caption in what is left. InnerRect adds up the same insets without painting, so the two must
 * change together. The colour is either set directly or taken from the parent, and ApplyColor is
 * the one place that copies it into the palette.
 */
#include "foundation/controls/QHPanel.h"

#include <QEvent>
#include <QPainter>

namespace vindral {

namespace {

// One bevel ring of the given width, shrinking the rectangle by it.
void Bevel(QPainter& p, QRect& r, TBevelCut cut, int width) {
  if (cut == bvNone) return;
  // bvSpace draws nothing but still takes up the width, unlike bvNone, which returns before the
  // rectangle shrinks.
  if (cut != bvSpace) {
    const QColor light = ToQColor(clBtnHighlight);
    const QColor dark = ToQColor(clBtnShadow);
    const QColor topLeft = cut == bvRaised ? light : dark;
    const QColor bottomRight = cut == bvRaised ? dark : light;
    for (int i = 0; i < width; ++i) {
      const QRect ring = r.adjusted(i, i, -i, -i);
      p.setPen(topLeft);
      p.drawLine(ring.topLeft(), ring.topRight());
      p.drawLine(ring.topLeft(), ring.bottomLeft());
      p.setPen(bottomRight);
      // Drawn last, these two edges own the top right and bottom left corner pixels.
      p.drawLine(ring.bottomLeft(), ring.bottomRight());
      p.drawLine(ring.topRight(), ring.bottomRight());
    }
  }
  r.adjust(width, width, -width, -width);
}

}  // namespace

TQHPanel::TQHPanel(QWidget* Parent) : QWidget(Parent) {
  setAutoFillBackground(false);
  setAttribute(Qt::WA_OpaquePaintEvent);
  ApplyColor();
}

void TQHPanel::SetBevelInner(TBevelCut Value) {
  FBevelInner = Value;
  update();
}

void TQHPanel::SetBevelOuter(TBevelCut Value) {
  FBevelOuter = Value;
  update();
}

void TQHPanel::SetBevelWidth(int Value) {
  FBevelWidth = std::max(1, Value);
  update();
}

void TQHPanel::SetBorderWidth(int Value) {
  FBorderWidth = std::max(0, Value);
  update();
}

void TQHPanel::SetColor(TColor Value) {
  FColor = Value;
  // This has to be cleared before ApplyColor, which would otherwise replace the new colour with
  // the parent's.
  FParentColor = false;
  ApplyColor();
}

// Switching this off keeps the colour last taken from the parent.
void TQHPanel::SetParentColor(bool Value) {
  FParentColor = Value;
  ApplyColor();
}

void TQHPanel::ApplyColor() {
  if (FParentColor && parentWidget())
    FColor = FromQColor(parentWidget()->palette().color(parentWidget()->backgroundRole()));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(FColor));
  setPalette(pal);
  update();
}

void TQHPanel::SetCaption(const QString& Value) {
  FCaption = Value;
  update();
}

void TQHPanel::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  update();
}

// With a raised outer bevel of width 1, a border of 2 and no inner bevel the inset is 3 on each
// side. One bevel width serves both bevels.
QRect TQHPanel::InnerRect() const {
  int inset = 0;
  if (FBevelOuter != bvNone) inset += FBevelWidth;
  inset += FBorderWidth;
  if (FBevelInner != bvNone) inset += FBevelWidth;
  return rect().adjusted(inset, inset, -inset, -inset);
}

void TQHPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ToQColor(FColor));
  QRect r = rect();
  Bevel(p, r, FBevelOuter, FBevelWidth);
  r.adjust(FBorderWidth, FBorderWidth, -FBorderWidth, -FBorderWidth);
  Bevel(p, r, FBevelInner, FBevelWidth);
  if (FCaption.isEmpty()) return;
  p.setPen(palette().color(QPalette::WindowText));
  const Qt::Alignment h =
      FAlignment == taLeftJustify ? Qt::AlignLeft : (FAlignment == taRightJustify ? Qt::AlignRight : Qt::AlignHCenter);
  p.drawText(r, h | Qt::AlignVCenter, FCaption);
}

void TQHPanel::changeEvent(QEvent* Event) {
  QWidget::changeEvent(Event);
  // A new parent can have another background, so the colour is fetched again; a colour set through
  // SetColor stays.
  if (Event->type() == QEvent::ParentChange && FParentColor) ApplyColor();
}

}  // namespace vindral

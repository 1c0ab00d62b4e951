/*
 * Shows a path cut down at its separators to fit the label. A new name or separator runs Split,
 * which stores the parts, and then Fit, which displays what FittedText picks for the current
 * width; a new direction, size or font needs only Fit. The full path stays in FFileName, so text()
 * may hold less.
 */
#include "foundation/controls/FileLbl.h"

#include <QEvent>
#include <QFontMetrics>

namespace vindral {

TFileLabel::TFileLabel(QWidget* parent) : QLabel(parent) {
  setWordWrap(false);
  setTextFormat(Qt::PlainText);
}

void TFileLabel::SetFileName(const QString& Value) {
  if (Value == FFileName) return;
  FFileName = Value;
  Split();
  Fit();
}

void TFileLabel::SetDirection(TDirection Value) {
  if (Value == FDirection) return;
  FDirection = Value;
  Fit();
}

void TFileLabel::SetSeparator(const QString& Value) {
  if (Value == FSeparator) return;
  FSeparator = Value;
  Split();
  Fit();
}

void TFileLabel::Split() {
  FParts.clear();
  if (FSeparator.isEmpty()) {
    FParts << FFileName;
  } else {
    FParts = FFileName.split(FSeparator, Qt::KeepEmptyParts);
  }
  // A first part such as "C:" counts as a drive, which FittedText keeps in front while there is
  // room.
  FHasDrive = !FParts.isEmpty() && FParts[0].size() >= 2 && FParts[0].endsWith(':');
}

QString TFileLabel::FittedText(int Width) const {
  QFontMetrics metrics(font());
  auto width = [&](const QString& s) { return metrics.horizontalAdvance(s); };
  if (FFileName.isEmpty() || width(FFileName) <= Width || FParts.isEmpty()) return FFileName;
  const QString dots = "..." + FSeparator;
  const QString last = FParts.last();
  // Returned even if it is wider than Width itself; nothing shorter is tried.
  if (width(last) + width(dots) >= Width) return last;
  const QString prefix = FHasDrive ? FParts[0] + FSeparator : QString();
  if (width(last) + width(dots) + width(prefix) >= Width) return dots + last;
  const int used = width(last) + width(dots) + width(prefix);
  const int first = FHasDrive ? 1 : 0;
  const int lastIndex = FParts.size() - 1;
  QString middle;
  if (FDirection == drFromLeft) {
    // Stops at the first folder that does not fit, so the folders shown are contiguous:
    // C:\a\b\c.txt with room for one gives C:\...\b\c.txt.
    for (int i = lastIndex - 1; i >= first; --i) {
      QString candidate = FParts[i] + FSeparator + middle;
      if (used + width(candidate) > Width) break;
      middle = candidate;
    }
    return prefix + dots + middle + last;
  }
  for (int i = first; i < lastIndex; ++i) {
    QString candidate = middle + FParts[i] + FSeparator;
    if (used + width(candidate) > Width) break;
    middle = candidate;
  }
  return prefix + middle + dots + last;
}

void TFileLabel::Fit() {
  setText(FittedText(width()));
}

void TFileLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Fit();
}

void TFileLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) Fit();
}

}  // namespace vindral

#include "foundation/controls/FileLbl.h"

#include <QEvent>
#include <QFontMetrics>

namespace vindral {

TFileLabel::TFileLabel(QWidget* parent) : QLabel(parent) {
  setWordWrap(false);
  setTextFormat(Qt::PlainText);
}

void TFileLabel::SetFileName(const QString& Value) {
  if (Value == fileName_) return;
  fileName_ = Value;
  Split();
  Fit();
}

void TFileLabel::SetDirection(TDirection Value) {
  if (Value == direction_) return;
  direction_ = Value;
  Fit();
}

void TFileLabel::SetSeparator(const QString& Value) {
  if (Value == separator_) return;
  separator_ = Value;
  Split();
  Fit();
}

void TFileLabel::Split() {
  parts_.clear();
  if (separator_.isEmpty()) {
    parts_ << fileName_;
  } else {
    parts_ = fileName_.split(separator_, Qt::KeepEmptyParts);
  }
  hasDrive_ = !parts_.isEmpty() && parts_[0].size() >= 2 && parts_[0].endsWith(':');
}

QString TFileLabel::FittedText(int Width) const {
  QFontMetrics metrics(font());
  auto width = [&](const QString& s) { return metrics.horizontalAdvance(s); };
  if (fileName_.isEmpty() || width(fileName_) <= Width || parts_.isEmpty()) return fileName_;
  const QString dots = "..." + separator_;
  const QString last = parts_.last();
  if (width(last) + width(dots) >= Width) return last;
  const QString prefix = hasDrive_ ? parts_[0] + separator_ : QString();
  if (width(last) + width(dots) + width(prefix) >= Width) return dots + last;
  const int used = width(last) + width(dots) + width(prefix);
  const int first = hasDrive_ ? 1 : 0;
  const int lastIndex = parts_.size() - 1;
  QString middle;
  if (direction_ == drFromLeft) {
    for (int i = lastIndex - 1; i >= first; --i) {
      QString candidate = parts_[i] + separator_ + middle;
      if (used + width(candidate) > Width) break;
      middle = candidate;
    }
    return prefix + dots + middle + last;
  }
  for (int i = first; i < lastIndex; ++i) {
    QString candidate = middle + parts_[i] + separator_;
    if (used + width(candidate) > Width) break;
    middle = candidate;
  }
  return prefix + middle + dots + last;
}

void TFileLabel::Fit() { setText(FittedText(width())); }

void TFileLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Fit();
}

void TFileLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) Fit();
}

}  // namespace vindral

#pragma once
// Text widths in printer pixels for one font. Most cell texts are plain
// Latin text, whose width is the sum of its characters' advances (the page
// fonts draw without kerning); those are summed from a table instead of
// laying the text out each time. Anything else is laid out by Qt.

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QString>
#include <array>

namespace vindral {

class TTextMeasure {
 public:
  explicit TTextMeasure(const QFont& Font);

  int Width(const QString& Text) const;
  // The length of the longest prefix no wider than WidthPx, at least one
  // character (0 for an empty text).
  qsizetype FitLength(const QString& Text, int WidthPx) const;
  int Ascent() const { return FMetrics.ascent(); }
  int Leading() const { return FMetrics.leading(); }

 private:
  bool Simple(const QString& Text) const;
  qreal Advance(QChar C) const;

  QFontMetrics FMetrics;
  QFontMetricsF FMetricsF;
  mutable std::array<qreal, 256> FAdvances;
};

}  // namespace vindral

/*
 * Measures text by adding cached fractional advances when its characters all lie in 32 to 255, and
 * otherwise hands it to Qt; the width and the fitting prefix choose between these two paths with
 * the same check.
 */
#include "app/print/TextMeasure.h"

#include <cmath>

namespace vindral {

TTextMeasure::TTextMeasure(const QFont& Font) : FMetrics(Font), FMetricsF(Font) {
  FAdvances.fill(-1);
}

bool TTextMeasure::Simple(const QString& Text) const {
  for (QChar C : Text)
    if (C.unicode() >= 256 || C.unicode() < 32) return false;
  return true;
}

qreal TTextMeasure::Advance(QChar C) const {
  // The index must be below 256; both callers run Simple first.
  qreal& Cached = FAdvances[C.unicode()];
  if (Cached < 0) Cached = FMetricsF.horizontalAdvance(C);
  return Cached;
}

int TTextMeasure::Width(const QString& Text) const {
  if (!Simple(Text)) return FMetrics.horizontalAdvance(Text);
  qreal Sum = 0;
  for (QChar C : Text) Sum += Advance(C);
  return static_cast<int>(std::lround(Sum));
}

qsizetype TTextMeasure::FitLength(const QString& Text, int WidthPx) const {
  if (Text.size() <= 1) return Text.size();
  if (Simple(Text)) {
    qreal Sum = 0;
    qsizetype Length = 0;
    for (QChar C : Text) {
      Sum += Advance(C);
      // Rounds the running sum as Width does, so a prefix that fits here also measures as fitting
      // there.
      if (std::lround(Sum) > WidthPx) break;
      ++Length;
    }
    return Length < 1 ? 1 : Length;
  }
  if (FMetrics.horizontalAdvance(Text) <= WidthPx) return Text.size();
  // Bisection over the length: the width grows with every character.
  qsizetype Low = 1, High = Text.size() - 1;
  while (Low < High) {
    // Rounded up so that Low = Mid still moves on when High is Low + 1.
    const qsizetype Mid = (Low + High + 1) / 2;
    if (FMetrics.horizontalAdvance(Text.left(Mid)) <= WidthPx)
      Low = Mid;
    else
      High = Mid - 1;
  }
  return Low;
}

}  // namespace vindral

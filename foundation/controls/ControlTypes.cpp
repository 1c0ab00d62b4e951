/*
 * Converts between TColor, with red in the lowest byte and blue in the third, and QColor, without
 * alpha.
 */
#include "foundation/controls/ControlTypes.h"

namespace vindral {

QColor ToQColor(TColor Color) {
  const TColor rgb = ColorToRGB(Color);
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

TColor FromQColor(const QColor& Color) {
  return static_cast<TColor>((Color.blue() << 16) | (Color.green() << 8) | Color.red());
}

}  // namespace vindral

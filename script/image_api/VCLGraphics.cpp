#include "script/image_api/VCLGraphics.h"

#include <QApplication>

namespace vindral::vcl {

QColor ColorOfTColor(int AColor) {
  if (AColor < 0) return {};
  const auto C = uint32_t(AColor);
  return QColor(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF));
}

void ApplyColor(QWidget& AWidget, QPalette::ColorRole ARole, int AColor) {
  QPalette P = AWidget.palette();
  const QColor C = ColorOfTColor(AColor);
  P.setColor(ARole, C.isValid() ? C : QApplication::palette(&AWidget).color(ARole));
  AWidget.setPalette(P);
  if (ARole == QPalette::Window) AWidget.setAutoFillBackground(C.isValid());
}

}  // namespace vindral::vcl

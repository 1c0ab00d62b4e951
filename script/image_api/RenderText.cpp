#include "script/image_api/RenderText.h"

namespace vindral {

void SetFont(TFastDIB&, const std::string&, int, int, const TFontStyle&, int) {}
void RenderText(QImage&, int, int, const TRenderTextOptions&) {}
void DrawAlpha(const QImage&, QImage&, int, int, int, int, int, int, int, bool, int) {}
void SetAlpha(QImage&, uint8_t) {}
void FillColor(QImage&, int, int, int, int, int, int) {}
void AlphaFromGray(QImage&) {}
void AlphaFromMask(QImage&, const QImage&, uint8_t) {}
void RotateAuto(QImage&, double) {}

}  // namespace vindral

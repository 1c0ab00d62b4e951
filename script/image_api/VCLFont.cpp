/*
 * Holds a font description and turns it into a QFont. Setters store and then notify OnChange. Only
 * the height is stored; the point size is computed from it.
 */
#include "script/image_api/VCLFont.h"

#include <QFontDatabase>
#include <cmath>

namespace vindral::vcl {

void TFont::Changed() {
  if (OnChange) OnChange();
}

void TFont::SetCharset(int V) {
  FCharset = V;
  Changed();
}

void TFont::SetColor(int V) {
  FColor = V;
  Changed();
}

void TFont::SetHeight(int V) {
  FHeight = V;
  Changed();
}

void TFont::SetName(const QString& S) {
  FName = S;
  Changed();
}

int TFont::Size() const {
  // The default height -11 gives 8.25, so size 8; a positive height gives a negative size.
  return int(std::lround(-FHeight * 72.0 / 96.0));
}

void TFont::SetSize(int V) {
  // Size 8 is 10.67 pixels, stored as -11.
  FHeight = -int(std::lround(V * 96.0 / 72.0));
  Changed();
}

void TFont::SetStyle(TFontStyles A) {
  FStyle = A;
  Changed();
}

void TFont::Assign(const TFont& ASource) {
  // Assigning a font to itself sends no notice.
  if (&ASource == this) return;
  FCharset = ASource.FCharset;
  FColor = ASource.FColor;
  FHeight = ASource.FHeight;
  FName = ASource.FName;
  FStyle = ASource.FStyle;
  Changed();
}

QFont TFont::ToQFont(const QFont& ABase) const {
  QFont F = ABase;
  // The Windows dialog fonts are not on this system: Qt's own sans font
  // stands in for them.
  if (FName.compare("MS Sans Serif", Qt::CaseInsensitive) != 0 &&
      FName.compare("MS Shell Dlg", Qt::CaseInsensitive) != 0 && !FName.isEmpty())
    F.setFamily(FName);
  // Height 0 keeps the base font's size; otherwise the sign is dropped.
  if (FHeight != 0) F.setPixelSize(std::abs(FHeight));
  F.setBold(FStyle & fsBold);
  F.setItalic(FStyle & fsItalic);
  F.setUnderline(FStyle & fsUnderline);
  F.setStrikeOut(FStyle & fsStrikeOut);
  return F;
}

}  // namespace vindral::vcl

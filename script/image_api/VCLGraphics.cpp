/*
 * Turns the integer colours of scripts into names and Qt colours, and gives them to widgets. One
 * table serves both name lookups, which search it from the front and leave the output argument
 * untouched when they return false. ApplyColor asks ColorOfTColor first; an invalid colour back
 * means a symbolic value, which SystemColor then resolves from the application's palette for that
 * widget.
 */
#include "script/image_api/VCLGraphics.h"

#include <QApplication>

namespace vindral::vcl {

namespace {

struct TColorName {
  int Color;
  const char* Name;
};

// Values from 0x80000000 up do not fit a signed int, so the casts are needed inside the braces.
// They come out negative, which is what ColorOfTColor tests for.
constexpr TColorName kColorNames[] = {
    {0x000000, "clBlack"},
    {0x000080, "clMaroon"},
    {0x008000, "clGreen"},
    {0x008080, "clOlive"},
    {0x800000, "clNavy"},
    {0x800080, "clPurple"},
    {0x808000, "clTeal"},
    {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},
    {0x00FF00, "clLime"},
    {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},
    {0xFF00FF, "clFuchsia"},
    {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},
    {int(0x80000000), "clScrollBar"},
    {int(0x80000001), "clBackground"},
    {int(0x80000002), "clActiveCaption"},
    {int(0x80000003), "clInactiveCaption"},
    {int(0x80000004), "clMenu"},
    {int(0x80000005), "clWindow"},
    {int(0x80000006), "clWindowFrame"},
    {int(0x80000007), "clMenuText"},
    {int(0x80000008), "clWindowText"},
    {int(0x80000009), "clCaptionText"},
    {int(0x8000000A), "clActiveBorder"},
    {int(0x8000000B), "clInactiveBorder"},
    {int(0x8000000C), "clAppWorkSpace"},
    {int(0x8000000D), "clHighlight"},
    {int(0x8000000E), "clHighlightText"},
    {int(0x8000000F), "clBtnFace"},
    {int(0x80000010), "clBtnShadow"},
    {int(0x80000011), "clGrayText"},
    {int(0x80000012), "clBtnText"},
    {int(0x80000013), "clInactiveCaptionText"},
    {int(0x80000014), "clBtnHighlight"},
    {int(0x80000015), "cl3DDkShadow"},
    {int(0x80000016), "cl3DLight"},
    {int(0x80000017), "clInfoText"},
    {int(0x80000018), "clInfoBk"},
    {0x1FFFFFFF, "clNone"},
    {0x20000000, "clDefault"},
};

}  // namespace

bool IdentToColor(const QString& AIdent, int& AColor) {
  for (const TColorName& N : kColorNames)
    if (AIdent.compare(QLatin1String(N.Name), Qt::CaseInsensitive) == 0) {
      AColor = N.Color;
      return true;
    }
  return false;
}

bool ColorToIdent(int AColor, QString& AIdent) {
  for (const TColorName& N : kColorNames)
    if (N.Color == AColor) {
      AIdent = QLatin1String(N.Name);
      return true;
    }
  return false;
}

QColor ColorOfTColor(int AColor) {
  // System colours and clNone/clDefault: the style's own.
  if (AColor < 0 || AColor >= 0x1FFFFFFF) return {};
  const auto C = uint32_t(AColor);
  // Red is the lowest byte and blue the third: 0x000080 gives red 128, and 0xFF0000 gives blue
  // 255. Bits above the third byte are dropped.
  return QColor(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF));
}

namespace {

// The system colours that have a counterpart in Qt's palette.
QColor SystemColor(const QPalette& P, int AColor, QPalette::ColorRole ADefault) {
  // The labels are unsigned, so the negative value is cast back to its bit pattern. clNone,
  // clDefault and system colours without a label end in the default role.
  switch (uint32_t(AColor)) {
    case 0x80000005u:
      return P.color(QPalette::Base);
    case 0x8000000Fu:
      return P.color(QPalette::Window);
    case 0x80000008u:
    case 0x80000012u:
      return P.color(QPalette::WindowText);
    case 0x8000000Du:
      return P.color(QPalette::Highlight);
    case 0x8000000Eu:
      return P.color(QPalette::HighlightedText);
    case 0x80000018u:
      return P.color(QPalette::ToolTipBase);
    case 0x80000017u:
      return P.color(QPalette::ToolTipText);
    case 0x80000010u:
      return P.color(QPalette::Dark);
    case 0x80000014u:
      return P.color(QPalette::Light);
    default:
      return P.color(ADefault);
  }
}

}  // namespace

void ApplyColor(QWidget& AWidget, QPalette::ColorRole ARole, int AColor) {
  QPalette P = AWidget.palette();
  const QColor C = ColorOfTColor(AColor);
  // The fallback comes from the application's palette, not from P, because P may still hold an
  // earlier explicit colour. Otherwise a change from clRed to clWindow would stay red.
  const QPalette ADefault = QApplication::palette(&AWidget);
  P.setColor(ARole, C.isValid() ? C : SystemColor(ADefault, AColor, ARole));
  AWidget.setPalette(P);
  // Without auto fill a child widget lets its parent's background show through, and the new Window
  // colour would not be seen.
  if (ARole == QPalette::Window) AWidget.setAutoFillBackground(true);
}

}  // namespace vindral::vcl

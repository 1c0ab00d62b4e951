#pragma once
// Colours as the windowing library gives them (TColor: $00BBGGRR, or a
// system colour with the high bit set) and how a widget shows them.

#include <QColor>
#include <QPalette>
#include <QString>
#include <QWidget>

namespace vindral::vcl {

// The windowing library's colours that controls start with.
constexpr int clBtnFace = int(0x8000000F);
constexpr int clWindow = int(0x80000005);
constexpr int clRed = 0x000000FF;

// The colour names of form descriptions ("clBtnFace", "clRed") and back;
// False for a name or value that has none.
bool IdentToColor(const QString& AIdent, int& AColor);
bool ColorToIdent(int AColor, QString& AIdent);

// Null (invalid) for a system colour: the widget's own palette colour then.
QColor ColorOfTColor(int AColor);
// Gives the widget's palette role ARole that colour (the style's one for a
// system colour) and fills the background with it.
void ApplyColor(QWidget& AWidget, QPalette::ColorRole ARole, int AColor);

}  // namespace vindral::vcl

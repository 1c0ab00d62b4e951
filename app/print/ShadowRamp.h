#pragma once
// The grey levels of the picture shadows: dark next to the picture, white at
// the outer edge.

#include <QImage>

namespace vindral {

// round(255 × e^(S − 1)) limited to 0 .. 255: 94 at S = 0, 255 at S = 1.
int ShadowGrey(double S);

// The soft shadow at a fifth of the printer resolution: a white bitmap of
// Width × Height pixels with the right strip from column RightFrom and the
// bottom strip from row BottomFrom, each fading in over its first third and
// ending in a slant.
QImage SoftShadowBitmap(int Width, int Height, int RightFrom, int BottomFrom);

}  // namespace vindral

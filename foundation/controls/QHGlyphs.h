#pragma once
// The small pictures of the edit buttons and the pipette cursor, drawn here
// rather than loaded, so they stay sharp and need no resource files.

#include <QCursor>
#include <QPixmap>

#include "foundation/controls/QHEdit.h"

namespace vindral {

// The 13 x 13 glyph of a button style; a null pixmap for gsDefault and gsCustom.
QPixmap GlyphBitmap(TGlyphStyle Style);
// The numeric edit's drop-down button: an arrow down (9 x 8) or left (8 x 9).
QPixmap DropDownGlyph();
QPixmap DropLeftGlyph();
// The pipette of the colour ramp, its tip as the hot spot.
QCursor PipetteCursor();
// The screen cursor number under which the pipette is known.
constexpr int crPipette = 17943;

}  // namespace vindral

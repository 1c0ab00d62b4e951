#pragma once
// Small pieces the codecs, the parameters and the image model share: the
// YCbCr kernel, the system version code, gray palettes of system bitmaps and
// the lookup of clipboard formats by name. StrToFloatAnySep is in
// IOValueText.h.

#include <string>

#include "imaging/io/IOValueText.h"
#include "imaging/model/PxBitmap.h"
#include "platform/graphics/Bitmap.h"

namespace vindral {

// 0..2 for the Windows 9x versions, 3..8 for NT 4.0 to 6.1, 9 for anything
// else; this system reports the newest code of the list.
int PxGetWindowsVersion();

// R = Y + 1.402 (Cr - 128), G = Y - 0.34414 (Cb - 128) - 0.71414 (Cr - 128),
// B = Y + 1.772 (Cb - 128), each truncated and clamped to 0..255.
TRGB YCbCrToTRGB(int Y, int Cb, int Cr);

// The 256-entry colour table becomes the gray ramp (entry i = i, i, i).
void SetBitmapGrayPalette(TBitmap& Bitmap);
// True when every entry the colour table has is (i, i, i).
bool IsBitmapGrayPalette(const TBitmap& Bitmap);
// The colour table of a pf8bit bitmap into the palette of a px8p bitmap;
// other combinations do nothing.
void CopyBitmapPaletteToPxBitmap(const TBitmap& Bitmap, TPxBitmap& PxBitmap);

// The id of a format the clipboard holds now, by its registered name; 0 when
// the clipboard holds no such format (or there is no clipboard).
unsigned GetClipboardFormatByName(const std::string& Name);

}  // namespace vindral

#pragma once
// Icons as the desktop hands them out, turned into bitmaps with their
// transparency as alpha channel. On this system an icon is a QImage (what an
// icon handle of the desktop's icon theme gives); the shell icon of a file
// comes from the icon theme by the file's content type.

#include <string>

#include <QImage>

#include "imaging/model/PxBitmap.h"
#include "platform/rtl/Streams.h"

namespace vindral {

// Writes the icon as a one-image ICO file (32-bit colour rows and the AND
// mask of its transparent pixels). Raises EInvalidGraphic for a null icon.
void WriteIconToStream(TStream& Stream, const QImage& Icon);
// The same; False instead of raising.
bool WriteIconToStreamSafe(TStream& Stream, const QImage& Icon);
// Bitmap becomes the icon's image with its transparency as alpha channel;
// False (Bitmap emptied) when there is no icon.
bool IconToBitmap(const QImage& Icon, TPxBitmap& Bitmap);
// The icon the desktop shows for the file, at Size pixels; False when there
// is none (no icon theme, no running GUI application, unknown type).
bool FileIconToBitmap(const std::string& FileName, TPxBitmap& Bitmap, int Size = 32);

}  // namespace vindral

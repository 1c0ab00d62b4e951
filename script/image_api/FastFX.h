#pragma once
// Whole-bitmap effects on device-independent bitmaps held as QImage: byte
// inversion and rotation by any angle in 16.16 fixed point. The rotation
// counts rows as a bottom-up bitmap stores them (row 0 = the bottom row as
// seen), which is why a positive angle turns the picture clockwise as seen.
//
// Depths: 8 bits (Format_Indexed8, Format_Grayscale8), 16 bits
// (Format_RGB16 5-6-5, Format_RGB555 5-5-5), 24 bits (Format_BGR888,
// Format_RGB888), 32 bits (Format_ARGB32, Format_RGB32,
// Format_ARGB32_Premultiplied). Other formats are left alone.

#include <QImage>

namespace vindral {

// 8, 16, 24 or 32 for the formats above, 0 for any other.
int DIBBitsPerPixel(const QImage& Bitmap);
// The bitmap's storage row Row (0 = the bottom row as seen).
uchar* DIBRow(QImage& Bitmap, int Row);
const uchar* DIBRow(const QImage& Bitmap, int Row);

// Every byte of the pixel data inverted.
void Invert(QImage& Bitmap);
// Dest becomes a zero-filled bitmap of Source's format (and colour table)
// sized for the picture turned by Angle degrees.
void RotateSize(const QImage& Source, QImage& Dest, double Angle);
// Source turned by Angle degrees about its centre onto Dest's centre; pixels
// that fall outside Source keep Dest's value (Smooth blends them into the
// edge). Dispatches on Dest's depth; Source must have the same format.
void Rotate(const QImage& Source, QImage& Dest, bool Smooth, double Angle);

}  // namespace vindral

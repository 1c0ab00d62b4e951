#pragma once
// Text drawn into bitmaps: a line of text in any font, turned by any angle,
// aligned to a point, with an optional drop shadow and overall transparency,
// and the alpha helpers it is built from. The text is drawn into a 32-bit
// work bitmap only as large as its box and blended from there.
//
// Positions are picture coordinates (row 0 at the top). Colours are Windows
// colour values (red in bits 0-7, green 8-15, blue 16-23). Targets are
// 24-bit (Format_BGR888, Format_RGB888) or 32-bit (Format_ARGB32,
// Format_RGB32, Format_ARGB32_Premultiplied) QImages; others stay unchanged.

#include <QFont>
#include <QImage>
#include <string>

#include "imaging/model/PxBitmap.h"
#include "script/image_api/FastFX.h"

namespace vindral {

// Draw modes of RenderText (the unit's Vin_Opaque, Vin_Transparent,
// Vin_InverseTransparent).
inline constexpr int kDrawOpaque = 0;
inline constexpr int kDrawTransparent = 1;
inline constexpr int kDrawInverseTransparent = 2;

// A bitmap with the font selected into it.
struct TFastDIB {
  QImage Bitmap;
  QFont Font;
  // Escapement of the selected font in tenths of a degree.
  int Escapement = 0;
};

struct TFontStyle {
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
};

// Selects a logical font into Bitmap: Size > 0 is the cell height, Size < 0
// the character height, 0 the default height; Width the average character
// width (0 = the font's own proportions); at most 31 characters of the face
// name count; weight 700 when bold, else 400.
void SetFont(TFastDIB& Bitmap, const std::string& Font, int Size, int Width, const TFontStyle& Style, int Angle);

// The text and how it looks, as TVinImage.TextOut hands it on.
struct TRenderTextOptions {
  std::string Text;  // UTF-8
  std::string Font;
  int Size = 0;
  int Color = 0;
  int BkColor = 0xFFFFFF;
  int DrawMode = kDrawTransparent;
  TFontStyle Style;
  int HAlign = 0;  // 0 left edge, 1 centre, 2 last column on X
  int VAlign = 0;  // 0 top edge, 1 centre, 2 last row on Y
  double Angle = 0;
  int Width = 0;
  int Shadow = 0;
  int Alpha = 255;
  int ShadowAlpha = 128;
};

// Draws Options.Text into Target at (X, Y).
void RenderText(QImage& Target, int X, int Y, const TRenderTextOptions& Options);
// The same on an image's bitmap: its px24RGB or px32RGB pixels are copied
// into a bitmap of their own layout, drawn into and copied back; other
// pixel formats stay unchanged.
void RenderText(TPxBitmap& Target, int X, int Y, const TRenderTextOptions& Options);

// Blends the rectangle (SrcX, SrcY, Width, Height) of Source onto Target at
// (DstX, DstY): Mode 0 copies, 1 halves or copies by weight, 2 blends by
// weight; PerPixel weighs by a 32-bit source's alpha; Alpha 0-255 overall.
void DrawAlpha(const QImage& Source, QImage& Target, int DstX, int DstY, int SrcX, int SrcY, int Width, int Height,
               int Mode, bool PerPixel, int Alpha);
// A 32-bit bitmap's alpha bytes := Value.
void SetAlpha(QImage& Bitmap, uint8_t Value);
// Fills the rectangle (clipped) with Color; 32-bit pixels also get Alpha
// when it is 0 or more, else keep their alpha.
void FillColor(QImage& Bitmap, int X, int Y, int Width, int Height, int Color, int Alpha);
// A 32-bit bitmap's alpha := (red + green + blue) div 3.
void AlphaFromGray(QImage& Bitmap);
// A 32-bit bitmap's alpha := the mask's grey level inside the mask, Value
// outside.
void AlphaFromMask(QImage& Bitmap, const QImage& Mask, uint8_t Value);
// Bitmap replaced by its smooth rotation by Angle degrees, sized by RotateSize.
void RotateAuto(QImage& Bitmap, double Angle);

}  // namespace vindral

/*
 * Draws a text into a 32-bit bitmap of its own, derives that bitmap's alpha and blends it onto the
 * target. The draw mode decides whether alpha stands for the whole box or for the glyphs. The
 * order matters: rotation comes before the alpha is derived, alignment waits for the rotated size,
 * and the shadow is blended before the text so that it lies beneath. The pixel helpers work on the
 * raw bytes of 24- and 32-bit images and leave a target of another depth unchanged.
 */
#include "script/image_api/RenderText.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace vindral {

namespace {

// Byte offsets of blue, green and red in a pixel of a 24- or 32-bit format.
struct TChannels {
  int B, G, R;
};

// Format_RGB888 stores red first. The other supported formats have blue first in memory on a
// little-endian machine, with alpha as byte 3 of a 32-bit pixel.
TChannels ChannelsOf(const QImage& Bitmap) {
  if (Bitmap.format() == QImage::Format_RGB888) return {2, 1, 0};
  return {0, 1, 2};
}

// The cast keeps the low 8 bits after the shift: 0xFF8000 gives blue 255, green 128 and red 0.
uchar Blue(int Color) {
  return static_cast<uchar>(Color >> 16);
}
uchar Green(int Color) {
  return static_cast<uchar>(Color >> 8);
}
uchar Red(int Color) {
  return static_cast<uchar>(Color);
}

QColor ColorOf(int Color) {
  return QColor(Red(Color), Green(Color), Blue(Color));
}

// Cut a rectangle at the bitmap's edges; False when nothing is left.
bool ClipRect(const QImage& Bitmap, int& X, int& Y, int& Width, int& Height) {
  // The width must shrink before X is reset: X = -3 with width 10 becomes X = 0 with width 7.
  if (X < 0) Width += X, X = 0;
  if (Y < 0) Height += Y, Y = 0;
  Width = std::min(Width, Bitmap.width() - X);
  Height = std::min(Height, Bitmap.height() - Y);
  return Width > 0 && Height > 0;
}

// Moves T towards S by W / 256. W = 256 gives exactly S, which is why callers add 1 to an alpha of
// 0 to 255. The shift rounds down: T = 200, S = 100, W = 129 gives 149.
inline uchar Weighted(int T, int S, int W) {
  return static_cast<uchar>(T + ((W * (S - T)) >> 8));
}

// The plain copy of a rectangle; 24-bit pixels copied to 32 bits become opaque.
void CopyRect(const QImage& Source, QImage& Target, int DstX, int DstY, int SrcX, int SrcY, int Width, int Height) {
  const int SBits = DIBBitsPerPixel(Source), TBits = DIBBitsPerPixel(Target);
  const TChannels SC = ChannelsOf(Source), TC = ChannelsOf(Target);
  const int SBytes = SBits / 8, TBytes = TBits / 8;
  for (int Y = 0; Y < Height; ++Y) {
    const uchar* S = Source.constScanLine(SrcY + Y) + SrcX * SBytes;
    uchar* T = Target.scanLine(DstY + Y) + DstX * TBytes;
    for (int X = 0; X < Width; ++X, S += SBytes, T += TBytes) {
      T[TC.B] = S[SC.B], T[TC.G] = S[SC.G], T[TC.R] = S[SC.R];
      if (TBytes == 4) T[3] = SBytes == 4 ? S[3] : 255;
    }
  }
}

}  // namespace

void SetFont(TFastDIB& Bitmap, const std::string& Font, int Size, int Width, const TFontStyle& Style, int Angle) {
  QFont AFont(QString::fromStdString(Font).left(31));
  AFont.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
  AFont.setWeight(Style.Bold ? QFont::Bold : QFont::Normal);
  AFont.setItalic(Style.Italic);
  AFont.setUnderline(Style.Underline);
  AFont.setStrikeOut(Style.StrikeOut);
  // A negative height is the character height (the em), a positive one the
  // cell height (ascent plus descent), which the em is scaled to.
  const int kDefaultHeight = 12;
  const int AHeight = Size == 0 ? kDefaultHeight : std::abs(Size);
  AFont.setPixelSize(std::max(1, AHeight));
  if (Size > 0) {
    const int ACell = QFontMetrics(AFont).height();
    // Scales the em by the ratio of wanted to measured cell height: a wanted cell of 20 that
    // measures 24 gives 20 * 20 / 24, rounded to 17.
    if (ACell > 0 && ACell != Size)
      AFont.setPixelSize(std::max(1, static_cast<int>(std::lround(double(AHeight) * AHeight / ACell))));
  }
  if (Width > 0) {
    // Measured after the final pixel size is set, since the stretch is a percentage of that width:
    // 12 wanted against 8 measured gives 150.
    const int AAverage = QFontMetrics(AFont).averageCharWidth();
    if (AAverage > 0) AFont.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * Width / AAverage)), 1, 4000));
  }
  Bitmap.Font = AFont;
  // Only recorded here; the QFont itself is not turned.
  Bitmap.Escapement = Angle;
}

void SetAlpha(QImage& Bitmap, uint8_t Value) {
  if (DIBBitsPerPixel(Bitmap) != 32) return;
  for (int Y = 0; Y < Bitmap.height(); ++Y) {
    uchar* P = Bitmap.scanLine(Y);
    for (int X = 0; X < Bitmap.width(); ++X) P[X * 4 + 3] = Value;
  }
}

void FillColor(QImage& Bitmap, int X, int Y, int Width, int Height, int Color, int Alpha) {
  const int ABits = DIBBitsPerPixel(Bitmap);
  if ((ABits != 24 && ABits != 32) || !ClipRect(Bitmap, X, Y, Width, Height)) return;
  const TChannels C = ChannelsOf(Bitmap);
  const int ABytes = ABits / 8;
  for (int R = Y; R < Y + Height; ++R) {
    uchar* P = Bitmap.scanLine(R) + X * ABytes;
    for (int K = 0; K < Width; ++K, P += ABytes) {
      P[C.B] = Blue(Color), P[C.G] = Green(Color), P[C.R] = Red(Color);
      // A negative Alpha keeps the pixel's alpha, which lets RenderText recolour glyphs without
      // losing their shape.
      if (ABytes == 4 && Alpha >= 0) P[3] = static_cast<uchar>(Alpha);
    }
  }
}

void AlphaFromGray(QImage& Bitmap) {
  if (DIBBitsPerPixel(Bitmap) != 32) return;
  for (int Y = 0; Y < Bitmap.height(); ++Y) {
    uchar* P = Bitmap.scanLine(Y);
    for (int X = 0; X < Bitmap.width(); ++X, P += 4) P[3] = static_cast<uchar>((P[0] + P[1] + P[2]) / 3);
  }
}

// Each pixel of Bitmap gets a new alpha. A mask of a depth other than 8, 24 or 32 bits counts as
// covering nothing, so Value then goes everywhere.
void AlphaFromMask(QImage& Bitmap, const QImage& Mask, uint8_t Value) {
  if (DIBBitsPerPixel(Bitmap) != 32) return;
  const int MBits = DIBBitsPerPixel(Mask);
  for (int R = 0; R < Bitmap.height(); ++R) {
    uchar* P = DIBRow(Bitmap, R);
    const bool ARowInside = R < Mask.height() && (MBits == 8 || MBits == 24 || MBits == 32);
    const uchar* M = ARowInside ? DIBRow(Mask, R) : nullptr;
    for (int X = 0; X < Bitmap.width(); ++X, P += 4) {
      if (!M || X >= Mask.width()) {
        P[3] = Value;
      } else if (MBits == 8) {
        P[3] = M[X];
      } else {
        const uchar* Q = M + X * (MBits / 8);
        P[3] = static_cast<uchar>((Q[0] + Q[1] + Q[2]) / 3);
      }
    }
  }
}

// The bitmap may have a new width and height afterwards, so callers must read them again.
void RotateAuto(QImage& Bitmap, double Angle) {
  QImage ARotated;
  RotateSize(Bitmap, ARotated, Angle);
  Rotate(Bitmap, ARotated, true, Angle);
  Bitmap = ARotated;
}

void DrawAlpha(const QImage& Source, QImage& Target, int DstX, int DstY, int SrcX, int SrcY, int Width, int Height,
               int Mode, bool PerPixel, int Alpha) {
  const int SBits = DIBBitsPerPixel(Source), TBits = DIBBitsPerPixel(Target);
  if ((TBits != 24 && TBits != 32) || (SBits != 24 && SBits != 32)) return;
  // Clip both rectangles together: at the negative edges first, then to
  // what the target and the source hold.
  if (DstX < 0) SrcX -= DstX, Width += DstX, DstX = 0;
  if (DstY < 0) SrcY -= DstY, Height += DstY, DstY = 0;
  // A start left of the source moves the target start by the same amount, so that pixel pairs stay
  // matched: SrcX = -2 shifts DstX by 2 and takes 2 from the width.
  if (SrcX < 0) DstX -= SrcX, Width += SrcX, SrcX = 0;
  if (SrcY < 0) DstY -= SrcY, Height += SrcY, SrcY = 0;
  Width = std::min({Width, Target.width() - DstX, Source.width() - SrcX});
  Height = std::min({Height, Target.height() - DstY, Source.height() - SrcY});
  if (Width <= 0 || Height <= 0) return;
  // Full opacity without pixel alpha is the same as copying. Mode 0 copies whatever Alpha says,
  // even 0, because this test comes before the one for Alpha 0.
  if (Mode == 0 || (Alpha == 255 && !(PerPixel && SBits == 32))) {
    CopyRect(Source, Target, DstX, DstY, SrcX, SrcY, Width, Height);
    return;
  }
  if (Alpha == 0) return;
  const TChannels SC = ChannelsOf(Source), TC = ChannelsOf(Target);
  const int SBytes = SBits / 8, TBytes = TBits / 8;
  for (int Y = 0; Y < Height; ++Y) {
    const uchar* S = Source.constScanLine(SrcY + Y) + SrcX * SBytes;
    uchar* T = Target.scanLine(DstY + Y) + DstX * TBytes;
    for (int X = 0; X < Width; ++X, S += SBytes, T += TBytes) {
      // A 24-bit source has no alpha byte, so Alpha alone sets the weight, in modes 1 and 2 alike.
      if (SBytes == 3) {
        const int W = Alpha + 1;
        T[TC.B] = Weighted(T[TC.B], S[SC.B], W);
        T[TC.G] = Weighted(T[TC.G], S[SC.G], W);
        T[TC.R] = Weighted(T[TC.R], S[SC.R], W);
        if (TBytes == 4) T[3] = 255;
        continue;
      }
      const int A = S[3];
      // Skipping the pixel also preserves the target's alpha, which would otherwise become 0.
      if (PerPixel && A == 0) continue;
      if (Mode == 1) {
        // With PerPixel the product of both alphas falls into four steps: 0 leaves the target, 1
        // and 2 average both pixels, 3 copies. At Alpha 255 a pixel alpha of 128 gives 1 and one
        // of 193 gives 3.
        const int W = PerPixel ? (Alpha * A) >> 14 : Alpha + 1;
        if (W == 1 || W == 2) {
          T[TC.B] = static_cast<uchar>(S[SC.B] / 2 + T[TC.B] / 2);
          T[TC.G] = static_cast<uchar>(S[SC.G] / 2 + T[TC.G] / 2);
          T[TC.R] = static_cast<uchar>(S[SC.R] / 2 + T[TC.R] / 2);
        } else if (W == 3) {
          T[TC.B] = S[SC.B], T[TC.G] = S[SC.G], T[TC.R] = S[SC.R];
        } else {
          continue;
        }
      } else {
        // At full alpha on both sides the weight is 255 of 256, so white over black comes out as
        // 254.
        const int W = PerPixel ? ((Alpha * A) >> 8) + 1 : Alpha + 1;
        T[TC.B] = Weighted(T[TC.B], S[SC.B], W);
        T[TC.G] = Weighted(T[TC.G], S[SC.G], W);
        T[TC.R] = Weighted(T[TC.R], S[SC.R], W);
      }
      if (TBytes == 4) T[3] = static_cast<uchar>(A);
    }
  }
}

void RenderText(QImage& Target, int X, int Y, const TRenderTextOptions& Options) {
  TFastDIB AWork;
  AWork.Bitmap = QImage(1, 1, QImage::Format_ARGB32);
  AWork.Bitmap.fill(0);
  // The angle is 0 because the glyphs are drawn level and the finished bitmap is turned later.
  SetFont(AWork, Options.Font, Options.Size, Options.Width, Options.Style, 0);
  const QString AText = QString::fromStdString(Options.Text);
  const QFontMetrics AMetrics(AWork.Font);
  const int W = AMetrics.horizontalAdvance(AText), H = AMetrics.height();
  // An empty text has an empty box: nothing to draw.
  if (W <= 0 || H <= 0) return;
  AWork.Bitmap = QImage(W, H, QImage::Format_ARGB32);
  AWork.Bitmap.fill(0);
  // A box that cannot be allocated gives a null image, which no painter may be opened on.
  if (AWork.Bitmap.isNull()) return;

  // The glyphs go onto an opaque box, so that their edges are the blend of
  // text and background colour that the system's text output gives.
  auto DrawText = [&](int TextColor, int BoxColor) {
    AWork.Bitmap.fill(QColor(Red(BoxColor), Green(BoxColor), Blue(BoxColor), 255));
    QPainter APainter(&AWork.Bitmap);
    APainter.setRenderHint(QPainter::TextAntialiasing, true);
    APainter.setFont(AWork.Font);
    APainter.setPen(ColorOf(TextColor));
    // drawText takes the baseline, so the ascent puts the top of the line at row 0.
    APainter.drawText(0, AMetrics.ascent(), AText);
  };
  const bool ARotated = Options.Angle != 0;
  switch (Options.DrawMode) {
    case kDrawOpaque:
      DrawText(Options.Color, Options.BkColor);
      if (ARotated) {
        // A white box of the same size goes through the same rotation; its grey level then tells
        // how far each pixel belongs to the turned box and becomes the alpha.
        QImage AMask(W, H, QImage::Format_ARGB32);
        AMask.fill(QColor(255, 255, 255, 255));
        RotateAuto(AWork.Bitmap, Options.Angle);
        RotateAuto(AMask, Options.Angle);
        AlphaFromMask(AWork.Bitmap, AMask, 255);
      } else {
        SetAlpha(AWork.Bitmap, 255);
      }
      break;
    case kDrawTransparent:
    case kDrawInverseTransparent:
      // White on black makes each pixel's brightness its share of the glyph, which AlphaFromGray
      // turns into alpha. Inverting makes the box solid and the glyphs holes; it must precede the
      // rotation, or the area added around the turned box would be inverted as well.
      DrawText(0xFFFFFF, 0);
      if (Options.DrawMode == kDrawInverseTransparent) Invert(AWork.Bitmap);
      if (ARotated) RotateAuto(AWork.Bitmap, Options.Angle);
      AlphaFromGray(AWork.Bitmap);
      break;
    default:
      // Nothing drawn: the box stays fully transparent.
      break;
  }

  const int BW = AWork.Bitmap.width(), BH = AWork.Bitmap.height();
  if (Options.HAlign == 1) X -= BW / 2;
  // Puts the last column on X: with X = 99 and a width of 100 the box covers columns 0 to 99.
  if (Options.HAlign == 2) X += 1 - BW;
  if (Options.VAlign == 1) Y -= BH / 2;
  if (Options.VAlign == 2) Y += 1 - BH;

  if (Options.Shadow > 0) {
    // Outside the opaque mode the colours are about to be replaced anyway,
    // so the work bitmap itself serves as the shadow.
    QImage ACopy;
    QImage* AShadow = &AWork.Bitmap;
    if (Options.DrawMode == kDrawOpaque) {
      ACopy = AWork.Bitmap.copy();
      AShadow = &ACopy;
    }
    // Black with the alpha kept turns the bitmap into a silhouette of the text or box.
    FillColor(*AShadow, 0, 0, BW, BH, 0, -1);
    DrawAlpha(*AShadow, Target, X + Options.Shadow, Y + Options.Shadow, 0, 0, BW, BH, 2, true, Options.ShadowAlpha);
  }
  // These modes have used up their grey levels as alpha, so every pixel can take the one text
  // colour; smooth edges now come from the alpha alone.
  if (Options.DrawMode != kDrawOpaque) FillColor(AWork.Bitmap, 0, 0, BW, BH, Options.Color, -1);
  DrawAlpha(AWork.Bitmap, Target, X, Y, 0, 0, BW, BH, 2, true, Options.Alpha);
}

void RenderText(TPxBitmap& Target, int X, int Y, const TRenderTextOptions& Options) {
  const TPxPixelFormat AFormat = Target.PixelFormat();
  if (AFormat != px24RGB && AFormat != px32RGB) return;
  const int W = Target.Width(), H = Target.Height();
  const int ABytes = AFormat == px24RGB ? 3 : 4;
  QImage ADib(W, H, AFormat == px24RGB ? QImage::Format_BGR888 : QImage::Format_ARGB32);
  if (ADib.isNull()) return;
  // Rows are copied one by one because QImage pads them to 4 bytes: 3 pixels of 24 bits are 9
  // bytes in a row of 12. Rows without a scanline are skipped in both directions.
  for (int R = 0; R < H; ++R)
    if (const uint8_t* S = Target.Scanline(R)) std::memcpy(ADib.scanLine(R), S, size_t(W) * ABytes);
  RenderText(ADib, X, Y, Options);
  for (int R = 0; R < H; ++R)
    if (uint8_t* D = Target.Scanline(R)) std::memcpy(D, ADib.constScanLine(R), size_t(W) * ABytes);
}

}  // namespace vindral

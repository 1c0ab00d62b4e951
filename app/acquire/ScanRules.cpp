/*
 * Does the scan dialog's unit conversions and area arithmetic without keeping any state. Pixel
 * counts and resolutions go through ScanRound, so ties fall the same way everywhere.
 * EditsToSelection and SelectionToEdits are inverses up to that rounding, provided both get the
 * same zoom area and resolution.
 */
#include "app/acquire/ScanRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/acquire/PxTWainParams.h"

namespace vindral {

// 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
int ScanRound(double Value) {
  const double F = std::floor(Value);
  const double D = Value - F;
  double R = D < 0.5 ? F : D > 0.5 ? F + 1 : (std::fmod(F, 2.0) == 0 ? F : F + 1);
  return static_cast<int>(R);
}

int ScanMMToPixels(double MM, double Dpi) {
  return ScanRound(MM / 25.4 * Dpi);
}

double ScanPixelsToMM(int Pixels, double Dpi) {
  return Dpi > 0 ? Pixels / Dpi * 25.4 : 0;
}

// A length of zero or less gives 0 instead of a division by zero.
int ResolutionFor(double Pixels, double MM) {
  return MM > 0 ? ScanRound(Pixels / (MM / 25.4)) : 0;
}

// 210 x 297 mm at 300 dpi and 100 % is 2480 x 3508 pixels, so 8699840 bytes in gray and 1087480 in
// black and white. The product is widened first, as it can exceed an int.
TScanSizeInfo ScanSizeInfo(int PixelType, double Dpi, double ScalePercent, const TMMRect& Area) {
  TScanSizeInfo I;
  I.WidthMM = Area.Right - Area.Left;
  I.HeightMM = Area.Bottom - Area.Top;
  I.WidthPix = ScanRound(Dpi * (I.WidthMM / 25.4) * ScalePercent / 100);
  I.HeightPix = ScanRound(Dpi * (I.HeightMM / 25.4) * ScalePercent / 100);
  const long long Pixels = static_cast<long long>(I.WidthPix) * I.HeightPix;
  I.Bytes = PixelType == ptBW ? Pixels / 8 : PixelType == ptGray ? Pixels : PixelType == ptRGB ? Pixels * 3 : 0;
  return I;
}

std::string FormatThousands(long long Value) {
  const bool Negative = Value < 0;
  std::string Digits = std::to_string(Negative ? -Value : Value);
  // Going from right to left keeps the positions still to come valid: 1234567, 1234.567,
  // 1.234.567.
  for (int I = static_cast<int>(Digits.size()) - 3; I > 0; I -= 3) Digits.insert(static_cast<size_t>(I), ".");
  return Negative ? "-" + Digits : Digits;
}

std::string FormatMM(double MM) {
  char B[32];
  std::snprintf(B, sizeof(B), "%.1f", MM);
  std::string S = B;
  std::replace(S.begin(), S.end(), '.', ',');
  return S;
}

// The smaller value lets both sides fit: a 400 x 600 view of a 210 x 297 mm page gives 48 and 51,
// so 48.
int PreviewResolution(int ViewWidth, int ViewHeight, double PageWidthMM, double PageHeightMM) {
  return std::min(ResolutionFor(ViewWidth, PageWidthMM), ResolutionFor(ViewHeight, PageHeightMM));
}

TMMRect ZoomArea(const TMMRect& E, double Margin, double PreviewWidthMM, double PreviewHeightMM) {
  return {std::max(0.0, E.Left - Margin), std::max(0.0, E.Top - Margin), std::min(PreviewWidthMM, E.Right + Margin),
          std::min(PreviewHeightMM, E.Bottom + Margin)};
}

int ZoomResolution(int ViewWidth, int ViewHeight, const TMMRect& Z, double MaxResolution) {
  const int W = ResolutionFor(ViewWidth, 1.05 * (Z.Right - Z.Left));
  const int H = ResolutionFor(ViewHeight, 1.05 * (Z.Bottom - Z.Top));
  return std::min({W, H, ScanRound(MaxResolution)});
}

TPixRect EditsToSelection(const TMMRect& E, const TMMRect& Z, double Dpi) {
  return {ScanMMToPixels(E.Left - Z.Left, Dpi), ScanMMToPixels(E.Top - Z.Top, Dpi),
          ScanMMToPixels(E.Right - Z.Left, Dpi), ScanMMToPixels(E.Bottom - Z.Top, Dpi)};
}

TMMRect SelectionToEdits(const TPixRect& S, const TMMRect& Z, double Dpi) {
  return {ScanPixelsToMM(S.Left, Dpi) + Z.Left, ScanPixelsToMM(S.Top, Dpi) + Z.Top,
          ScanPixelsToMM(S.Right, Dpi) + Z.Left, ScanPixelsToMM(S.Bottom, Dpi) + Z.Top};
}

// Measuring from the far edges keeps the right and bottom margins correct when the image differs
// by some pixels from the computed size.
TPixRect SelectionAfterZoom(const TMMRect& E, const TMMRect& Z, double Dpi, int ImageWidth, int ImageHeight) {
  return {ScanMMToPixels(E.Left - Z.Left, Dpi), ScanMMToPixels(E.Top - Z.Top, Dpi),
          ImageWidth - ScanMMToPixels(Z.Right - E.Right, Dpi), ImageHeight - ScanMMToPixels(Z.Bottom - E.Bottom, Dpi)};
}

// Left and top end 1 mm before the far edge, right and bottom start 1 mm after the near one.
TAreaRanges PreviewAreaRanges(double W, double H) {
  return {{0, 0, 1, 1}, {W - 1, H - 1, W, H}};
}

TAreaRanges ZoomAreaRanges(const TMMRect& Z) {
  return {{Z.Left, Z.Top, Z.Left + 1, Z.Top + 1}, {Z.Right - 1, Z.Bottom - 1, Z.Right, Z.Bottom}};
}

// 50 to 1200 and 75 to 600 give 75 to 600. Ranges that do not overlap give Lo above Hi.
void CommonLimits(double MinX, double MaxX, double MinY, double MaxY, int& Lo, int& Hi) {
  Lo = ScanRound(std::max(MinX, MinY));
  Hi = ScanRound(std::min(MaxX, MaxY));
}

}  // namespace vindral

#pragma once
// The arithmetic of the scan dialog as free functions: millimetres, inches
// and pixels, the size display, the preview and zoom resolutions and the
// way the selection and the four area edits follow each other.

#include <string>

namespace vindral {

struct TMMRect {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TMMRect&) const = default;
};
struct TPixRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TPixRect&) const = default;
};

// Delphi's Round: halves to even.
int ScanRound(double Value);
inline double ScanMMToInch(double MM) {
  return MM / 25.4;
}
int ScanMMToPixels(double MM, double Dpi);
double ScanPixelsToMM(int Pixels, double Dpi);
// The resolution at which Pixels cover MM.
int ResolutionFor(double Pixels, double MM);

struct TScanSizeInfo {
  double WidthMM = 0, HeightMM = 0;
  int WidthPix = 0, HeightPix = 0;
  long long Bytes = 0;
};
TScanSizeInfo ScanSizeInfo(int PixelType, double Dpi, double ScalePercent, const TMMRect& Area);
// Whole number with "." between thousands: "1.250".
std::string FormatThousands(long long Value);
// "12,5": millimetres as the size display shows them.
std::string FormatMM(double MM);

// The resolution at which the view shows the whole page.
int PreviewResolution(int ViewWidth, int ViewHeight, double PageWidthMM, double PageHeightMM);
// The area edits widened by Margin on each side, clipped to the preview.
TMMRect ZoomArea(const TMMRect& Edits, double Margin, double PreviewWidthMM, double PreviewHeightMM);
// The resolution at which the view shows the zoom area with 5 % to spare,
// at most the device's largest.
int ZoomResolution(int ViewWidth, int ViewHeight, const TMMRect& Zoom, double MaxResolution);

// The area edits as a selection in the image of the zoom area at Dpi.
TPixRect EditsToSelection(const TMMRect& Edits, const TMMRect& Zoom, double Dpi);
// The selection back as the area edits.
TMMRect SelectionToEdits(const TPixRect& Selection, const TMMRect& Zoom, double Dpi);
// After a zoom: right and bottom measured from the new image's far edges.
TPixRect SelectionAfterZoom(const TMMRect& Edits, const TMMRect& Zoom, double Dpi, int ImageWidth, int ImageHeight);

// The ranges of the four area edits.
struct TAreaRanges {
  TMMRect Min, Max;
};
TAreaRanges PreviewAreaRanges(double PreviewWidthMM, double PreviewHeightMM);
TAreaRanges ZoomAreaRanges(const TMMRect& Zoom);

// The larger of the two smallest and the smaller of the two largest, rounded.
void CommonLimits(double MinX, double MaxX, double MinY, double MaxY, int& Lo, int& Hi);

}  // namespace vindral

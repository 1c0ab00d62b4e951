#pragma once
// The colour and filter kernels: 3x3 convolution and its filter files,
// hue/saturation/lightness and hue/saturation/value offsets with the integer
// HSV model, merge, contrast, intensity, threshold, equalisation, levels,
// morphological filters and the histogram. Every kernel works on px24RGB
// (other formats: nothing) over the rectangle X1..X2-1, Y1..Y2-1 cut to the
// image, and reports progress after each row.

#include <cstdint>
#include <string>

#include "imaging/model/PxBitmap.h"

namespace vindral {

// Nine weights row by row (top-left first), then the divisor (0 counts as 1).
struct TPxFilterKernel {
  int32_t Values[3][3] = {};
  int32_t Divisor = 0;
};
static_assert(sizeof(TPxFilterKernel) == 40);

struct TPxHistogramItem {
  int32_t R = 0, G = 0, B = 0, Gray = 0;
};
using TPxHistogram = TPxHistogramItem[256];

// Per-row progress of the kernels: Trunc((Y - Y1 + 1) * 100 / (rows - 1 + 0.5)).
int RowPercent(int Y, int Y1, int Y2);

void ApplyFilterKernel24(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, const TPxFilterKernel& Filter,
                         TObject* Sender, const TPxProgressEvent& OnProgress);
// The one-channel twin for px8g images and alpha channels; no progress.
void ApplyFilterKernel8(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, const TPxFilterKernel& Filter);

double HueToRGB(double H, double M2, double M1);
// The integer model: H 0..359, S and V 0..99.
void MaxMin3(int A, int B, int C, int& Max, int& Min);
void ConvertRGBToHSV(int& H, int& S, int& V, TRGB Rgb);
// H is taken modulo 360.
void ConvertHSVToRGB(TRGB& Rgb, int H, int S, int V);

void HSLvarRect(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, int OffHue, int OffSat, int OffLum, TObject* Sender,
                const TPxProgressEvent& OnProgress);
void HSVvarRect(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, int OffHue, int OffSat, int OffVal, TObject* Sender,
                const TPxProgressEvent& OnProgress);
// Source (any format; a px24RGB copy is used) stretched over the area;
// Percent is the share of Bitmap.
void MergeRect(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, TPxBitmap& Source, int Percent, TObject* Sender,
               const TPxProgressEvent& OnProgress);
// Contrast about the means of the whole bitmap.
double ContrastFactor(double Value);
void ContrastRect(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, double Value, TObject* Sender,
                  const TPxProgressEvent& OnProgress);
// With the means of another bitmap (the whole image of a selection's box).
void ContrastRect(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, double Value, int MeanR, int MeanG, int MeanB,
                  TObject* Sender, const TPxProgressEvent& OnProgress);
void IntensityRect(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, int DeltaRed, int DeltaGreen, int DeltaBlue,
                   TObject* Sender, const TPxProgressEvent& OnProgress);
void ThresholdRect(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, TRGB Down, TRGB Up, TRGB DownValue, TRGB UpValue,
                   TObject* Sender, const TPxProgressEvent& OnProgress);
void EqualizeRect(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, TObject* Sender,
                  const TPxProgressEvent& OnProgress);
void LevelsRect(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, TRGB BlackPoint, TRGB WhitePoint, TObject* Sender,
                const TPxProgressEvent& OnProgress);
// Kind 0 maximum, 1 minimum, 2 minimum then maximum, 3 maximum then minimum.
void MorphRect(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, int WinSize, int Kind, TObject* Sender,
               const TPxProgressEvent& OnProgress);
// Zeroes Hist and counts the area's pixels whose mask value is not 0 (all of
// them without a mask or with an empty one). Mask coordinates are the
// bitmap's plus (MaskX, MaskY).
class TPxMask;
void HistogramRect(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, TPxHistogram& Hist, TPxMask* Mask = nullptr,
                   int MaskX = 0, int MaskY = 0);

// The 43-byte filter file: 1, 3, 3, then the kernel little-endian. Loading
// keeps Filter unless the file holds the mark and all 40 bytes. The file
// stream's open and create errors pass through.
void LoadFilterKernel(const std::string& FileName, TPxFilterKernel& Filter);
void SaveFilterKernel(const std::string& FileName, const TPxFilterKernel& Filter);
// The same from and to memory; Load is false when Filter was kept.
bool FilterKernelFromBytes(const uint8_t* Data, size_t Size, TPxFilterKernel& Filter);
void FilterKernelToBytes(const TPxFilterKernel& Filter, uint8_t (&Data)[43]);

}  // namespace vindral

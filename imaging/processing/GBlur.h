#pragma once
// GBlur: a separable Gaussian blur of a 24-bit device-independent bitmap,
// rows first, then columns, with one kernel trimmed to the half-width whose
// two tails stay below half of one 8-bit step. "Optimieren" builds on it.

#include <cstdint>

#include "platform/graphics/Bitmap.h"
#include "platform/rtl/SysUtils.h"

namespace vindral {

class TPxBitmap;

struct TGaussKernel {
  int Half = 1;             // 1 .. 100
  float Weights[201] = {};  // offset -100 .. 100 at index offset + 100
  float Weight(int Offset) const { return Weights[Offset + 100]; }
};

TGaussKernel MakeGaussKernel(double Radius);
// Convolves MaxIndex + 1 pixels of three bytes in place; the end pixels
// repeat beyond the ends. Work holds at least 3 x (MaxIndex + 1) bytes.
void BlurLine(uint8_t* Line, int MaxIndex, const TGaussKernel& Kernel, uint8_t* Work);
int TrimInt(int Lower, int Upper, int Value);
int TrimReal(int Lower, int Upper, double X);

// Raises "GBlur arbeitet nur mit 24-bit Bitmaps" for anything but a 24-bit
// DIB, which then stays as it was. A radius of 0 or less leaves the bitmap alone.
void GBlur(TBitmap& Bitmap, double Radius);
// The same on a px24RGB picture of the image library.
void GBlur(TPxBitmap& Bitmap, double Radius);

// The pixel work of "Optimieren" on a px24RGB picture: edges found with the
// 4 4 4 / 4 -33 4 / 4 4 4 kernel and blurred (radius 2) mark where the
// picture, blurred with radius 3, keeps more of its original. False, and
// nothing changes, for other formats or an empty picture.
bool OptimizeBitmap(TPxBitmap& Bitmap);

}  // namespace vindral

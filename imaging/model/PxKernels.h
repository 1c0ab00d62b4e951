#pragma once
// The processing kernels the bitmap's own conversion, drawing and orientation
// code calls. They are defined in imaging/processing, which is built into the
// same library; the processing headers take these declarations from here, so
// the model needs no header from above it.

#include <cstdint>

#include "imaging/model/PxBitmap.h"

namespace vindral {

// Black and white (PxBlackWhite.cpp).

// The 8 x 8 Bayer thresholds 0..63, looked up as [(x and 7) * 8 + (y and 7)].
extern const uint8_t BayerMatrix8[64];
// Fills Dest (px1g, Source's size) from Source: white where the weighted gray
// is at least the threshold. -1: the gray of the mean colour; -2: the
// maximum-entropy threshold. A px1g Source is copied unchanged.
void ThresholdToBW(TPxBitmap& Source, TPxBitmap& Dest, int Threshold, TProgressRec& Progress);
void ThresholdToBW(TPxBitmap& Source, TPxBitmap& Dest, int Threshold);
// Count pixels of a 1-bit row as 3 * Count bytes.
void Expand1BitRow(const uint8_t* Source, uint8_t* Dest, int Count);

// Scaling (PxResample.cpp).

// Scales Source into Dest (sized by the caller). px8g keeps its format;
// px24RGB keeps it except with the projection filters (px1g); px16g and
// pxRGB48 keep it with rfBilinear and rfBicubic; other formats come out as
// px24RGB. Empty and 1 x 1 sources leave Dest alone.
void ResampleImage(TPxBitmap& Source, TPxBitmap& Dest, TResampleFilter Filter, TObject* Sender,
                   const TPxProgressEvent& OnProgress);
// One byte per pixel (px8g images and alpha channels).
void ResampleGray8(TPxBitmap& Source, TPxBitmap& Dest, TResampleFilter Filter);
// A px1g Source into a px1g Dest (projection filters) or a px24RGB Dest.
void ResampleBilevel(TPxBitmap& Source, TPxBitmap& Dest, TResampleFilter Filter);
// The inclusive source rectangle of a px1g image reduced into the whole of a
// px24RGB Dest: each pixel the share of set bits of its block as gray.
void ShrinkBilevelToGray24(TPxBitmap& Source, int X1, int Y1, int X2, int Y2, TPxBitmap& Dest);

// Mirroring (PxFlip.cpp).

enum TFlipDir : uint8_t { fdHorizontal = 0, fdVertical = 1 };

// Mirrors the image (and its alpha channel) in place, any pixel format.
void FlipPxBitmap(TPxBitmap& Bitmap, TFlipDir Direction);

// Quarter turns (PxRotate.cpp).

// Dest becomes Source turned a quarter counter-clockwise (Left: Dest(y,
// W - 1 - x) = Source(x, y)) or clockwise (Right), any pixel format; the
// palette is copied, the alpha channel is not.
void RotateQuarterLeft(TPxBitmap& Source, TPxBitmap& Dest);
void RotateQuarterRight(TPxBitmap& Source, TPxBitmap& Dest);

}  // namespace vindral

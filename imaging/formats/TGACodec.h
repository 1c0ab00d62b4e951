#pragma once
// The Targa reader and writer: colour-mapped, true-colour and grey images,
// raw or run-length coded, with the version 2 footer and its extension area
// (author, date, job name, key colour, aspect ratio, gamma). Alpha travels
// as an 8-bit mask beside the bitmap.

#include <memory>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxMask.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TIOParamsVals;

// Fills Params and, unless ParamsOnly, Bitmap (px24RGB, or px1g for 1-bit
// files) and, for files with alpha unless IgnoreAlpha, AlphaMask (nullptr
// again when no pixel has alpha above 0). A header DetectTGA refuses, or data
// too short for the image, sets the abort flag.
void ReadTGAStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress,
                   bool ParamsOnly, std::unique_ptr<TPxMask>& AlphaMask, bool IgnoreAlpha);

// Writes a px24RGB or px1g bitmap (other formats write nothing): 24 bits, 32
// with AlphaMask, or 8 bits grey or colour-mapped for one sample per pixel.
void WriteTGAStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress,
                    TPxMask* AlphaMask);

}  // namespace vindral

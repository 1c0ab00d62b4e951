#pragma once
// Histogram matching of colour channels, channel reordering, and the box of
// the opaque pixels of an image.

#include <string>

#include "imaging/model/PxBitmap.h"
#include "platform/graphics/Types.h"

namespace vindral {

// Target's red, green and blue follow Reference's distributions; nothing
// unless Reference is px24RGB and both are non-empty. Target: px24RGB or
// pxRGB48.
void MatchHistogram(TPxBitmap& Reference, TPxBitmap& Target);
// Channel 0 blue, 1 green, 2 red.
void MatchChannelHistogram(TPxBitmap& Target, int Channel, const int (&RefHist)[256], int RefCount);
// Order names the source of the result's blue, green and red channel: "B",
// "G", "R" or "0" (zero), in either case. A missing character or any other
// one keeps that channel's own value. px24RGB and pxRGB48.
void ReorderChannels(TPxBitmap& Bitmap, const std::string& Order, TObject* Sender, const TPxProgressEvent& OnProgress);
// The inclusive box of the pixels with non-zero alpha (the whole image
// without an alpha channel); empty (Left = width, Right = -1, Top = height,
// Bottom = -1) when every alpha is 0.
void FindOpaqueBox(TPxBitmap& Bitmap, TRect& Rect);

}  // namespace vindral

#pragma once
// What a bitmap holds that a writer's depth or sample count can lose: the
// test the writers of gray, two-colour and palette files run before a write
// (TPxImageCodec::KeepBitmapContent).

#include "imaging/io/IOParamsVals.h"
#include "imaging/model/PxBitmap.h"

namespace vindral {

struct TPxBitmapContent {
  bool Gray = true;           // every pixel has red = green = blue
  bool BlackWhite = true;     // and each is black or white
  bool PartialAlpha = false;  // an alpha value other than 0 and 255
  bool Alpha = false;         // any alpha below 255
};

TPxBitmapContent ScanBitmapContent(TPxBitmap& Bitmap);

// The rule every such writer shares: a one-bit record for a bitmap that is
// not black and white asks for 8 bits. Returns the content it scanned.
TPxBitmapContent KeepColoursOfOneBit(TPxBitmap& Bitmap, TIOParamsVals& Params);

}  // namespace vindral

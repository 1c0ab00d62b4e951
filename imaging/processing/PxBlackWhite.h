#pragma once
// Black-and-white conversion (ordered dither, threshold with the mean and the
// maximum-entropy thresholds), the two-colour bilevel test, the gray
// histogram and mean colour, and the expansion of 1-bit rows to 24 bits.

#include <cstdint>
#include <memory>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxKernels.h"
#include "imaging/model/PxQuantizer.h"

namespace vindral {

// BayerMatrix8, ThresholdToBW and Expand1BitRow: see PxKernels.h.

// 256 entries of 24 bytes: the 8 pixels of a 1-bit byte as black or white TRGB.
extern const uint8_t (&BilevelExpandTable)[256][24];
// The table is built at compile time; kept for the start-up sequence.
inline void BuildBilevelExpandTable() {}

// Replace a px24RGB image by a px1g one, in place (a TBitmap behind the image
// becomes 1-bit too); other formats are left alone.
void OrderedDitherToBW(TPxBitmap& Bitmap, TProgressRec& Progress);
void OrderedDitherToBW(TPxBitmap& Bitmap);
void ThresholdBitmapToBW(TPxBitmap& Bitmap, int Threshold, TProgressRec& Progress);
void ThresholdBitmapToBW(TPxBitmap& Bitmap, int Threshold);

// When the image has exactly two colours: a px1g image, 0 where a pixel
// equals Color0 and 1 elsewhere, with both colours; else nullptr.
std::unique_ptr<TPxBitmap> MakeBilevelFromTwoColors(TPxBitmap& Source, TRGB& Color0, TRGB& Color1);
// The entry among the first Count with the smallest sum of absolute channel
// differences (the first of equal ones); 0 when Count is 0.
int NearestPaletteIndex(const TRGB* Palette, int Count, TRGB Color);

void GrayHistogram(TPxBitmap& Bitmap, int (&Hist)[256]);
// The mean of each channel over the whole image, any pixel format.
void ComputeMeanRGB(TPxBitmap& Bitmap, int& MeanR, int& MeanG, int& MeanB);

// px24RGB: rows Y1..Y2-1, columns X1..X2-1 (cut to the image) become gray.
void GrayRect(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, TObject* Sender, const TPxProgressEvent& OnProgress);
// px24RGB: every pixel becomes the entry of a palette of at most NColors
// colours chosen by the quantiser (written into Palette when given).
void QuantizeInPlace(TPxBitmap& Bitmap, int NColors, TRGB* Palette, TObject* Sender,
                     const TPxProgressEvent& OnProgress);
// One row from SourceBits (1, 4, 8, 24, 32) to DestBits (1, 4, 8, 24);
// the bytes of the destination row, 0 for another DestBits. Pairs without a
// conversion write nothing. A source byte other than 0 and 1 (8 to 1 bit)
// gives a set bit.
int ConvertScanlineDepth(const uint8_t* Source, uint8_t* Dest, int SourceBits, int DestBits, int Width,
                         const TRGB* Palette, TPxQuantizer* Quantizer);

void Expand1BitPxBitmapTo24Bit(TPxBitmap& Source, TPxBitmap& Dest, TProgressRec& Progress);
void Expand1BitTBitmapTo24Bit(TBitmap& Source, TBitmap& Dest, TProgressRec& Progress);

}  // namespace vindral

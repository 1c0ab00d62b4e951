/*
 * Packs rows of palette indexes into the RLE8 and RLE4 codes of BMP and unpacks such data into a
 * bitmap. On the way out EncodeRow looks for runs of equal indexes and passes what lies between
 * them to FlushLiteral; a row ends with its own end-of-line code, and the end-of-bitmap code is
 * left to the caller. On the way in DecodeRLEBitmap parses the codes, while RLEWriter holds the
 * row and column, maps them to scanlines and turns indexes into colours for 24-bit bitmaps.
 */
#include "imaging/formats/BMPRLE.h"

#include <algorithm>
#include <cstdlib>

#include "imaging/io/IOMessages.h"

namespace vindral {

namespace {

// Writes pending literal pixels in chunks of at most 255.
int FlushLiteral(const uint8_t* Pixels, int Count, uint8_t* Out, bool RLE4) {
  int AWritten = 0;
  while (Count > 0) {
    const int AN = std::min(Count, 255);
    // Counts 1 and 2 cannot follow a zero byte, since 0,1 ends the bitmap and 0,2 is a move; such
    // chunks are written as runs. In RLE4 the pixels 3 and 7 become 02 37.
    if (AN == 1) {
      Out[AWritten++] = 1;
      Out[AWritten++] = RLE4 ? static_cast<uint8_t>(Pixels[0] << 4) : Pixels[0];
    } else if (AN == 2) {
      if (RLE4) {
        Out[AWritten++] = 2;
        Out[AWritten++] = static_cast<uint8_t>((Pixels[0] << 4) | (Pixels[1] & 0x0F));
      } else {
        Out[AWritten++] = 1;
        Out[AWritten++] = Pixels[0];
        Out[AWritten++] = 1;
        Out[AWritten++] = Pixels[1];
      }
    } else {
      Out[AWritten++] = 0;
      Out[AWritten++] = static_cast<uint8_t>(AN);
      int ABytes = 0;
      if (RLE4) {
        for (int AI = 0; AI < AN; AI += 2) {
          uint8_t AB = static_cast<uint8_t>(Pixels[AI] << 4);
          if (AI + 1 < AN) AB |= Pixels[AI + 1] & 0x0F;
          Out[AWritten++] = AB;
          ++ABytes;
        }
      } else {
        for (int AI = 0; AI < AN; ++AI) Out[AWritten++] = Pixels[AI];
        ABytes = AN;
      }
      // Absolute data fills an even number of bytes: 5 pixels in RLE4 take 3 bytes and one zero.
      if (ABytes & 1) Out[AWritten++] = 0;
    }
    Pixels += AN;
    Count -= AN;
  }
  return AWritten;
}

int EncodeRow(const uint8_t* Idx, int Count, uint8_t* Out, bool RLE4) {
  int AWritten = 0;
  // Pixels from AStart up to APos are literals still waiting; a run writes them out first so that
  // the order holds.
  int APos = 0, AStart = 0;
  while (APos < Count) {
    if (APos - AStart > 255) {
      AWritten += FlushLiteral(Idx + AStart, APos - AStart, Out + AWritten, RLE4);
      AStart = APos;
    }
    if (APos + 1 < Count && Idx[APos] == Idx[APos + 1]) {
      AWritten += FlushLiteral(Idx + AStart, APos - AStart, Out + AWritten, RLE4);
      // The count is one byte, so 300 equal pixels are split into runs of 255 and 45.
      int AN = 1;
      while (APos + AN < Count && AN < 255 && Idx[APos + AN] == Idx[APos]) ++AN;
      Out[AWritten++] = static_cast<uint8_t>(AN);
      // Multiplying by 17 puts the index in both halves: 0x0A becomes 0xAA.
      Out[AWritten++] = RLE4 ? static_cast<uint8_t>((Idx[APos] & 0x0F) * 17) : Idx[APos];
      APos += AN;
      AStart = APos;
    } else {
      ++APos;
    }
  }
  AWritten += FlushLiteral(Idx + AStart, APos - AStart, Out + AWritten, RLE4);
  Out[AWritten++] = 0;
  Out[AWritten++] = 0;
  return AWritten;
}

// The pixel sink of the decoder: one stored row at a time.
class RLEWriter {
 public:
  RLEWriter(TPxBitmap& Bitmap, int TopDownOffset, const TRGB* ColorMap, int ColorMapCount)
      : FBitmap(Bitmap), FTopDownOffset(TopDownOffset), FColorMap(ColorMap), FColorMapCount(ColorMapCount) {
    FWidth = Bitmap.Width();
    FHeight = Bitmap.Height();
    FRgb = Bitmap.PixelFormat() == px24RGB;
  }

  int Row() const { return FK; }
  int Column() const { return FX; }
  void SetRow(int K) {
    FK = K;
    // Rows outside the bitmap get a null line; Put then moves the column but stores nothing.
    FLine = FK >= 0 && FK < FHeight ? FBitmap.Scanline(std::abs(FTopDownOffset - FK)) : nullptr;
  }
  void SetColumn(int X) { FX = X; }

  // Pixels past the end of the row are dropped; the column stays there.
  void Put(uint8_t Index) {
    if (FX >= FWidth) return;
    if (FLine) {
      if (FRgb) {
        TRGB AC = Index < FColorMapCount && FColorMap ? FColorMap[Index] : TRGB{};
        reinterpret_cast<TRGB*>(FLine)[FX] = AC;
      } else {
        FLine[FX] = Index;
      }
    }
    ++FX;
  }

 private:
  TPxBitmap& FBitmap;
  int FTopDownOffset;
  const TRGB* FColorMap;
  int FColorMapCount;
  int FWidth = 0, FHeight = 0;
  bool FRgb = false;
  int FK = 0, FX = 0;
  uint8_t* FLine = nullptr;
};

}  // namespace

int EncodeRLE8Row(const uint8_t* Indexes, int Count, uint8_t* Output) {
  return EncodeRow(Indexes, Count, Output, false);
}

int EncodeRLE4Row(const uint8_t* Indexes, int Count, uint8_t* Output) {
  return EncodeRow(Indexes, Count, Output, true);
}

void DecodeRLEBitmap(TPxBitmap& Bitmap, const uint8_t* Data, int64_t DataSize, int TopDownOffset,
                     const TProgressRec& Progress, const TRGB* ColorMap, int ColorMapCount, bool RLE4) {
  const int AHeight = Bitmap.Height();
  const int AWidth = Bitmap.Width();
  if (AHeight <= 0 || AWidth <= 0 || Data == nullptr) return;
  const TPxPixelFormat AFormat = Bitmap.PixelFormat();
  if (AFormat != px8p && AFormat != px24RGB) return;
  RLEWriter AOut(Bitmap, TopDownOffset, ColorMap, ColorMapCount);
  AOut.SetRow(AHeight - 1);
  AOut.SetColumn(0);
  const double APercentPerRow = 100.0 / AHeight;
  int64_t AI = 0;
  while (AI + 1 < DataSize) {
    const uint8_t AN = Data[AI];
    const uint8_t AV = Data[AI + 1];
    AI += 2;
    if (AN > 0) {
      // An encoded run.
      const int ACount = std::min<int>(AN, AWidth - AOut.Column());
      if (RLE4) {
        const uint8_t Pair[2] = {static_cast<uint8_t>(AV >> 4), static_cast<uint8_t>(AV & 0x0F)};
        // The two halves alternate: 05 37 gives 3, 7, 3, 7, 3.
        for (int AP = 0; AP < ACount; ++AP) AOut.Put(Pair[AP & 1]);
      } else {
        for (int AP = 0; AP < ACount; ++AP) AOut.Put(AV);
      }
      continue;
    }
    if (AV == 0) {
      // End of line.
      AOut.SetRow(AOut.Row() - 1);
      // Finishing the top stored row ends decoding without a warning, even if no end-of-bitmap
      // code follows.
      if (AOut.Row() < 0) return;
      AOut.SetColumn(0);
      if (Progress.Callback)
        Progress.Callback(Progress.Sender, static_cast<int>((AHeight - AOut.Row()) * APercentPerRow));
      if (Progress.Aborting()) return;
      continue;
    }
    if (AV == 1) return;  // end of bitmap
    if (AV == 2) {
      if (AI + 1 >= DataSize) break;
      const int Dx = Data[AI];
      const int Dy = Data[AI + 1];
      AI += 2;
      AOut.SetColumn(std::min(AOut.Column() + Dx, AWidth));
      AOut.SetRow(AOut.Row() - Dy);
      if (AOut.Row() < 0) return;
      continue;
    }
    // An absolute run of v pixels, padded to an even number of bytes.
    const int ABytes = RLE4 ? (AV + 1) / 2 : AV;
    // Cut-off data yields the pixels that are there; AI then moves past the end, which stops the
    // loop and leads to the warning.
    const int64_t Available = std::min<int64_t>(ABytes, DataSize - AI);
    for (int AP = 0; AP < AV; ++AP) {
      const int64_t AB = RLE4 ? AP / 2 : AP;
      if (AB >= Available) break;
      const uint8_t AByte = Data[AI + AB];
      AOut.Put(RLE4 ? ((AP & 1) ? (AByte & 0x0F) : (AByte >> 4)) : AByte);
    }
    AI += ABytes + (ABytes & 1);
  }
  // The data ended before the end-of-bitmap code and the last row.
  Progress.Warn(kMsgTruncatedFile);
}

}  // namespace vindral

#include "imaging/formats/BMPRLE.h"

#include <algorithm>
#include <cstdlib>

namespace vindral {

namespace {

// Writes pending literal pixels in chunks of at most 255.
int FlushLiteral(const uint8_t* Pixels, int Count, uint8_t* Out, bool RLE4) {
  int written = 0;
  while (Count > 0) {
    const int n = std::min(Count, 255);
    if (n == 1) {
      Out[written++] = 1;
      Out[written++] = RLE4 ? static_cast<uint8_t>(Pixels[0] << 4) : Pixels[0];
    } else if (n == 2) {
      if (RLE4) {
        Out[written++] = 2;
        Out[written++] = static_cast<uint8_t>((Pixels[0] << 4) | (Pixels[1] & 0x0F));
      } else {
        Out[written++] = 1;
        Out[written++] = Pixels[0];
        Out[written++] = 1;
        Out[written++] = Pixels[1];
      }
    } else {
      Out[written++] = 0;
      Out[written++] = static_cast<uint8_t>(n);
      int bytes = 0;
      if (RLE4) {
        for (int i = 0; i < n; i += 2) {
          uint8_t b = static_cast<uint8_t>(Pixels[i] << 4);
          if (i + 1 < n) b |= Pixels[i + 1] & 0x0F;
          Out[written++] = b;
          ++bytes;
        }
      } else {
        for (int i = 0; i < n; ++i) Out[written++] = Pixels[i];
        bytes = n;
      }
      if (bytes & 1) Out[written++] = 0;
    }
    Pixels += n;
    Count -= n;
  }
  return written;
}

int EncodeRow(const uint8_t* Idx, int Count, uint8_t* Out, bool RLE4) {
  int written = 0;
  int pos = 0, start = 0;
  while (pos < Count) {
    if (pos - start > 255) {
      written += FlushLiteral(Idx + start, pos - start, Out + written, RLE4);
      start = pos;
    }
    if (pos + 1 < Count && Idx[pos] == Idx[pos + 1]) {
      written += FlushLiteral(Idx + start, pos - start, Out + written, RLE4);
      int n = 1;
      while (pos + n < Count && n < 255 && Idx[pos + n] == Idx[pos]) ++n;
      Out[written++] = static_cast<uint8_t>(n);
      Out[written++] = RLE4 ? static_cast<uint8_t>((Idx[pos] & 0x0F) * 17) : Idx[pos];
      pos += n;
      start = pos;
    } else {
      ++pos;
    }
  }
  written += FlushLiteral(Idx + start, pos - start, Out + written, RLE4);
  Out[written++] = 0;
  Out[written++] = 0;
  return written;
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
    FLine = FK >= 0 && FK < FHeight ? FBitmap.Scanline(std::abs(FTopDownOffset - FK)) : nullptr;
  }
  void SetColumn(int X) { FX = X; }

  // Pixels past the end of the row are dropped; the column stays there.
  void Put(uint8_t Index) {
    if (FX >= FWidth) return;
    if (FLine) {
      if (FRgb) {
        TRGB c = Index < FColorMapCount && FColorMap ? FColorMap[Index] : TRGB{};
        reinterpret_cast<TRGB*>(FLine)[FX] = c;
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
  const int height = Bitmap.Height();
  const int width = Bitmap.Width();
  if (height <= 0 || width <= 0 || Data == nullptr) return;
  const TPxPixelFormat format = Bitmap.PixelFormat();
  if (format != px8p && format != px24RGB) return;
  RLEWriter out(Bitmap, TopDownOffset, ColorMap, ColorMapCount);
  out.SetRow(height - 1);
  out.SetColumn(0);
  const double percentPerRow = 100.0 / height;
  int64_t i = 0;
  while (i + 1 < DataSize) {
    const uint8_t n = Data[i];
    const uint8_t v = Data[i + 1];
    i += 2;
    if (n > 0) {
      // An encoded run.
      const int count = std::min<int>(n, width - out.Column());
      if (RLE4) {
        const uint8_t pair[2] = {static_cast<uint8_t>(v >> 4), static_cast<uint8_t>(v & 0x0F)};
        for (int p = 0; p < count; ++p) out.Put(pair[p & 1]);
      } else {
        for (int p = 0; p < count; ++p) out.Put(v);
      }
      continue;
    }
    if (v == 0) {
      // End of line.
      out.SetRow(out.Row() - 1);
      if (out.Row() < 0) return;
      out.SetColumn(0);
      if (Progress.Callback) Progress.Callback(Progress.Sender, static_cast<int>((height - out.Row()) * percentPerRow));
      if (Progress.Aborting()) return;
      continue;
    }
    if (v == 1) return;  // end of bitmap
    if (v == 2) {
      if (i + 1 >= DataSize) return;
      const int dx = Data[i];
      const int dy = Data[i + 1];
      i += 2;
      out.SetColumn(std::min(out.Column() + dx, width));
      out.SetRow(out.Row() - dy);
      if (out.Row() < 0) return;
      continue;
    }
    // An absolute run of v pixels, padded to an even number of bytes.
    const int bytes = RLE4 ? (v + 1) / 2 : v;
    const int64_t available = std::min<int64_t>(bytes, DataSize - i);
    for (int p = 0; p < v; ++p) {
      const int64_t b = RLE4 ? p / 2 : p;
      if (b >= available) break;
      const uint8_t byte = Data[i + b];
      out.Put(RLE4 ? ((p & 1) ? (byte & 0x0F) : (byte >> 4)) : byte);
    }
    i += bytes + (bytes & 1);
  }
}

}  // namespace vindral
